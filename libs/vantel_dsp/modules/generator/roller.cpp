#include "vantel_dsp/modules/generator/roller.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <variant>

#include "vantel_core/overload.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/module/written_runs.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp::modules::roller {

using sample::slot_table::ChokeAction;
using sample::slot_table::ChokeGroupId;
using sample::slot_table::Slot;
using sample::slot_table::SlotTable;

namespace {

// An input's rows as the note logic reads them, `stride` apart: the first `width` lanes, or the
// whole row where every lane past the read ones holds +0 throughout.
struct Watched {
    const float* samples;
    std::size_t stride;
    std::size_t width;
    // The writer's repeat record: no row from here on differs from the row before in any bit.
    std::size_t repeats_from;
};

// The first row from `from` (below `end`) at which the watched lanes of `in` differ in any bit
// from the row before; `end` if none. Rows the writer's record says repeat are not looked at. A difference in the sign
// of a zero counts, a repeated NaN does not: either way the note logic on that row would do what it did on the row
// before.
std::size_t first_change(const Watched& in, std::size_t from, std::size_t end) noexcept {
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const std::size_t to = std::min(end, std::max(from, in.repeats_from));
    const float* prev = in.samples + (from - 1) * in.stride;
    const float* cur = prev + in.stride;
    if (in.width == in.stride) {
        // Whole rows follow each other: one run against the run a row later, a chunk at a time,
        // so that the comparison vectorises without a row's loop around it.
        constexpr std::size_t kChunk = 32;
        const std::size_t count = to > from ? (to - from) * in.stride : 0;
        std::size_t i = 0;
        for (; i + kChunk <= count; i += kChunk) {
            std::uint32_t differs = 0;
            for (std::size_t j = 0; j < kChunk; ++j) differs |= bits(cur[i + j]) ^ bits(prev[i + j]);
            if (differs != 0) break;
        }
        for (; i < count; ++i)
            if (bits(cur[i]) != bits(prev[i])) return from + i / in.stride;
        return end;
    }
    for (std::size_t r = from; r < to; ++r, prev += in.stride, cur += in.stride) {
        std::uint32_t differs = 0;
        for (std::size_t l = 0; l < in.width; ++l) differs |= bits(cur[l]) ^ bits(prev[l]);
        if (differs != 0) return r;
    }
    return end;
}

// One input as the voices read it: voice k reads lane min(k, lanes - 1) of each row, and an
// input no lane feeds reads +0. Read straight from the rows, without a lane view per voice.
struct VoiceLanes {
    const float* samples = nullptr;
    std::size_t stride = 0;

    explicit VoiceLanes(const std::optional<module::io::PortBuf>& port) noexcept {
        if (port && port->stride != 0) {
            samples = port->samples;
            stride = port->stride;
        }
    }
    float at(std::size_t row, std::size_t k) const noexcept {
        return samples == nullptr ? 0.0f : samples[row * stride + std::min(k, stride - 1)];
    }
    // Voice k's values from `row` on, `step` apart (0 for an unfed input, which reads `zero`).
    const float* from(std::size_t row, std::size_t k, const float& zero, std::size_t& step) const noexcept {
        step = stride;
        return samples == nullptr ? &zero : samples + row * stride + std::min(k, stride - 1);
    }
};

// The first row from `from` (below `to`) at which any watched input changes; `to` if none.
// Between two such rows the note logic sees what it saw before.
std::size_t next_change(std::span<const Watched> inputs, std::size_t from, std::size_t to) noexcept {
    for (const Watched& in : inputs) to = first_change(in, from, to);
    return to;
}

}  // namespace

std::optional<std::uint64_t> slot_index(float select) noexcept {
    return sampler::rounded_index(static_cast<double>(select));
}

Roller::Roller() : table(std::make_shared<const SlotTable>()) {}

void Roller::choke_others(std::span<SlotVoice> voices, std::size_t k, ChokeGroupId group) {
    const SlotTable& t = *table;
    const ChokeAction& action = t.action(group);
    for (std::size_t j = 0; j < voices.size(); ++j) {
        SlotVoice& other = voices[j];
        if (j == k || !other.active || other.slot >= t.slots.size() || t.slots[other.slot].choke != group) continue;
        std::visit(
            vantel_core::Overload{// As a gate-mode voice whose gate fell: kept while its envelopes hold it.
                                  [&](const ChokeAction::Release&) { release(other, j, SamplerMode::Gate, 0.0f); },
                                  [&](const ChokeAction::Cut&) { other.choke_cut(); },
                                  [&](const ChokeAction::Fade& f) {
                                      other.choke_fade(sample::slot_table::fade_frames(f.ms, sample_rate));
                                  }},
            action.v);
    }
}

