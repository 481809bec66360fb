#pragma once
// What the AD and ADSR kinds share: the two families, the curve of a stage, the per-voice
// recurrence that walks it one sample at a time, voice-hold marking, the lane readings the
// panel's envelope display draws as playheads, the block start and end around a kind's own
// stages and its one layout parameter. The display evaluates the same curve directly, so the
// engine and the drawing agree sample for sample.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "vantel_core/fatal.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/block_readings.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/modules/envelope/handle.hpp"
#include "vantel_dsp/panel.hpp"
#include "vantel_dsp/view_readings.hpp"
#include "vantel_dsp/voice_hold.hpp"

namespace vantel_dsp::modules::envelope {

template <class S>
inline constexpr bool holds_v = std::is_same_v<S, Holds>;
template <class S>
inline constexpr std::size_t stage_count = holds_v<S> ? 3 : 2;

// 2^m by a fourth-order polynomial over the fraction, the whole part put straight into the
// exponent: every octave-scaled time of both kinds and of their lane reports uses it.
float fast_exp2(float m);

// The curvature of one stage: s(t) = (2^(k t) - 1) / (2^k - 1), a straight line for |k| < 1e-4.
struct Ramp {
    float k = 0.0f;

    // A positive bend bows the drawn curve above the straight line whether the stage rises or
    // falls; a rising stage therefore takes the opposite sign.
    static Ramp of(float bend, bool falling);
    // The bend whose curve passes through x (the fraction of the change done) at mid-stage.
    static float bend_through(float x, bool falling);
    float shape(float t) const;
    bool operator==(const Ramp&) const = default;
};

// The stage settings of one envelope as plain numbers, for the display.
template <class S>
struct Stages {
    std::array<float, stage_count<S>> time{};
    std::array<float, stage_count<S>> bend{};
    float sustain = 0.0f;  // the holding family only

    Ramp ramp(Stage s) const { return Ramp::of(bend[static_cast<std::size_t>(s)], s != Stage::Attack); }
    // From a kind's control table and a lookup of a parameter's number.
    static Stages read(std::span<const Handle> controls,
                       const std::function<float(vantel_core::param::ParamId)>& value);
    bool operator==(const Stages&) const = default;
};

// The panel's stages with a lane's modulated times (and sustain) in place of the knobs'.
template <class S>
Stages<S> over(const LaneContour& lane, Stages<S> stages);

// One stage as it runs: its length in samples, its curve and the level it heads for.
struct Leg {
    float duration = 0.0f;
    Ramp ramp{};
    float target = 0.0f;
};

// The cached recurrence of the running stage.
struct StepCache {
    float duration = 0.0f;
    float ramp = 0.0f;
    double multiplier = 1.0;
    double increment = 0.0;
};

// A stage's knob time with the last value of its modulation input.
struct StageModulation {
    float time = 0.0f;
    std::optional<float> input;
};

// What a lane kept of its modulation in the last block, for its report.
struct Modulation {
    std::array<StageModulation, 3> stages{};
    bool has_release = false;
    float sustain = 0.0f;
};

struct Voice {
    std::optional<StepCache> step;
    std::optional<Modulation> modulation;
    double progress = 0.0;
    std::uint64_t lane = 0;
    float start = 0.0f;
    float level = 0.0f;
    bool held = false;
    Phase phase = Phase::Idle;
};

// One sample of the voice's running stage: the output, and whether the stage just ended.
struct StageRun {
    float out = 0.0f;
    bool ended = false;
};
StageRun run_stage(Voice& voice, const Leg& leg);

// A stage's time in seconds scaled by 2^m octaves when its modulation is present.
inline float modulated_time(float time, std::optional<float> octaves) {
    return octaves ? time * fast_exp2(*octaves) : time;
}

// The reading of one voice; nothing without kept modulation.
template <class S>
std::optional<LaneReport<S>> report(const Voice& voice);

// Voices up to and including the last one that is not idle.
std::uint64_t live_voices(std::span<const Voice> voices);
void number_lanes(std::span<Voice> voices);

// The part of an envelope processor both kinds share.
template <class S>
struct Core {
    using Report = std::optional<LaneReport<S>>;

