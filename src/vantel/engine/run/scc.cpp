/*
 * Runs a group of modules wired in a loop one sample at a time, so that feedback inside the group
 * is at most one sample late rather than a whole sub-block. process_scc checks the prepared sizes
 * and picks the variant with or without a block log; run_group then ticks the members in layout
 * order for each sample. Members hear each other through group.values, which holds the latest
 * value of each output lane and persists between calls. Signals from outside are read from the
 * pool, and results go back to it.
 */
#include "vantel/engine/run/scc.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "vantel/engine/schedule/checks.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::engine {

namespace {

// Layouts address members by position, so they hold only for a population in the order they were
// prepared for.
Module& member_at(Population& population, std::size_t index) {
    check_index(index, population.size());
    return population.begin()[index];
}

// One member lane's value of one source at sample `s`.
float source_value(const SccInputSource& source, std::size_t lane, std::size_t s, const SCCStruct& group,
                   const BufferPool& pool) {
    return std::visit(
        [&](const auto& src) -> float {
            std::size_t j = lane;
            if (src.lane_map) {
                check_index(lane, src.lane_map->size());
                j = (*src.lane_map)[lane];
            }
            using T = std::decay_t<decltype(src)>;
            if constexpr (std::is_same_v<T, SccInputSource::External>) {
                const auto block = pool.read(src.socket);
                // A source with fewer than two lanes has one value per sample, which serves all
                // lanes; otherwise frames are interleaved, so 4 lanes, sample 10, lane 3 read
                // entry 43.
                const std::size_t at = src.lanes < 2 ? s : s * src.lanes + j;
                check_index(at, block.size());
                return src.coef * block[at];
            } else {
                const std::size_t at = src.output * group.lanes + j;
                check_index(at, group.values.size());
                return src.coef * group.values[at];
            }
        },
        source.source);
}

template <std::size_t N, bool Log>
void run_group(SCCStruct& g, Population& population, BufferPool& pool, const RampStorage<N>& ramps,
               SubBlockValues block_start, float period) {
    const std::size_t A = g.lanes;
    for (std::size_t i = 0; i < g.layouts.size(); ++i) member_at(population, g.layouts[i].index).pre_block(block_start);

    std::size_t external = 0;
    for (RailSocket s : g.inputs) external = std::max<std::size_t>(external, pool.read_socket_live(s));
    std::size_t member_live = 0;
    for (const SccModuleLayout& l : g.layouts)
        member_live = std::max(member_live, member_at(population, l.index).live_lanes());

    // With no live lane at the inputs or in a member, no member ticks and group.values keeps its
    // contents. Zero live lanes are published, and the child sockets are still marked ready.
    if (external == 0 && member_live == 0) {
        for (const SccModuleLayout& l : g.layouts)
            for (RailSocket s : l.output_sockets) pool.publish_socket(s, 0, pool.read_shape(s).lanes());
        if constexpr (Log) {
            for (const SccModuleLayout& l : g.layouts)
                if (l.wants_block_buffers) member_at(population, l.index).post_block({}, 0, true, N, block_start);
        }
        for (const SccChildOutput& c : g.child_outputs) pool.mark_ready(c.socket);
        return;
    }

    // Cord coefficients are refreshed once per sub-block, before the first sample; where the
    // member gives none, the stored one stays.
    for (std::size_t i = 0; i < g.layouts.size(); ++i) {
        SccModuleLayout& l = g.layouts[i];
        const Module& m = member_at(population, l.index);
        for (std::size_t p = 0; p < l.inputs.size(); ++p)
            for (std::size_t c = 0; c < l.inputs[p].sources.size(); ++c)
                if (auto coef = m.input_cord_coef(p, c))
                    std::visit([&](auto& src) { src.coef = *coef; }, l.inputs[p].sources[c].source);
    }

    // Live lanes are capped at the prepared A: 2 outside, 5 in a member and A = 4 give 4.
    const std::size_t lanes = std::min(std::max(external, member_live), A);
    const std::size_t L = std::max<std::size_t>(lanes, 1);
    // Idle lanes are zeroed so that old feedback does not return when they come alive again; with
    // A = 4 and L = 2, output 1 clears entries 6 and 7.
    if (L < A)
        for (std::size_t k = 0; k < g.output_count; ++k)
            std::fill(g.values.begin() + static_cast<std::ptrdiff_t>(k * A + L),
                      g.values.begin() + static_cast<std::ptrdiff_t>(k * A + A), 0.0f);
    // The sample loop writes at most L lanes of these blocks, so a wider socket's other lanes must
    // be zero beforehand.
    for (const SccChildOutput& c : g.child_outputs) {
        auto block = pool.write(c.socket);
        std::fill(block.begin(), block.end(), 0.0f);
    }

    std::array<std::optional<float>, kRowPorts> in{};
    std::array<float, kRowPorts> out{};
    for (std::size_t s = 0; s < N; ++s) {
        // For members X then Y feeding each other, Y reads X's sample s while X reads Y's sample s
        // - 1, or the last of the previous sub-block when s is 0. Reordering the layouts therefore
        // changes the result.
        for (std::size_t i = 0; i < g.layouts.size(); ++i) {
            const SccModuleLayout& l = g.layouts[i];
            Module& m = member_at(population, l.index);
            ramps.write_sample_into(g.members[i], s, m);
            VANTEL_ASSERT(l.inputs.size() <= kRowPorts && l.outputs.size() <= kRowPorts,
                          "feedback members have at most 48 inputs and outputs");
            const std::size_t lm = std::min(l.lanes, L);
            for (std::size_t lane = 0; lane < lm; ++lane) {
                for (std::size_t p = 0; p < l.inputs.size(); ++p) {
                    const auto& sources = l.inputs[p].sources;
                    if (sources.empty()) {
                        in[p].reset();
                        continue;
                    }
                    // Starting from the first source instead of 0 keeps a lone -0.0 as it is.
                    float sum = source_value(sources[0], lane, s, g, pool);
                    for (std::size_t c = 1; c < sources.size(); ++c) sum += source_value(sources[c], lane, s, g, pool);
                    in[p] = sum;
                }
                const InputRow row(in.data(), l.inputs.size());
                if constexpr (Log) {
                    if (s == N - 1 && l.wants_block_buffers && !m.inputs_kept()) m.keep_last_input(lane, row);
                }
                m.tick_sample_lane(lane, row, period, std::span<float>(out));
                for (std::size_t o = 0; o < l.outputs.size(); ++o) {
                    if (!l.outputs[o]) continue;
                    const std::size_t k = *l.outputs[o];
                    g.values[k * A + lane] = out[o];
                    // The log is ordered by output, then sample, then lane: with N = 64 and A = 2,
                    // output 1, sample 3, lane 1 is entry 135.
                    if constexpr (Log) g.block[(k * N + s) * A + lane] = out[o];
                }
            }
            // A narrower member's last lane is repeated up to L, so that its readers find a value
            // in each live lane: with L = 4, a one-lane member fills lanes 1 to 3 from lane 0. The
            // test of lm keeps lm - 1 from wrapping.
            if (l.lanes < L && lm > 0)
                for (const SccOutput& o : l.outputs) {
                    if (!o) continue;
                    const std::size_t k = *o;
                    for (std::size_t lane = lm; lane < L; ++lane) {
                        g.values[k * A + lane] = g.values[k * A + lm - 1];
                        if constexpr (Log) g.block[(k * N + s) * A + lane] = g.block[(k * N + s) * A + lm - 1];
                    }
                }
        }
        // Copied once the last member has ticked this sample; rows are spaced by the socket's own
        // width, not by A.
        for (const SccChildOutput& c : g.child_outputs) {
            const std::size_t width = pool.read_shape(c.socket).lanes();
            const std::size_t n = std::min(width, L);
            auto block = pool.write(c.socket);
            for (std::size_t j = 0; j < n; ++j) block[s * width + j] = g.values[c.output * A + j];
        }
    }

    for (const SccModuleLayout& l : g.layouts)
        for (RailSocket s : l.output_sockets) {
            const std::size_t width = pool.read_shape(s).lanes();
            pool.publish_socket(s, static_cast<std::uint16_t>(std::min(width, L)), width);
        }
    if constexpr (Log) {
        std::array<BlockView, kRowPorts> views{};
        for (const SccModuleLayout& l : g.layouts) {
            if (!l.wants_block_buffers) continue;
            Module& m = member_at(population, l.index);
            const StreamShape shape = m.module_shape();
            for (std::size_t o = 0; o < l.outputs.size(); ++o) {
                views[o] = BlockView{};  // an unwired output shows an empty block
                if (l.outputs[o])
                    views[o] =
                        BlockView{std::span<const float>(g.block.data() + *l.outputs[o] * N * A, N * A), A, N, shape};
            }
            m.post_block(std::span<const BlockView>(views.data(), l.outputs.size()),
                         static_cast<std::uint16_t>(std::min(l.lanes, L)), m.inputs_kept(), N, block_start);
        }
    }
    // Marked last, when the samples and live counts are already in the pool.
    for (const SccChildOutput& c : g.child_outputs) pool.mark_ready(c.socket);
}

}  // namespace