std::optional<std::uint64_t> Roller::process_wide(module::io::WideContext<5, 1>& ctx, std::span<SlotVoice> voices) {
    if (!ctx.outputs[0]) return std::nullopt;
    const std::size_t n = sampler::voices_in_block(voices.size(), ctx.lanes);
    const auto played = voices.first(n);
    const auto& gate = ctx.inputs[0];
    const auto& cv = ctx.inputs[1];
    const auto& select = ctx.inputs[2];
    const auto& retrigger = ctx.inputs[3];
    const auto& offset = ctx.inputs[4];
    const SlotTable& t = *table;
    if (t.slots.empty()) {
        sampler::acknowledge_silent_notes(played, gate, retrigger, ctx.rows, hold_writer);
        count_live<SlotVoice>(voices);
        return 0;
    }
    const SamplerMode mode = state.mode;
    const InterpMode interp = state.interp;
    const SlotChange change = state.slot_change;
    const double engine_rate = static_cast<double>(sample_rate);
    float* out = ctx.outputs[0]->samples;
    const std::size_t stride = ctx.outputs[0]->stride;
    const std::size_t rows = ctx.rows;

    // A voice's lanes the block before left +0 stay so unless it plays; the others are cleared
    // here and the played frames written over them.
    module::io::for_each_written_run(ctx.outputs[0]->held, n, 2, 2 * n, rows,
                                     [&](std::size_t f, std::size_t first, std::size_t end) {
                                         std::fill(out + f * stride + first, out + f * stride + end, 0.0f);
                                     });

    // The note logic runs only on rows where a voice's gate or retrigger changes, or its slot
    // select where a running note may change slots: on a repeated row it would change nothing
    // (the select and the offset are read at a note start only, on a rise). Not so for a voice
    // that continues into another slot while a change queued at a loop end still waits: each row
    // moves it again.
    std::array<Watched, 3> watched{};
    std::size_t watching = 0;
    for (const std::size_t i : {0u, 3u, 2u}) {
        if (i == 2 && change == SlotChange::NextNote) continue;
        const auto& in = ctx.inputs[i];
        if (!in || in->stride == 0) continue;
        // Voice k reads lane min(k, stride - 1); the lanes past the live ones hold +0 in every row,
        // so where the voices read every live lane, whole rows may be compared when that is not
        // much more than the live lanes.
        const std::size_t read = std::min(in->stride, n);
        const std::size_t live = std::min(in->stride, ctx.input_live[i]);
        if (live == 0) continue;
        const bool whole = live <= read && 2 * live >= in->stride;
        watched[watching++] =
            Watched{in->samples, in->stride, whole ? in->stride : std::min(read, live), in->repeats_from};
    }
    const bool every_row = change == SlotChange::Continues &&
                           std::any_of(played.begin(), played.end(), [](const SlotVoice& v) { return v.pending; });
    const std::span<const Watched> inputs(watched.data(), watching);

    module::io::VoiceMask played_any = 0;
    const VoiceLanes gate_in(gate);
    const VoiceLanes retrigger_in(retrigger);
    const VoiceLanes select_in(select);
    const VoiceLanes offset_in(offset);
    const VoiceLanes pitch_in(cv);
    const auto selected = [&](std::size_t f, std::size_t k) {
        return select ? slot_index(select_in.at(f, k)) : std::optional<std::uint64_t>(0);
    };
    const std::size_t pitch_repeats = cv ? cv->repeats_from : module::io::NO_REPEATS;
    std::array<double, 64> rates;
    for (std::size_t f = 0; f < rows;) {
        const std::size_t next = every_row ? f + 1 : next_change(inputs, f + 1, rows);
        // Every note logic before any rendering, so a choke is heard in its frame. A voice left
        // silent by its own note logic stays so to the next change: another voice's start only
        // chokes it.
        module::io::VoiceMask may_sound = 0;
        for (std::size_t k = 0; k < n; ++k) {
            SlotVoice& v = played[k];
            const float g = gate_in.at(f, k);
            const float r = retrigger_in.at(f, k);
            if (sampler::note_starts(v, g, r)) {
                count_note(k);
                const std::optional<std::uint64_t> i = selected(f, k);
                const Slot* slot =
                    i ? t.playable(static_cast<std::size_t>(std::min<std::uint64_t>(*i, SIZE_MAX))) : nullptr;
                if (slot != nullptr) {
                    if (slot->choke) choke_others(played, k, *slot->choke);
                    const double at = sampler::start_position(offset_in.at(f, k), slot->sample->frames);
                    forget_seen(k);
                    v.start(*i, slot->gains(), at);
                    followed = std::pair<std::uint64_t, std::uint64_t>(k, *i);
                }
            } else if (change != SlotChange::NextNote) {
                const std::optional<std::uint64_t> i = selected(f, k);
                const Slot* slot =
                    i ? t.playable(static_cast<std::size_t>(std::min<std::uint64_t>(*i, SIZE_MAX))) : nullptr;
                if (slot != nullptr && *i != v.next_slot()) v.select(*i, slot->gains(), slot->sample.get(), change);
            }
            release(v, k, mode, g);
            if (v.active) may_sound |= voice_hold::voice_bit(k);
        }
        // Each sounding voice renders the rows up to the next change at once.
        const auto render_voice = [&](std::size_t k) {
            SlotVoice& v = played[k];
            std::size_t at = f;
            while (at < next && v.active && v.slot < t.slots.size() && t.slots[v.slot].playable()) {
                const Slot& slot = t.slots[v.slot];
                const sample::data::SampleData& s = *slot.sample;
                const double scale = static_cast<double>(s.sample_rate) / engine_rate;
                const std::size_t len = std::min(next - at, rates.size());
                constexpr float kZero = 0.0f;
                std::size_t step = 0;
                const float* pitch = pitch_in.from(at, k, kZero, step);
                // A row the pitch's writer says repeats the one before gives the same rate.
                const std::size_t fresh = pitch_repeats <= at ? 1 : std::min(len, pitch_repeats - at);
                for (std::size_t j = 0; j < fresh; ++j)
                    rates[j] = sampler::pitch_ratio(v, static_cast<double>(pitch[j * step])) * scale;
                std::fill(rates.begin() + static_cast<std::ptrdiff_t>(fresh),
                          rates.begin() + static_cast<std::ptrdiff_t>(len), rates[fresh - 1]);
                const std::size_t done =
                    v.render_run(s, rates.data(), len, interp, out + at * stride + 2 * k, stride, !slot.muted);
                if (done != 0 && !slot.muted) played_any |= voice_hold::voice_bit(k);
                at += done;
                if (done == 0) break;
            }
        };
        for (module::io::VoiceMask m = may_sound; m != 0; m &= m - 1)
            render_voice(static_cast<std::size_t>(std::countr_zero(m)));
        for (std::size_t k = 64; k < n; ++k) render_voice(k);
        f = next;
    }
    report_notes();
    if (followed && followed->first < voices.size()) followed->second = voices[followed->first].slot;
    count_live<SlotVoice>(voices);
    ctx.output_sounding[0] = played_any;
    return 2 * n;
}

void Roller::read_block(const ReadingSpan& span, ViewBufferPool<float>&, std::span<const SlotVoice> voices) {
    std::optional<Followed> reading;
    if (followed) {
        const auto [voice, slot] = *followed;
        reading = Followed{slot, std::nullopt};
        const SlotTable& t = *table;
        if (slot < t.slots.size() && t.slots[slot].playable() && voice < voices.size())
            reading->playhead = voices[voice].playhead(t.slots[slot].sample->frames);
    }
    record(span, reading);
}

void Roller::service_view(std::uint64_t, std::uint32_t, ViewSink& sink) {
    readings.send(sink, [](BlockRows<std::optional<Followed>>&& rows) {
        return ViewPayload{ViewPayload::Display{DisplayPayload{DisplayPayload::Roller{std::move(rows)}}}};
    });
}

}  // namespace vantel_dsp::modules::roller

template class VANTEL_PACK_OF(vantel_dsp::modules::roller::Roller);
