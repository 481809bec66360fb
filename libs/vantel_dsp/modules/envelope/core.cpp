/*
 * Carries envelope voices through their stages and reports them to the display. run_stage advances
 * one voice by one sample along a curved leg, caching the step in the voice, while Core works on
 * all voices around a block. There pre_block writes the busy voices to the hold, finish_keeping
 * clears leftover modulation and refreshes the live count, read_block records a row while watched,
 * and service_view sends the rows. lanes_resized has to come before size_view, which takes its
 * buffer width from the lane count.
 */
#include "vantel_dsp/modules/envelope/core.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp::modules::envelope {

float fast_exp2(float m) {
    m = std::clamp(m, -126.0f, 126.0f);
    const float whole = std::floor(m);
    // Casting NaN to int is undefined, so n becomes 0 and the NaN reaches the result through f.
    const int n = std::isnan(m) ? 0 : static_cast<int>(whole);
    const float f = m - static_cast<float>(n);
    // Approximates 2^f for f in [0, 1); the scale below is 2^n built straight from exponent bits.
    // For 1.5, n is 1, f is 0.5, and about 1.41421 * 2 gives 2.8284. The clamp above keeps n + 127
    // between 1 and 253, a normal float exponent.
    const float poly = (((0.0134467f * f + 0.052186783f) * f + 0.24133979f) * f + 0.6930267f) * f + 1.0f;
    const float scale = std::bit_cast<float>(static_cast<std::uint32_t>(n + 127) << 23);
    return poly * scale;
}

Ramp Ramp::of(float bend, bool falling) {
    // Rising stages flip the sign: a bend of 0.5 gives k = 4 when falling and -4 when rising.
    const float k = std::clamp(bend, -1.0f, 1.0f) * 8.0f;
    return Ramp{falling ? k : -k};
}

float Ramp::bend_through(float x, bool falling) {
    x = std::clamp(x, 1.1920929e-7f, 0.99999988f);
    // Solves shape(0.5) = x for k. With x = 0.2, 1 / x - 1 is 4, so k is 4, and the bend is 0.5
    // falling or -0.5 rising.
    const float k = 2.0f * std::log2(1.0f / x - 1.0f);
    return std::clamp(k / (falling ? 8.0f : -8.0f), -1.0f, 1.0f);
}

float Ramp::shape(float t) const {
    // Near zero the formula below tends to 0 / 0, so the curve is taken as a straight line.
    if (std::fabs(k) < 0.0001f) return t;
    return (std::exp2(k * t) - 1.0f) / (std::exp2(k) - 1.0f);
}

namespace {

const char* stage_name(std::size_t s) {
    static constexpr const char* kNames[] = {"Attack", "Decay", "Release"};
    return kNames[s];
}

template <class S>
constexpr const char* family_name() {
    return holds_v<S> ? "Holds" : "Falls";
}

}  // namespace

template <class S>
Stages<S> Stages<S>::read(std::span<const Handle> controls,
                          const std::function<float(vantel_core::param::ParamId)>& value) {
    // The first entry of a setting wins: the table is the only link to the parameter numbering.
    auto find = [&](std::uint8_t kind, std::size_t stage) -> const Handle* {
        // Kind 0 is a time, 1 a bend and 2 the sustain, which is matched without regard to stage.
        for (const Handle& h : controls)
            if (h.kind == kind && (kind == 2 || h.stage == stage)) return &h;
        return nullptr;
    };
    Stages out;
    for (std::size_t s = 0; s < stage_count<S>; ++s) {
        const Handle* time = find(0, s);
        if (!time) vantel_core::fatal(std::string("Time(") + stage_name(s) + ") has no param here");
        const Handle* bend = find(1, s);
        if (!bend) vantel_core::fatal(std::string("Bend(") + stage_name(s) + ") has no param here");
        out.time[s] = value(time->param);
        out.bend[s] = value(bend->param);
    }
    if constexpr (holds_v<S>) {
        const Handle* sustain = find(2, 0);
        if (!sustain) vantel_core::fatal(std::string("Sustain(") + family_name<S>() + ") has no param here");
        out.sustain = value(sustain->param);
    }
    return out;
}

// Only times and sustain are replaced; the bends stay as they were.
template <class S>
Stages<S> over(const LaneContour& lane, Stages<S> stages) {
    stages.time[0] = lane.attack;
    stages.time[1] = lane.decay;
    if constexpr (holds_v<S>) {
        stages.time[2] = lane.release;
        stages.sustain = lane.sustain;
    }
    return stages;
}

StageRun run_stage(Voice& v, const Leg& leg) {
    const float d = leg.duration;
    const float k = leg.ramp.k;
    // The cache holds while duration and ramp stay equal. A change rebuilds the step but keeps
    // progress, so the leg goes on from where it is.
    if (!(v.step && v.step->duration == d && v.step->ramp == k)) {
        // A stage of no length (or an unreadable one) ends on its first sample.
        const double span = d >= 1.0f ? static_cast<double>(d) : 1.0;
        StepCache c{d, k, 1.0, 1.0 / span};
        if (std::fabs(k) >= 0.0001f) {
            const double b = std::exp2(static_cast<double>(k) / span);
            c.multiplier = b;
            // Repeated n times from 0, this step yields (2^(k * n / span) - 1) / (2^k - 1), the
            // curve of Ramp::shape, without an exp2 per sample.
            c.increment = (b - 1.0) / (std::exp2(static_cast<double>(k)) - 1.0);
        }
        v.step = c;
    }
    v.progress = v.step->multiplier * v.progress + v.step->increment;
    StageRun run;
    // Just under 1 to absorb rounding in the recurrence. A straight leg of 4 samples steps through
    // 0.25, 0.5, 0.75 and 1.0 and ends on its fourth.
    if (v.progress >= 0.999999999) {
        run.out = leg.target;
        run.ended = true;
        v.start = leg.target;
        v.progress = 0.0;
        v.step.reset();
    } else {
        const float p = static_cast<float>(v.progress);
        run.out = v.start + p * (leg.target - v.start);
    }
    v.level = run.out;
    return run;
}

