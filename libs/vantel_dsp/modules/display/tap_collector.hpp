#pragma once
// What Scope and Spectrum share: while watched they collect the sum of their input into a
// ViewTap for the panel's display, their output is silent, and they count one voice per voice
// they are fed. Each kind adds its settings and how it hands the run to the display.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/modules/display/view_tap.hpp"

namespace vantel_dsp::modules::view_tap {

struct TapCollector {
    // One lane: the sum of whatever arrives.
    static constexpr std::array<module::processor::LaneTake, 1> LANE_TAKES{module::processor::LaneTake::SumLanes};

    ViewTap tap;
    bool unwatched = false;
    float rate = 44100.0f;

    // The output itself is silent: cords from it are wired to the input's source.
    module::processor::Outputs<1> tick_mut(module::processor::NoLaneState&, const module::processor::Inputs<1>& in,
                                           float) {
        if (!unwatched) tap.push(in[0].value_or(0.0f));
        return {0.0f};
    }
    // Unwatched (a headless render watches nothing), a block is its silent output, written
    // whole; watched, the lane loop feeds the tap sample by sample.
    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 1>& ctx) const {
        if (!unwatched) return std::nullopt;
        if (const auto& out = ctx.outputs[0])
            for (std::size_t r = 0; r < ctx.rows; ++r) std::fill_n(out->samples + r * out->stride, ctx.lanes, 0.0f);
        return ctx.lanes;
    }
    // Unwatched, a block is only its silent output: skipped whole while nothing is wired to it.
    bool silent_block() const { return unwatched; }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const { return module::fixed_shape(1, 1, 1); }
    void set_sample_rate(float r) { rate = r; }

    void read_block(const ReadingSpan& span, ViewBufferPool<float>&) { tap.anchor_at(span); }
    void size_view(const CallbackSize& size) { tap.size(size); }
    module::RetiredReadings reconfigure_view(const CallbackSize& size) { return {tap.reconfigure(size)}; }
    void set_watch(bool quiet) {
        unwatched = quiet;
        if (quiet) tap.close();
    }
};

}  // namespace vantel_dsp::modules::view_tap