    voice_hold::VoiceHoldWriter hold;
    OwnReadings<Report> readings;
    float rate = 44100.0f;
    bool unwatched = true;

    Core();

    // Block start: every busy voice of lanes 0 to 63 is marked held.
    void pre_block(std::span<const Voice> voices);
    // A voice whose gate rose mid-block is held from that sample on.
    void mark(const Voice& voice) {
        if (voice.lane < 64) hold.write(voice_hold::voice_bit(voice.lane));
    }

    // The keeping of modulation around a block: lanes kept before the block ran, and whether
    // any lane ran at all.
    void begin_keeping(std::span<Voice> voices) {
        block_voices_ = voices;
        kept_ = 0;
        ran_ = false;
    }
    void keep(std::size_t lane, Modulation m) {
        if (lane >= block_voices_.size()) return;
        block_voices_[lane].modulation = m;
        kept_ = std::max(kept_, lane + 1);
    }
    void ran() { ran_ = true; }
    void finish_keeping(std::span<Voice> voices);

    // One sample of the gate machine both kinds run. A rising gate starts the attack from
    // wherever the level stands, without a jump; in the holding family a falling gate releases
    // from the level reached, whatever the phase, and the decay ends at `sustain`. A stage that
    // ends hands over to the next; a decay goes round again while the gate is high and `looping`.
    // `time_of(i)` gives stage i's length in seconds, asked only for the stage that runs.
    template <class TimeOf>
    float gate_step(Voice& v, bool high, bool looping, float sustain, const std::array<Ramp, stage_count<S>>& ramps,
                    TimeOf&& time_of);

    void read_block(const ReadingSpan& span, std::span<const Voice> voices);
    void service_view(ViewSink& sink);
    void size_view(const CallbackSize& size);
    module::RetiredReadings reconfigure_view(const CallbackSize& size);
    void set_watch(bool quiet);
    void lanes_resized(std::span<Voice> voices);
    std::uint64_t live() const { return live_; }

private:
    std::span<Voice> block_voices_{};
    std::size_t kept_ = 0;
    bool ran_ = false;
    std::uint64_t lanes_ = 1;
    std::uint64_t live_ = 0;
    // The row being recorded, sized with the reading buffers so that recording never allocates.
    std::vector<Report> row_;
};

template <class S>
template <class TimeOf>
float Core<S>::gate_step(Voice& v, bool high, bool looping, float sustain,
                         const std::array<Ramp, stage_count<S>>& ramps, TimeOf&& time_of) {
    ran();
    const auto restart = [&v](Phase phase) {
        v.phase = phase;
        v.start = v.level;
        v.progress = 0.0;
        v.step.reset();
    };
    if (high && !v.held) {
        mark(v);
        v.held = true;
        restart(Phase::Attack);
    } else if (!high) {
        if constexpr (holds_v<S>) {
            if (v.held && v.phase != Phase::Idle) restart(Phase::Release);
        }
        v.held = false;
    }
    Leg leg;
    switch (v.phase) {
        case Phase::Idle: v.level = 0.0f; return 0.0f;
        case Phase::Sustaining:
            if constexpr (holds_v<S>) {
                v.level = sustain;
                return sustain;
            } else {
                vantel_core::fatal("an envelope that falls never sustains");
            }
        case Phase::Attack: leg = {rate * time_of(std::size_t{0}), ramps[0], 1.0f}; break;
        case Phase::Decay: leg = {rate * time_of(std::size_t{1}), ramps[1], holds_v<S> ? sustain : 0.0f}; break;
        case Phase::Release:
            if constexpr (holds_v<S>) {
                leg = {rate * time_of(std::size_t{2}), ramps[2], 0.0f};
                break;
            } else {
                vantel_core::fatal("an envelope that falls has no release");
            }
    }
    const StageRun run = run_stage(v, leg);
    if (run.ended) {
        switch (v.phase) {
            case Phase::Attack: v.phase = Phase::Decay; break;
            case Phase::Decay:
                v.phase = (high && looping) ? Phase::Attack : (holds_v<S> ? Phase::Sustaining : Phase::Idle);
                break;
            default: v.phase = Phase::Idle; break;
        }
    }
    return run.out;
}

// The hooks of an envelope kind with `IN` inputs, written once for both kinds: the display,
// voice-hold and rate hooks, which all go to its core, and the block start and end around the
// kind's own stages. `Kind` gives `bends()`, the bend of each stage in order, and
// `modulation_of(row)`, what a lane keeps of its last inputs for its report.
template <class S, class Kind, std::size_t IN>
struct CoreHooks {
    // What AD and ADSR both provide.
    static constexpr module::Hooks HOOKS{
        module::Hook::PreBlock,        module::Hook::EndBlock,       module::Hook::InputsKept,
        module::Hook::LanesResized,    module::Hook::SetSampleRate,  module::Hook::ReadBlock,
        module::Hook::SetWatch,        module::Hook::ServiceView,    module::Hook::SizeView,
        module::Hook::ReconfigureView, module::Hook::VoiceHoldWriter};
    using LaneState = Voice;
    using Kept = module::processor::Inputs<IN>;

