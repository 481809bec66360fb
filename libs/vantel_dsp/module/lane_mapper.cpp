/*
 * Turns the facts of a block's inputs into a routing table. Samples divided by rows give the lanes
 * an input carries; that count, then its take, then its shape pick the route. Two index lists
 * gather the live inputs and, among those, the broadcast or summed ones.
 */
#include "vantel_dsp/module/lane_mapper.hpp"

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::module {

template <std::size_t N>
LaneMapper<N> LaneMapper<N>::make(const std::array<std::size_t, N>& lengths, const std::array<bool, N>& live_flags,
                                  const std::array<processor::LaneTake, N>& takes,
                                  const std::array<stream::StreamShape, N>& shapes, stream::StreamShape module_shape,
                                  std::size_t rows) {
    LaneMapper m;
    m.shape = module_shape;
    for (std::size_t i = 0; i < N; ++i) {
        // An input that is not live joins neither list and skips the division, so `rows` may be 0
        // when none is live.
        if (!live_flags[i]) {
            m.routes[i] = {LaneRouteKind::Broadcast, {}};
            m.steps[i] = 1;
            continue;
        }
        VANTEL_ASSERT(rows != 0, "a live input is read over at least one row");
        std::size_t lanes = lengths[i] / rows;
        // Fewer samples than rows divide to 0 and count as one lane: over 64 rows, 256 samples
        // give 4 lanes, 32 give 1.
        if (lanes < 1) lanes = 1;
        const stream::StreamShape& s = shapes[i];
        // Tested first, so a single lane broadcasts even under SumLanes or with the module's own
        // shape.
        if (lanes == 1) {
            m.routes[i] = {LaneRouteKind::Broadcast, {}};
            m.steps[i] = 1;
        } else if (takes[i] == processor::LaneTake::SumLanes) {
            m.routes[i] = {LaneRouteKind::Sum, {}};
            m.steps[i] = lanes;
        } else if (s == module_shape) {
            m.routes[i] = {LaneRouteKind::Direct, {}};
            m.steps[i] = lanes;
        } else {
            m.routes[i] = {LaneRouteKind::Mapped, s};
            m.steps[i] = lanes;
        }
        m.live[m.live_count++] = static_cast<std::uint8_t>(i);
        const auto k = m.routes[i].kind;
        if (k == LaneRouteKind::Broadcast || k == LaneRouteKind::Sum)
            m.uniform[m.uniform_count++] = static_cast<std::uint8_t>(i);
    }
    return m;
}

template struct LaneMapper<0>;
template struct LaneMapper<1>;
template struct LaneMapper<2>;
template struct LaneMapper<3>;
template struct LaneMapper<4>;
template struct LaneMapper<5>;
template struct LaneMapper<6>;
template struct LaneMapper<8>;
template struct LaneMapper<16>;
template struct LaneMapper<32>;

}  // namespace vantel_dsp::module
