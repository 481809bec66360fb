#include "vantel_dsp/modules/generator/roller.hpp"

#include <algorithm>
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

// A rise within the first `lanes` lanes of the block's frames, the lanes the played voices read.
bool strikes_in_lanes(const std::optional<module::io::PortBuf>& block, std::size_t frames, std::size_t lanes) noexcept {
    if (!block || block->stride == 0) return false;
    const std::size_t w = block->stride;
    const std::size_t read = std::min(w, lanes);
    const std::size_t n = std::min(frames, block->len / w);
    // A row is looked at whole, without a branch per lane, so that the comparison vectorises.
    for (std::size_t f = 1; f < n; ++f) {
        const float* prev = block->samples + (f - 1) * w;
        const float* cur = prev + w;
        unsigned rises = 0;
        for (std::size_t l = 0; l < read; ++l)
            rises |= static_cast<unsigned>(sampler::high(cur[l])) & static_cast<unsigned>(!sampler::high(prev[l]));
        if (rises != 0) return true;
    }
    return false;
}

}  // namespace

bool strikes_within(const std::optional<module::io::PortBuf>& block, std::size_t frames) noexcept {
    return strikes_in_lanes(block, frames, block ? block->stride : 0);
}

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

    // A stopped roller that sees no strike runs only its sounding voices; the others only follow
    // their levels, which is all processing them would do.
    run_list.clear();
    const bool all =
        // Voice k reads lane min(k, stride - 1): a rise past the played voices' lanes starts none.
        change != SlotChange::NextNote || strikes_in_lanes(gate, ctx.rows, n) ||
        strikes_in_lanes(retrigger, ctx.rows, n);
    const std::size_t last = ctx.rows - 1;
    for (std::size_t k = 0; k < n; ++k) {
        SlotVoice& v = played[k];
        const auto g = sampler::voice_lane(gate, k, 0.0f);
        const auto r = sampler::voice_lane(retrigger, k, 0.0f);
        if (all || v.active || (sampler::high(g.at(0)) && !sampler::high(v.gate)) ||
            (sampler::high(r.at(0)) && !sampler::high(v.retrigger))) {
            run_list.push(k);
        } else {
            v.gate = g.at(last);
            v.retrigger = r.at(last);
        }
    }
    // Silence is written only where a voice may play in this block or the block before left
    // something; a voice that plays nothing stays +0 and is published silent.
    module::io::VoiceMask may_play = 0;
    for (const std::uint16_t k : run_list.voices()) may_play |= voice_hold::voice_bit(k);
    const module::io::VoiceMask clear = may_play | ctx.outputs[0]->held;
    module::io::for_each_written_run(clear, n, 2, 2 * n, ctx.rows,
                                     [&](std::size_t f, std::size_t first, std::size_t end) {
                                         std::fill(out + f * stride + first, out + f * stride + end, 0.0f);
                                     });
    module::io::VoiceMask played_any = 0;

    // Frame by frame, every note logic before any rendering, so a choke is heard in its frame.
    for (std::size_t f = 0; f < ctx.rows; ++f) {
        for (const std::uint16_t k : run_list.voices()) {
            SlotVoice& v = played[k];
            const float g = sampler::voice_lane(gate, k, 0.0f).at(f);
            const float r = sampler::voice_lane(retrigger, k, 0.0f).at(f);
            const std::optional<std::uint64_t> i =
                select ? slot_index(sampler::voice_lane(select, k, 0.0f).at(f)) : std::optional<std::uint64_t>(0);
            const Slot* slot =
                i ? t.playable(static_cast<std::size_t>(std::min<std::uint64_t>(*i, SIZE_MAX))) : nullptr;
            if (sampler::note_starts(v, g, r)) {
                count_note(k);
                if (slot != nullptr) {
                    if (slot->choke) choke_others(played, k, *slot->choke);
                    const double at =
                        sampler::start_position(sampler::voice_lane(offset, k, 0.0f).at(f), slot->sample->frames);
                    forget_seen(k);
                    v.start(*i, slot->gains(), at);
                    followed = std::pair<std::uint64_t, std::uint64_t>(k, *i);
                }
            } else if (change != SlotChange::NextNote && slot != nullptr && *i != v.next_slot()) {
                v.select(*i, slot->gains(), slot->sample.get(), change);
            }
            release(v, k, mode, g);
        }
        for (const std::uint16_t k : run_list.voices()) {
            SlotVoice& v = played[k];
            if (v.slot >= t.slots.size() || !t.slots[v.slot].playable()) continue;
            const Slot& slot = t.slots[v.slot];
            const sample::data::SampleData& s = *slot.sample;
            const double pitch = static_cast<double>(sampler::voice_lane(cv, k, 0.0f).at(f));
            const double rate = sampler::pitch_ratio(v, pitch) * (static_cast<double>(s.sample_rate) / engine_rate);
            const auto frame = v.render(s, rate, interp);
            if (!frame || slot.muted) continue;
            float* row = out + f * stride + 2 * k;
            row[0] = frame->first;
            row[1] = frame->second;
            played_any |= voice_hold::voice_bit(k);
        }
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
