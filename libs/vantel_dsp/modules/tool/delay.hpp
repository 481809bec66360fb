#pragma once
// The Delay kind: a ring of up to four seconds per lane with feedback, a soft clip in the
// feedback path and a dry/wet mix. A lane stays live while its line holds a non-zero sample.
//
// Lines are big (705,608 bytes a lane at 44,100 Hz), so they are made, resampled and released
// only on the UI side, by `prepare_lines`, before a module is shipped to the engine. On a worker
// the kind never allocates or frees a line: lanes added there beyond the prepared lines run
// without one (dry only), lanes dropped there keep their lines asleep for a later return, and a
// rate change there caps each delay at what its line holds until the lines are prepared anew.
// Lines for a module already on a worker are made on the UI side too (`fresh_lines`) and swapped
// in there by `adopt_lines`, which hands back the old ones for the garbage thread.
// A module's lines together stay within MAX_LINE_BYTES.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::delay {

using vantel_core::param::ClampedF32;

struct State final : module::settings::Settings<State> {
    ClampedF32 delay_time = ClampedF32::make(0.25f, 0.001f, 4.0f);
    ClampedF32 feedback = ClampedF32::make(0.4f, 0.0f, 0.99f);
    ClampedF32 dry_wet = ClampedF32::make(0.5f, 0.0f, 1.0f);
    bool soft_clip = true;

    template <class V>
    void fields(V& v) {
        v.required("delay_time", delay_time);
        v.required("feedback", feedback);
        v.required("dry_wet", dry_wet);
        v.required("soft_clip", soft_clip);
    }
    template <class V>
    void each_param(V&& v) {
        v(0, delay_time);
        v(1, feedback);
        v(2, dry_wet);
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, soft_clip);
    }
    bool operator==(const State&) const = default;
};

// The memory budget of one Delay module's lines, in bytes.
inline constexpr std::uint64_t MAX_LINE_BYTES = std::uint64_t{64} << 20;

// ceil(4 x rate) + 2 samples; 0 + 2 for a rate that is negative or not a number.
std::size_t line_length(float rate) noexcept;
// How many lanes get a line at this rate within the budget (at least one).
std::size_t lanes_within_budget(float rate) noexcept;

// The (3, 2) Pade approximant of tanh, held at +-1 from |b| >= 3.
float soft_clip(float b) noexcept;

struct DelayCursor {
    // The newest position known to hold a non-zero sample; none while the line is all zero.
    std::optional<std::size_t> mark;
    std::size_t head = 0;
    std::size_t scanned = 0;
    // 0: not wrapped since the last scan, 1: wrapped once, 2: more.
    std::uint8_t wrap = 0;

    void advance(std::size_t length) noexcept;
    // Brings the mark up to date with what was written since the last scan.
    void scan(std::span<const float> line) noexcept;
};

// Time, feedback and mix of one row, after modulation and limits.
struct Taps {
    float delay = 1.0f;  // in samples
    float feedback = 0.0f;
    float mix = 0.0f;
    bool clip = true;
};

struct DelayVoice {
    DelayCursor cursor;
    std::vector<float> line;
    float sample_rate = 44100.0f;

    // A zeroed line for four seconds at `rate`.
    static DelayVoice sized(float rate);
    // Resamples the line to `rate` so that pending echoes keep their time in seconds.
    void retime(float rate);
    // The same into `fresh`, a zeroed voice sized for its own rate; allocates nothing.
    void retime_into(DelayVoice& fresh) const noexcept;
    // One sample through the line: answers the output, writes the feedback back.
    float step(const Taps& taps, float x) noexcept;
};

// The per-lane handle the adaptor keeps: the lane's index into the processor's voices.
struct DelayLane {
    std::uint32_t index = 0;
};

struct Delay {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Delay;
    static constexpr module::Hooks HOOKS{module::Hook::FreshLane, module::Hook::PreBlock, module::Hook::LanesResized,
                                         module::Hook::SetSampleRate};
    static constexpr bool COMBINING = true;
    using State = ::vantel_dsp::modules::delay::State;
    using LaneState = DelayLane;

    State state;
    float sample_rate = 44100.0f;
    std::vector<DelayVoice> voices = make_first_voice();
    // Lanes of the module shape; voices at or above it sleep.
    std::size_t active = 1;

    static std::vector<DelayVoice> make_first_voice();
    DelayLane fresh_lane(std::size_t index) const { return {static_cast<std::uint32_t>(index)}; }

    Taps taps(const std::optional<float>& time, const std::optional<float>& feedback,
              const std::optional<float>& mix) const noexcept;
    module::processor::Outputs<1> tick_mut(DelayLane& lane, const module::processor::Inputs<4>& in, float) noexcept;
    std::optional<std::uint64_t> process_wide(module::io::WideContext<4, 1>& ctx);
    std::uint64_t live_voices(const stream::StreamShape& shape) const noexcept;
    void pre_block(std::span<DelayLane>) noexcept;
    void set_sample_rate(float rate) noexcept { sample_rate = rate; }
    void lanes_resized(std::span<DelayLane> lanes, stream::StreamShape now, stream::StreamShape before) noexcept;

    // UI side: one line per lane (within the budget), every line at `rate`.
    void prepare(float rate, std::size_t lanes);
};

// The one entry through which lines are made: called on the UI side for a Delay module before it
// is shipped, with the lane shape and the rate it will run at.
void prepare_lines(VANTEL_PACK_OF(Delay) & module, stream::StreamShape shape, float rate);

// How many lines a module of `lanes` lanes gets at `rate`: one per lane within the budget.
std::size_t lines_for(std::size_t lanes, float rate) noexcept;

// Zeroed lines made on the UI side for a Delay that already runs on a worker.
struct PreparedLines {
    std::vector<DelayVoice> voices;
    float rate = 44100.0f;
};
PreparedLines fresh_lines(std::size_t lanes, float rate);

// On the worker: the module takes the prepared lines, keeping its pending echoes (swapped at the
// same rate, resampled at another), and gives back the lines it held, to be retired. Allocates
// and frees nothing.
std::vector<DelayVoice> adopt_lines(VANTEL_PACK_OF(Delay) & module, PreparedLines&& lines) noexcept;

}  // namespace vantel_dsp::modules::delay

extern template class VANTEL_PACK_OF(vantel_dsp::modules::delay::Delay);
