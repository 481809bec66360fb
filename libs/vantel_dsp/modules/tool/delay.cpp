/*
 * Delays each lane on its own ring line with feedback and a dry/wet mix. taps turns the settings
 * and modulation into one Taps, and DelayVoice::step reads the line, writes input plus feedback
 * and moves the cursor. scan then looks over what was written and keeps `mark` at the newest
 * non-zero sample; live_voices and the silence shortcut in process_wide depend on that mark. A new
 * sample rate is met either by prepare, which allocates in place, or by fresh_lines followed by
 * adopt_lines, which takes over lines built beforehand.
 */
#include "vantel_dsp/modules/tool/delay.hpp"

#include <algorithm>
#include <cmath>

#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/modules/shared/fast_pow2.hpp"

namespace vantel_dsp::modules::delay {

using stream::StreamShape;

// Room for four seconds and two spare samples: 44100 gives 176402. step caps the delay at the
// length less two, so its oldest read starts two places past the head.
std::size_t line_length(float rate) noexcept {
    const float n = std::ceil(4.0f * rate);
    // Negative and NaN rates give no samples of their own, only the two spare ones.
    if (!(n > 0.0f)) return 2;
    return static_cast<std::size_t>(n) + 2;
}

std::size_t lanes_within_budget(float rate) noexcept {
    const std::uint64_t bytes = std::uint64_t{line_length(rate)} * sizeof(float);
    return std::max<std::size_t>(1, static_cast<std::size_t>(MAX_LINE_BYTES / bytes));
}

float soft_clip(float b) noexcept {
    // At 3 the formula gives 3 * 36 / 108 = 1, so the clamp joins it without a jump and the result
    // stays within -1..1. Small values pass nearly unchanged.
    const float j = std::min(std::max(b, -3.0f), 3.0f);
    return j * (j * j + 27.0f) / (9.0f * j * j + 27.0f);
}

// `wrap` counts passes over the end since the last scan and stops at 2. The head alone could not
// tell an untouched line from one written all the way round.
void DelayCursor::advance(std::size_t length) noexcept {
    if (++head < length) return;
    head = 0;
    wrap = wrap == 0 ? 1 : 2;
}

namespace {
// The newest non-zero position from `from` down to `to` (both included), if any.
std::optional<std::size_t> newest_nonzero(std::span<const float> line, std::size_t from, std::size_t to) noexcept {
    for (std::size_t p = from + 1; p-- > to;)
        if (line[p] != 0.0f) return p;
    return std::nullopt;
}
}  // namespace

void DelayCursor::scan(std::span<const float> line) noexcept {
    const std::size_t len = line.size();
    if (len == 0) {
        mark.reset();
        return;
    }
    std::optional<std::size_t> found;
    bool whole = false;
    if (wrap == 0 && head == scanned) {
        return;
    } else if (wrap == 0) {
        found = newest_nonzero(line, head - 1, scanned);
    } else if (wrap == 1 && head < scanned) {
        // Looks only at places written since the last scan, newest first. With length 10, the last
        // scan at 8 and the head at 3, that is 2 down to 0, then 9 down to 8.
        if (head > 0) found = newest_nonzero(line, head - 1, 0);
        if (!found) found = newest_nonzero(line, len - 1, scanned);
    } else {
        whole = true;
        if (head > 0) found = newest_nonzero(line, head - 1, 0);
        if (!found) found = newest_nonzero(line, len - 1, head);
    }
    if (found) {
        // Writing goes from oldest to newest, so once the marked place has been overwritten with
        // zero, everything older has been too and the line is silent.
        mark = found;
    } else if (whole || (mark && line[*mark] == 0.0f)) {
        mark.reset();
    }
    scanned = head;
    wrap = 0;
}

DelayVoice DelayVoice::sized(float rate) {
    DelayVoice v;
    v.line.assign(line_length(rate), 0.0f);
    v.sample_rate = rate;
    return v;
}

void DelayVoice::retime(float rate) {
    if (rate == sample_rate && !line.empty()) return;
    DelayVoice fresh = sized(rate);
    retime_into(fresh);
    *this = std::move(fresh);
}

// Resamples the old history into a line made by sized. k is the age in new samples and k * q the
// age in old ones: from 96000 to 48000 q is 2, so k = 3 reads six samples back. With the new head
// at 0, age k lies k places before the end.
void DelayVoice::retime_into(DelayVoice& fresh) const noexcept {
    const std::size_t n = fresh.line.size() - 2;
    const std::size_t old_len = line.size();
    std::optional<std::size_t> newest;
    if (old_len > 1) {
        const double q = static_cast<double>(sample_rate) / static_cast<double>(fresh.sample_rate);
        const double w = static_cast<double>(cursor.head);
        const double big = static_cast<double>(old_len);
        for (std::size_t k = 1; k <= n + 1 && static_cast<double>(k) * q < big - 1.0; ++k) {
            double t = std::fmod(w - static_cast<double>(k) * q, big);
            if (t < 0.0) t += big;
            // A tiny negative t can round up to the full length when `big` is added; the remainder
            // brings it back to 0.
            const std::size_t i0 = static_cast<std::size_t>(std::floor(t)) % old_len;
            const std::size_t i1 = i0 + 1 == old_len ? 0 : i0 + 1;
            const double f = t - std::trunc(t);
            const float v = static_cast<float>((1.0 - f) * line[i0] + f * line[i1]);
            fresh.line[n + 2 - k] = v;
            if (!newest && v != 0.0f) newest = n + 2 - k;
        }
    }
    fresh.cursor = DelayCursor{newest, 0, 0, 0};
}

float DelayVoice::step(const Taps& taps, float x) noexcept {
    const std::size_t len = line.size();
    if (len < 3) return taps.mix * 0.0f + (1.0f - taps.mix) * x;
    // A line made for a lower rate holds less than four seconds at the current one.
    const float d = std::min(taps.delay, static_cast<float>(len - 2));
    float e = static_cast<float>(cursor.head) - d;
    // With length 10, head 2 and delay 4.5 this gives 7.5: halfway between places 7 and 8.
    if (e < 0.0f) e += static_cast<float>(len);
    std::size_t i0 = static_cast<std::size_t>(std::floor(e));
    if (i0 >= len) i0 -= len;
    const std::size_t i1 = i0 + 1 == len ? 0 : i0 + 1;
    const float f = e - std::trunc(e);
    const float y = (1.0f - f) * line[i0] + f * line[i1];
    float b = taps.feedback * y;
    if (taps.clip) b = soft_clip(b);
    line[cursor.head] = b + x;
    cursor.advance(len);
    return taps.mix * y + (1.0f - taps.mix) * x;
}

std::vector<DelayVoice> Delay::make_first_voice() {
    std::vector<DelayVoice> v;
    v.push_back(DelayVoice::sized(44100.0f));
    return v;
}

Taps Delay::taps(const std::optional<float>& time, const std::optional<float>& feedback,
                 const std::optional<float>& mix) const noexcept {
    float t = state.delay_time.value;
    // The time modulation is in octaves.
    if (time) t = t * fast_pow2(*time);
    float g = state.feedback.value + feedback.value_or(0.0f);
    // The limit of 0.99 makes repeats die away. std::max returns its first argument when the
    // second is NaN, so a NaN feedback becomes 0, and likewise a NaN time 0.001.
    g = std::max(0.0f, g);
    g = std::min(g, 0.99f);
    t = std::max(0.001f, t);
    t = std::min(t, 4.0f);
    float w = state.dry_wet.value + mix.value_or(0.0f);
    w = std::min(std::max(w, 0.0f), 1.0f);
    return {std::max(sample_rate * t, 1.0f), g, w, state.soft_clip};
}

module::processor::Outputs<1> Delay::tick_mut(DelayLane& lane, const module::processor::Inputs<4>& in, float) noexcept {
    const Taps k = taps(in[1], in[2], in[3]);
    const float x = in[0].value_or(0.0f);
    if (lane.index < voices.size() && lane.index < active) return {voices[lane.index].step(k, x)};
    return {k.mix * 0.0f + (1.0f - k.mix) * x};
}

namespace {
StreamShape counted(StreamShape s) noexcept {
    return {s.spatial ? s.spatial : std::uint8_t{1}, s.voices ? s.voices : std::uint16_t{1},
            s.unison ? s.unison : std::uint16_t{1}};
}

// The lane of an input that feeds a module lane; always within the input's row.
std::size_t source_lane(StreamShape input, std::size_t stride, StreamShape module, std::size_t lane) noexcept {
    if (stride <= 1) return 0;
    std::size_t l = lane;
    if (!(counted(input) == counted(module))) l = StreamShape::map_lane(counted(module), counted(input), lane);
    return l < stride ? l : l % stride;
}
}  // namespace

std::optional<std::uint64_t> Delay::process_wide(module::io::WideContext<4, 1>& ctx) {
    const bool audio = ctx.inputs[0].has_value();
    // With no input and every active line silent nothing is left to play, so it returns 0 and
    // leaves the output unwritten.
    if (!audio && live_voices(ctx.shape) == 0) return 0;
    const std::size_t rows = ctx.rows;
    bool steady = true;
    for (std::size_t i = 1; i < 4; ++i)
        if (ctx.inputs[i] && !ctx.inputs[i]->steady_from(1, rows)) steady = false;

    std::array<std::size_t, 4> at{};
    for (std::size_t l = 0; l < ctx.lanes; ++l) {
        for (std::size_t i = 0; i < 4; ++i)
            if (ctx.inputs[i]) at[i] = source_lane(ctx.input_shapes[i], ctx.inputs[i]->stride, ctx.shape, l);
        auto value = [&](std::size_t i, std::size_t r) -> std::optional<float> {
            if (!ctx.inputs[i]) return std::nullopt;
            return ctx.inputs[i]->samples[r * ctx.inputs[i]->stride + at[i]];
        };
        DelayVoice* voice = (l < voices.size() && l < active) ? &voices[l] : nullptr;
        float* out = ctx.outputs[0] ? ctx.outputs[0]->samples : nullptr;
        const std::size_t out_stride = ctx.outputs[0] ? ctx.outputs[0]->stride : 0;
        // An unmarked line holds only zeros, so its head can stand still; stepping it would change
        // nothing but the position.
        if (!audio && (voice == nullptr || !voice->cursor.mark)) {
            if (out)
                for (std::size_t r = 0; r < rows; ++r) out[r * out_stride + l] = 0.0f;
            continue;
        }
        Taps k = taps(value(1, 0), value(2, 0), value(3, 0));
        for (std::size_t r = 0; r < rows; ++r) {
            if (!steady && r > 0) k = taps(value(1, r), value(2, r), value(3, r));
            const float x = value(0, r).value_or(0.0f);
            const float y = voice ? voice->step(k, x) : k.mix * 0.0f + (1.0f - k.mix) * x;
            if (out) out[r * out_stride + l] = y;
        }
    }
    // Scanned again at once, so that the live count read between blocks is current too.
    pre_block({});
    return ctx.lanes;
}

std::uint64_t Delay::live_voices(const StreamShape& shape) const noexcept {
    const std::uint64_t per_voice = shape.lanes_per_voice();
    const std::size_t n = std::min(active, voices.size());
    // Counted from the top, so silent voices below a sounding one are included: with 2 lanes per
    // voice, a mark on lane 5 gives 5 / 2 + 1 = 3.
    for (std::size_t l = n; l-- > 0;)
        if (voices[l].cursor.mark) return l / per_voice + 1;
    return 0;
}

void Delay::pre_block(std::span<DelayLane>) noexcept {
    const std::size_t n = std::min(active, voices.size());
    for (std::size_t l = 0; l < n; ++l) voices[l].cursor.scan(voices[l].line);
}

void Delay::lanes_resized(std::span<DelayLane> lanes, StreamShape, StreamShape) noexcept {
    const std::size_t now = lanes.size();
    // Lanes that come back start silent; their lines are cleared in place, not made anew.
    for (std::size_t l = active; l < now && l < voices.size(); ++l) {
        DelayVoice& v = voices[l];
        // Scanned first because the mark may be older than the last writes; a line without one is
        // already all zeros and needs no fill.
        v.cursor.scan(v.line);
        if (v.cursor.mark) std::fill(v.line.begin(), v.line.end(), 0.0f);
        v.cursor = DelayCursor{};
    }
    active = now;
}

void Delay::prepare(float rate, std::size_t lanes) {
    sample_rate = rate;
    voices.resize(lines_for(lanes, rate));
    for (DelayVoice& v : voices) v.retime(rate);
    // `active` may be larger than the number of voices, since the budget limits only the lines;
    // that is why the other methods check a lane against both.
    active = std::max<std::size_t>(lanes, 1);
}

std::size_t lines_for(std::size_t lanes, float rate) noexcept {
    return std::min(std::max<std::size_t>(lanes, 1), lanes_within_budget(rate));
}

PreparedLines fresh_lines(std::size_t lanes, float rate) {
    PreparedLines p{{}, rate};
    p.voices.reserve(lines_for(lanes, rate));
    for (std::size_t i = 0; i < lines_for(lanes, rate); ++i) p.voices.push_back(DelayVoice::sized(rate));
    return p;
}

std::vector<DelayVoice> adopt_lines(VANTEL_PACK_OF(Delay) & module, PreparedLines&& lines) noexcept {
    Delay& d = module.processor();
    const std::size_t kept = std::min(d.voices.size(), lines.voices.size());
    for (std::size_t i = 0; i < kept; ++i) {
        DelayVoice& old = d.voices[i];
        DelayVoice& fresh = lines.voices[i];
        if (old.sample_rate == lines.rate && old.line.size() == fresh.line.size())
            std::swap(old, fresh);
        else
            old.retime_into(fresh);
    }
    std::swap(d.voices, lines.voices);
    d.sample_rate = lines.rate;
    // The replaced lines go back to the caller, so freeing them is left to it and does not happen
    // here.
    return std::move(lines.voices);
}

void prepare_lines(VANTEL_PACK_OF(Delay) & module, StreamShape shape, float rate) {
    // The lanes are resized before lane_capacity is read, so prepare sizes the lines for the new
    // shape.
    module.resize_lanes(shape);
    module.set_sample_rate(rate);
    module.processor().prepare(rate, module.lane_capacity());
}

}  // namespace vantel_dsp::modules::delay

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::delay::Delay, 4, 1>;