template <std::size_t N>
void process_scc(SCCStruct& group, Population& population, BufferPool& pool, const RampStorage<N>& ramps,
                 SubBlockValues block_start, float sample_period) {
    VANTEL_ASSERT(pool.frames() == N, "SCC processing matches installed pool storage");
    VANTEL_ASSERT(group.values.size() == group.lanes * group.output_count,
                  "feedback values match the prepared lanes and outputs");
    // The group's flag must be set when a member's is, or that member's post_block is not called.
    if (group.wants_block_buffers) {
        VANTEL_ASSERT(group.block.size() == group.lanes * group.output_count * N,
                      "feedback logs match the prepared sub-block extent");
        run_group<N, true>(group, population, pool, ramps, block_start, sample_period);
    } else {
        run_group<N, false>(group, population, pool, ramps, block_start, sample_period);
    }
}

// The template's body is in this file, so a sub-block size links elsewhere only if it is
// instantiated here.
template void process_scc<64>(SCCStruct&, Population&, BufferPool&, const RampStorage<64>&, SubBlockValues, float);
template void process_scc<128>(SCCStruct&, Population&, BufferPool&, const RampStorage<128>&, SubBlockValues, float);
template void process_scc<256>(SCCStruct&, Population&, BufferPool&, const RampStorage<256>&, SubBlockValues, float);

}  // namespace vantel::engine