    Core<S> core;
    // Recomputed from the bends at every block start.
    std::array<Ramp, stage_count<S>> ramps{};

    bool wants_last_inputs() const { return !core.unwatched; }
    void lanes_resized(std::span<Voice> voices, stream::StreamShape, stream::StreamShape) {
        core.lanes_resized(voices);
    }
    void read_block(const ReadingSpan& span, ViewBufferPool<float>&, std::span<const Voice> voices) {
        core.read_block(span, voices);
    }
    void service_view(std::uint64_t, std::uint32_t, ViewSink& sink) { core.service_view(sink); }
    void size_view(const CallbackSize& size) { core.size_view(size); }
    module::RetiredReadings reconfigure_view(const CallbackSize& size) { return core.reconfigure_view(size); }
    void set_watch(bool quiet) { core.set_watch(quiet); }
    // True while no display watches: the block loops then keep no rows.
    bool inputs_kept() const { return core.unwatched; }
    voice_hold::VoiceHoldWriter* voice_hold_writer() { return &core.hold; }
    void set_sample_rate(float rate) { core.rate = rate; }

    // The attack rises; every later stage falls.
    void pre_block(std::span<Voice> voices) {
        const std::array<float, stage_count<S>> bends = kind().bends();
        for (std::size_t i = 0; i < ramps.size(); ++i) ramps[i] = Ramp::of(bends[i], i != 0);
        core.pre_block(voices);
        core.begin_keeping(voices);
    }
    void keep_last_inputs(std::size_t lane, const Kept& in) { core.keep(lane, kind().modulation_of(in)); }
    void end_block(std::span<Voice> voices, std::span<const Kept> kept) {
        if (!core.unwatched)
            for (std::size_t i = 0; i < kept.size(); ++i) core.keep(i, kind().modulation_of(kept[i]));
        core.finish_keeping(voices);
    }
    std::uint64_t live_voices(const stream::StreamShape& shape) const {
        const std::uint64_t per = shape.lanes_per_voice();
        return (core.live() + per - 1) / per;
    }

private:
    const Kind& kind() const { return static_cast<const Kind&>(*this); }
};

// The one layout parameter of both kinds' `State`: where the bends section sits. A value that is
// not a U8 code comes from outside (a file, a stale panel) and is dropped.
template <class State>
struct SectionLayout {
    static void apply(State& s, const vantel_core::param::ParamValue& v) {
        if (v.get_if<vantel_core::param::ParamValue::U8>() == nullptr) return;
        panel::apply_section(s.section, v);
    }
    static vantel_core::param::ParamValue read(const State& s) { return panel::read_section(s.section); }
    static constexpr vantel_core::param::LayoutParamSpec<State> params[] = {
        {&apply, &read, vantel_core::param::LayoutParamId{0}},
    };
};

extern template struct Stages<Falls>;
extern template struct Stages<Holds>;
extern template struct Core<Falls>;
extern template struct Core<Holds>;

}  // namespace vantel_dsp::modules::envelope
