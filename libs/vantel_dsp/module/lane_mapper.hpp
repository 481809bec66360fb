#pragma once
// Settles once per block how each input is read for each lane of the module, so that the
// per-sample body only indexes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "vantel_dsp/module/processor.hpp"
#include "vantel_dsp/stream.hpp"

namespace vantel_dsp::module {

enum class LaneRouteKind : std::uint8_t { Broadcast, Sum, Direct, Mapped };

struct LaneRoute {
    LaneRouteKind kind = LaneRouteKind::Broadcast;
    stream::StreamShape shape{};  // the input's shape, for Mapped
    bool operator==(const LaneRoute&) const = default;
};

template <std::size_t N>
struct LaneMapper {
    std::array<LaneRoute, N> routes{};
    std::array<std::size_t, N> steps{};
    stream::StreamShape shape{};
    std::size_t live_count = 0;
    std::array<std::uint8_t, N> live{};
    std::size_t uniform_count = 0;
    std::array<std::uint8_t, N> uniform{};

    // `lengths` are the port blocks' sample counts; `rows` must not be 0 when any input is live.
    static LaneMapper make(const std::array<std::size_t, N>& lengths, const std::array<bool, N>& live_flags,
                           const std::array<processor::LaneTake, N>& takes,
                           const std::array<stream::StreamShape, N>& shapes, stream::StreamShape module_shape,
                           std::size_t rows);
};

// The port counts of the module kinds.
extern template struct LaneMapper<0>;
extern template struct LaneMapper<1>;
extern template struct LaneMapper<2>;
extern template struct LaneMapper<3>;
extern template struct LaneMapper<4>;
extern template struct LaneMapper<5>;
extern template struct LaneMapper<6>;
extern template struct LaneMapper<8>;
extern template struct LaneMapper<16>;
extern template struct LaneMapper<32>;

}  // namespace vantel_dsp::module