template <class S>
std::optional<LaneReport<S>> report(const Voice& v) {
    if (!v.modulation) return std::nullopt;
    const Modulation& m = *v.modulation;
    LaneReport<S> r;
    r.contour.attack = modulated_time(m.stages[0].time, m.stages[0].input);
    r.contour.decay = modulated_time(m.stages[1].time, m.stages[1].input);
    if constexpr (holds_v<S>) {
        if (!m.has_release) vantel_core::fatal("an envelope that holds was run as one that falls");
        r.contour.release = modulated_time(m.stages[2].time, m.stages[2].input);
        r.contour.sustain = m.sustain;
    } else {
        if (v.phase == Phase::Release || v.phase == Phase::Sustaining)
            vantel_core::fatal("a voice of an envelope that falls never holds or releases");
    }
    // An idle voice still reports its contour, only without a position.
    if (v.phase == Phase::Idle) return r;
    float t = 0.0f;
    if (v.phase != Phase::Sustaining && v.step) {
        const float k = v.step->ramp;
        const float s = static_cast<float>(v.progress);
        // Progress is a fraction of the level, so the curve is inverted to get the fraction of
        // time: k = 4 and s = 0.2 give log2(4) / 4 = 0.5.
        t = std::fabs(k) >= 0.0001f ? std::log2((std::exp2(k) - 1.0f) * s + 1.0f) / k : s;
    }
    r.position = LanePosition{v.phase, v.level, t};
    return r;
}

std::uint64_t live_voices(std::span<const Voice> voices) {
    // Gives the highest busy index plus one, not the number of busy voices: with only lanes 0 and
    // 5 busy it returns 6.
    for (std::size_t i = voices.size(); i > 0; --i)
        if (voices[i - 1].phase != Phase::Idle) return i;
    return 0;
}

void number_lanes(std::span<Voice> voices) {
    for (std::size_t i = 0; i < voices.size(); ++i) voices[i].lane = i;
}

template <class S>
Core<S>::Core() {
    readings.set_watch(true);
}

template <class S>
void Core<S>::pre_block(std::span<const Voice> voices) {
    std::uint64_t mask = 0;
    for (const Voice& v : voices)
        if (v.phase != Phase::Idle) mask |= voice_hold::voice_bit(v.lane);
    hold.write(mask);
}

template <class S>
void Core<S>::finish_keeping(std::span<Voice> voices) {
    if (!ran_) {
        // report returns nothing for a voice without modulation, so clearing it keeps stale
        // contours out of the row.
        for (Voice& v : voices) v.modulation.reset();
    } else if (!unwatched) {
        for (std::size_t i = kept_; i < voices.size(); ++i) voices[i].modulation.reset();
    }
    live_ = live_voices(voices);
    block_voices_ = {};
}

template <class S>
void Core<S>::read_block(const ReadingSpan& span, std::span<const Voice> voices) {
    if (unwatched) return;
    // Lanes beyond the ones the buffers were lent for are not reported: lending again would
    // allocate on the worker.
    const std::size_t n = std::min<std::size_t>(voices.size(), readings.width());
    if (n == 0) return;
    row_.clear();
    for (std::size_t i = 0; i < n; ++i) row_.push_back(report<S>(voices[i]));
    readings.record(span, row_);
}

template <class S>
void Core<S>::service_view(ViewSink& sink) {
    readings.send(sink, [](BlockRows<Report>&& rows) {
        using Family = std::conditional_t<holds_v<S>, EnvelopeRows::Holds, EnvelopeRows::Falls>;
        EnvelopeRows wrapped{Family{std::move(rows)}};
        return ViewPayload{ViewPayload::Display{DisplayPayload{DisplayPayload::Envelope{std::move(wrapped)}}}};
    });
}

template <class S>
void Core<S>::size_view(const CallbackSize& size) {
    readings.reconfigure(size);
    readings.lend(static_cast<std::size_t>(lanes_));
    std::vector<Report> row;
    // Reserved here so that read_block can fill a row of lanes_ entries without allocating.
    row.reserve(static_cast<std::size_t>(lanes_));
    row_ = std::move(row);
}

template <class S>
module::RetiredReadings Core<S>::reconfigure_view(const CallbackSize& size) {
    return module::RetiredReadings{readings.reconfigure(size)};
}

template <class S>
void Core<S>::set_watch(bool quiet) {
    unwatched = quiet;
    readings.set_watch(quiet);
}

template <class S>
void Core<S>::lanes_resized(std::span<Voice> voices) {
    number_lanes(voices);
    // At least one, so size_view does not lend buffers of width zero.
    lanes_ = std::max<std::uint64_t>(voices.size(), 1);
    live_ = live_voices(voices);
}

// The template bodies are defined in this file, so both families are instantiated here for other
// units to link against.
template struct Stages<Falls>;
template struct Stages<Holds>;
template Stages<Falls> over(const LaneContour&, Stages<Falls>);
template Stages<Holds> over(const LaneContour&, Stages<Holds>);
template std::optional<LaneReport<Falls>> report<Falls>(const Voice&);
template std::optional<LaneReport<Holds>> report<Holds>(const Voice&);
template struct Core<Falls>;
template struct Core<Holds>;

}  // namespace vantel_dsp::modules::envelope
