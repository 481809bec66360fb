#include "vantel_dsp/modules/generator/roller.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <type_traits>
#include <variant>

#include "vantel_core/overload.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/module/quiet_lanes.hpp"
#include "vantel_dsp/modules/generator/voice_rows.hpp"
#include "vantel_dsp/sample/slot_run.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp::modules::sampler {

AvxChoice g_scan_avx;

bool take_avx_scans(bool wanted) noexcept { return g_scan_avx.take(wanted); }

}  // namespace vantel_dsp::modules::sampler

namespace vantel_dsp::modules::roller {

using sample::slot_table::ChokeAction;
using sample::slot_table::ChokeGroupId;
using sample::slot_table::Slot;
using sample::slot_table::SlotTable;
using sampler::VoiceLanes;
using sampler::Watched;

std::optional<std::uint64_t> slot_index(float select) noexcept {
    return sampler::rounded_index(static_cast<double>(select));
}

Roller::Roller() : table(std::make_shared<const SlotTable>()) {}

namespace {

// `next_awake` for the voices from 128 up, which few Rollers have. Called, not inlined: inline, its
// set-up was worked out at the start of every block.
[[gnu::noinline]] std::size_t awake_past_64(std::span<const SlotVoice> voices, std::size_t k, std::size_t n,
                                            const VoiceLanes::Row& gate, const VoiceLanes::Row& retrigger) noexcept {
    return sampler::next_awake(voices, k, n, gate, retrigger);
}

// Of the voices from 64 to 127 below `n`, those whose lane of `port` its writer's masks call +0 in
// every row (`quiet_lanes`' further word). Mostly a lane a voice, each voice reading its own: the
// mask's complement, without the call that works out both words.
[[gnu::always_inline]] inline module::io::VoiceMask quiet_high(const std::optional<module::io::PortBuf>& port,
                                                               const stream::StreamShape& shape,
                                                               std::size_t n) noexcept {
    const std::uint64_t per = shape.lanes_per_voice();
    if (port && port->stride >= n && per == 1) return ~port->sounding_high & module::io::voices_below_high(n);
    return module::io::quiet_lanes(port, per, n)[1];
}

}  // namespace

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
    const SlotChange change = state.slot_change;
    if (voices.data() != settled_of || change != settled_change) {
        unsettle();
        settled_of = voices.data();
        settled_change = change;
    }
    if (t.slots.empty()) {
        unsettle();
        sampler::acknowledge_silent_notes(played, gate, retrigger, ctx.rows, hold_writer);
        count_live<SlotVoice>(voices);
        return 0;
    }
    // The table stands through the block: its slots are taken once, where a voice's run would
    // reload them through the table after each write to its voice.
    const std::span<const Slot> slots(t.slots);
    const double engine_rate = static_cast<double>(sample_rate);
    if (&t != kept_of || std::bit_cast<std::uint32_t>(sample_rate) != kept_rate) [[unlikely]] {
        kept_slots.fill(KeptSlot{});
        kept_of = &t;
        kept_rate = std::bit_cast<std::uint32_t>(sample_rate);
    }
    // What the voices from 128 up read of their slots, kept for the block: an entry depends on its
    // slot alone, so they share one.
    KeptSlot kept_past;
    const auto keep = [&](std::uint64_t slot) {
        KeptSlot e;
        e.slot = slot;
        if (slot < slots.size() && slots[slot].playable()) {
            const Slot& at = slots[slot];
            const sample::data::SampleData& s = *at.sample;
            const sample::slot_table::LinearBounds bounds = sample::slot_table::linear_bounds(s);
            e.sample = &s;
            e.scale = static_cast<double>(s.sample_rate) / engine_rate;
            e.held = bounds.held;
            e.free = bounds.free;
            e.write = !at.muted;
        }
        return e;
    };
    const SamplerMode mode = state.mode;
    const InterpMode interp = state.interp;
    float* out = ctx.outputs[0]->samples;
    const std::size_t stride = ctx.outputs[0]->stride;
    const std::size_t rows = ctx.rows;

    // The engine leaves the output uncleared before the block (`writes_whole_blocks`): the lanes the
    // block before may have left anything in are cleared wherever no frame is written over them.
    sampler::HeldLanes held(*ctx.outputs[0], n, rows);

    // The note logic runs only on rows where a voice's gate or retrigger changes, or its slot
    // select where a running note may change slots: on a repeated row it would change nothing
    // (the select and the offset are read at a note start only, on a rise). Not so for a voice
    // that continues into another slot while a change queued at a loop end still waits: each row
    // moves it again.
    // Only the first `count` are read: left unfilled, not cleared on every block.
    std::array<Watched, 3> watching;
    std::size_t count = 0;
    // Each filled in place, without an optional to build and copy from. An input whose writer says
    // every row from row 1 on repeats the one before changes on no row the walk asks about (it asks
    // from row 1): most blocks' inputs, left out of the scans. Inline: called, each block paid the
    // calls.
    const auto watch = [&](std::size_t i) __attribute__((always_inline)) {
        const auto& in = ctx.inputs[i];
        if (in && in->repeats_from > 1 &&
            sampler::watch(watching[count], in->samples, in->stride, in->repeats_from, ctx.input_live[i], n))
            ++count;
    };
    watch(0);
    watch(3);
    if (change != SlotChange::NextNote) watch(2);
    const bool every_row = change == SlotChange::Continues &&
                           std::any_of(played.begin(), played.end(), [](const SlotVoice& v) { return v.pending; });
    const std::span<const Watched> inputs(watching.data(), count);

    module::io::VoiceMask played_any = 0;
    // The same of voices 64 to 127.
    module::io::VoiceMask played_high = 0;
    const VoiceLanes gate_in(gate);
    const VoiceLanes retrigger_in(retrigger);
    const sampler::PitchLanes pitch_in(cv);
    // The select and the offset are read at a note start, and the select where a running note may
    // change slots: their readers are made there, not on every block.
    const auto selected = [&](std::size_t f, std::size_t k) {
        return select ? slot_index(VoiceLanes(select).at(f, k)) : std::optional<std::uint64_t>(0);
    };
    // The voices below 64 the last row's note logic left sounding, and those from 64 to 127.
    module::io::VoiceMask left_sounding = 0;
    module::io::VoiceMask left_sounding_high = 0;
    // A silent voice whose gate and retrigger read what its note logic saw last starts nothing and
    // has nothing to release; only a change queued at a loop end starts one from its select, so
    // there the select it saw last must read again too. The rows are laid out once for each rule:
    // the rule's test kept out of the row loop measured cheaper than one loop asking which.
    // The voices below 64 that may wake are among these.
    const module::io::VoiceMask below = module::io::voices_below(std::min<std::size_t>(n, 64));
    const sampler::ReadingAs reading_as(gate_in.row(0), retrigger_in.row(0), n);
    // The voices from 64 to 127 no row of the block can wake: silent, their gate and retrigger
    // lanes +0 in every row by their writers' masks, and their records having seen +0 in both last.
    // Only a voice's own note logic starts it, so they stay as they are through the block, and
    // the rows are not read for them. A voice whose gate was up the row before is not among them:
    // its fall is a change. (Below 64 the settled voices' scan, four a step, costs less than
    // finding them so would.)
    module::io::VoiceMask sleepers_high = 0;
    if (n > 64 && change != SlotChange::AtLoopEnd) {
        const auto zero = [](float x) { return std::bit_cast<std::uint32_t>(x) == 0; };
        for (module::io::VoiceMask m =
                 quiet_high(gate, ctx.input_shapes[0], n) & quiet_high(retrigger, ctx.input_shapes[3], n);
             m != 0; m &= m - 1) {
            const auto j = static_cast<std::size_t>(std::countr_zero(m));
            const SlotVoice& v = played[64 + j];
            if (!v.active && zero(v.gate) && zero(v.retrigger)) sleepers_high |= voice_hold::voice_bit(j);
        }
    }
    // The voices from 64 to 127 whose note logic may run.
    const module::io::VoiceMask waking_high =
        module::io::voices_below_high(std::min<std::size_t>(n, 128)) & ~sleepers_high;
    const auto play_rows = [&]<bool loop_end>(std::bool_constant<loop_end>) __attribute__((always_inline)) {
        for (std::size_t f = 0; f < rows;) {
            const std::size_t next = every_row ? f + 1 : sampler::next_change(inputs, f + 1, rows);
            // Every note logic before any rendering, so a choke is heard in its frame. A voice left
            // silent by its own note logic stays so to the next change: another voice's start only
            // chokes it.
            module::io::VoiceMask may_sound = 0;
            // The same of voices 64 to 127, found after their note logic.
            module::io::VoiceMask may_sound_high = 0;
            // The note logic of voice k, which reads `g` and `r`; inlined at each call (a call cost more).
            const auto note_logic = [&](std::size_t k, SlotVoice & v, float g, float r) __attribute__((always_inline)) {
                if (sampler::note_starts(v, g, r)) {
                    count_note(k);
                    const std::optional<std::uint64_t> i = selected(f, k);
                    const Slot* slot =
                        i ? t.playable(static_cast<std::size_t>(std::min<std::uint64_t>(*i, SIZE_MAX))) : nullptr;
                    if (slot != nullptr) {
                        if (slot->choke) choke_others(played, k, *slot->choke);
                        const double at = sampler::start_position(VoiceLanes(offset).at(f, k), slot->sample->frames);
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
            };
            const VoiceLanes::Row gate_row = gate_in.row(f);
            const VoiceLanes::Row retrigger_row = retrigger_in.row(f);
            // What voice k's note logic saw, kept where it left the voice silent.
            const auto settle = [&](std::size_t k, const SlotVoice& v) {
                gate_seen[k] = v.gate;
                retrigger_seen[k] = v.retrigger;
                const module::io::VoiceMask bit = voice_hold::voice_bit(k);
                settled = v.active ? settled & ~bit : settled | bit;
            };
            // The voices that may wake: all but the settled ones whose lanes read what they read
            // last. A note logic only chokes sounding voices, so those passed over stay asleep
            // through the row.
            const module::io::VoiceMask still =
                settled & reading_as(gate_row, retrigger_row, gate_seen.data(), retrigger_seen.data(), f == 0);
            if constexpr (!loop_end) {
                for (module::io::VoiceMask look = below & ~still; look != 0; look &= look - 1) {
                    const auto k = static_cast<std::size_t>(std::countr_zero(look));
                    SlotVoice& v = played[k];
                    const float g = gate_row[k];
                    const float r = retrigger_row[k];
                    if (v.active || !sampler::reads_as_before(v, g, r)) note_logic(k, v, g, r);
                    settle(k, v);
                }
                // Few Rollers have voices past 64: one test a row for the others.
                if (n > 64) [[unlikely]] {
                    // Laid out here, not once for the block: the blocks of at most 64 voices paid for it.
                    const module::io::VoiceMask still_high =
                        waking_high == 0
                            ? 0
                            : settled_high & sampler::reading_as(gate_row, retrigger_row, gate_seen.data() + 64,
                                                                 retrigger_seen.data() + 64, n, 64, f == 0);
                    for (module::io::VoiceMask look = waking_high & ~still_high; look != 0; look &= look - 1) {
                        const auto j = static_cast<std::size_t>(std::countr_zero(look));
                        const std::size_t k = 64 + j;
                        SlotVoice& v = played[k];
                        const float g = gate_row[k];
                        const float r = retrigger_row[k];
                        if (v.active || !sampler::reads_as_before(v, g, r)) note_logic(k, v, g, r);
                        gate_seen[k] = v.gate;
                        retrigger_seen[k] = v.retrigger;
                        const module::io::VoiceMask bit = voice_hold::voice_bit(j);
                        if (v.active) {
                            may_sound_high |= bit;
                            settled_high &= ~bit;
                        } else {
                            settled_high |= bit;
                        }
                    }
                    for (std::size_t k = 128; k < n; ++k) {
                        k = awake_past_64(played, k, n, gate_row, retrigger_row);
                        if (k == n) break;
                        note_logic(k, played[k], gate_row[k], retrigger_row[k]);
                    }
                }
            } else {
                // Each voice not passed over runs its note logic: a silent one may start from its select
                // alone. Run again on the same gate, retrigger and select, a note logic that left its
                // voice silent finds the slot named its own or queued already, unplayable or not
                // looping, and changes nothing.
                const VoiceLanes::Row select_row = VoiceLanes(select).row(f);
                const module::io::VoiceMask asleep = still & sampler::row_reads_as(select_row, select_seen.data(), n);
                for (module::io::VoiceMask look = below & ~asleep; look != 0; look &= look - 1) {
                    const auto k = static_cast<std::size_t>(std::countr_zero(look));
                    SlotVoice& v = played[k];
                    note_logic(k, v, gate_row[k], retrigger_row[k]);
                    select_seen[k] = select_row[k];
                    settle(k, v);
                }
                for (std::size_t k = 64; k < n; ++k) {
                    note_logic(k, played[k], gate_row[k], retrigger_row[k]);
                    if (played[k].active) may_sound_high |= voice_hold::voice_bit(k - 64);
                }
            }
            // Each sounding voice renders the rows up to the next change at once. Inline at both
            // calls: called, each voice's run paid the call, its saved registers and the reloads of
            // all it reaches through the block's references (some 40 instructions a run).
            // Answers whether it wrote a frame. `kept` is what it keeps of its slot: each loop names
            // its own, without a test of which a voice's number falls to.
            const auto render_voice = [&](std::size_t k, KeptSlot & kept) __attribute__((always_inline)) {
                return sampler::render_rows(played[k], k, f, next, pitch_in, engine_rate, interp, out, stride, held,
                                            [&](const SlotVoice& v) -> const KeptSlot& {
                                                if (kept.slot != v.slot) [[unlikely]]
                                                    kept = keep(v.slot);
                                                return kept;
                                            });
            };
            // A voice's bit is its mask's lowest, taken from the mask.
            for (module::io::VoiceMask m = may_sound; m != 0; m &= m - 1) {
                const auto k = static_cast<std::size_t>(std::countr_zero(m));
                if (render_voice(k, kept_slots[k])) played_any |= m & (~m + 1);
            }
            left_sounding = may_sound;
            // Only a note logic starts a voice, and every sounding voice's runs: a voice from 64 to 127
            // its note logic left silent, or passed over as silent, renders nothing.
            if (n > 64) [[unlikely]] {
                left_sounding_high = may_sound_high;
                for (module::io::VoiceMask m = may_sound_high; m != 0; m &= m - 1) {
                    const std::size_t k = 64 + static_cast<std::size_t>(std::countr_zero(m));
                    if (render_voice(k, kept_slots[k])) played_high |= m & (~m + 1);
                }
                // No mask names the voices from 128 up.
                for (std::size_t k = 128; k < n; ++k) (void)render_voice(k, kept_past);
            }
            f = next;
        }
    };
    if (change == SlotChange::AtLoopEnd)
        play_rows(std::true_type{});
    else
        play_rows(std::false_type{});
    held.finish();
    report_notes();
    if (followed && followed->first < voices.size()) followed->second = voices[followed->first].slot;
    if (rows > 0 && live <= n) {
        // A voice starts only in its note logic and rendering only stops one, so the voices active
        // now are among those the last row's note logic left sounding, and those past 128 that no
        // mask names.
        live = 0;
        const auto last_active = [&](module::io::VoiceMask m, std::size_t first) {
            for (; m != 0 && live == 0;) {
                const auto j = static_cast<std::size_t>(63 - std::countl_zero(m));
                if (played[first + j].active) live = first + j + 1;
                m &= ~voice_hold::voice_bit(j);
            }
        };
        if (n > 64) [[unlikely]] {
            for (std::size_t k = n; k > stream::MASKED_VOICES && live == 0; --k)
                if (played[k - 1].active) live = k;
            last_active(left_sounding_high, 64);
        }
        last_active(left_sounding, 0);
        // Every voice from `n` up is silent: `live` counted none there.
        possibly_active = left_sounding;
    } else {
        count_live_after<SlotVoice>(voices, n);
        if (rows > 0) possibly_active = left_sounding | ~module::io::voices_below(std::min<std::size_t>(n, 64));
    }
    ctx.output_sounding[0] = played_any;
    // A voice from 64 up that wrote no frame is +0: `held` cleared its lanes before the rows.
    ctx.output_sounding_high = played_high;
    return 2 * n;
}

namespace {

// The voices below `n` whose select lane of `row` reads the select kept for them. Called, not
// inlined: the sleeping block's scan measured cheaper so.
[[gnu::noinline]] module::io::VoiceMask selects_read_as(const VoiceLanes::Row& row, const float* seen,
                                                        std::size_t n) noexcept {
    return sampler::row_reads_as(row, seen, n);
}

}  // namespace

// Asks what the block loops and `process_wide` ask of such a block, in the same terms and the same
// order: each input's first cord as the loops look it up, the voices and lanes they count, the
// output's socket as they take it, and the note logic's scan of the rows.
bool Roller::publish_sleeping_block(const module::cordman::Cordman<5, 1>& cords, buffer::BufferPool& pool,
                                    std::size_t rows, const stream::StreamShape& shape, std::span<SlotVoice> voices) {
    const std::size_t capacity = voices.size();
    if (rows == 0 || !cords.output_sockets[0] || voices.data() != settled_of || state.slot_change != settled_change ||
        table->slots.empty())
        return false;
    // The inputs the note logic watches (gate, select, retrigger), as the loops would give them to
    // `process_wide`: those `taken` names were published live, and only their fields are read. The
    // pitch and the offset count only for the voices.
    std::array<const float*, 5> samples;
    std::array<std::size_t, 5> lanes_of, live_of;
    // The writers' repeat records as the sockets hold them.
    std::array<std::uint16_t, 5> repeats_of;
    unsigned taken = 0;
    std::uint64_t fed_voices = 0;
    // One input, its number a constant: the five taken one after another need no loop counter and
    // no test of which fields each keeps.
    const auto take = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) __attribute__((always_inline)) {
        const auto& list = cords.inputs[I];
        if (list.size() == 0) return;
        const auto p = pool.read_published(list[0].socket);
        if (p.live == 0) {
            // Read as the loops read an unpublished input's shape: its socket must be active.
            (void)pool.read_shape(list[0].socket);
            return;
        }
        // A voice has a lane at least: live lanes that do not pass the voices counted so far add none.
        // The shape is asked again only then, so that the inputs that add none carry none.
        if (p.live > fed_voices)
            fed_voices = std::max(fed_voices, module::detail::live_voices(p.live, pool.read_shape(list[0].socket)));
        if constexpr (I != 1 && I != 4) {
            samples[I] = p.samples;
            lanes_of[I] = p.lanes;
            live_of[I] = p.live;
            repeats_of[I] = p.repeats_from;
            taken |= 1u << I;
        }
    };
    take(std::integral_constant<std::size_t, 0>{});
    take(std::integral_constant<std::size_t, 1>{});
    take(std::integral_constant<std::size_t, 2>{});
    take(std::integral_constant<std::size_t, 3>{});
    take(std::integral_constant<std::size_t, 4>{});
    // No voice: the loops publish the output empty.
    if (fed_voices == 0) return false;
    const std::uint64_t lanes =
        std::max<std::uint64_t>(std::min<std::uint64_t>(fed_voices * shape.lanes_per_voice(), capacity), 1);
    const std::size_t n = sampler::voices_in_block(voices.size(), static_cast<std::size_t>(lanes));
    // Past 64 only the voices up to 128 have settled records, and those only outside `AtLoopEnd`.
    if (n > 64 && (n > stream::MASKED_VOICES || state.slot_change == SlotChange::AtLoopEnd)) return false;
    // Whether a watched input changes on a row after row 0, as the note logic's scan finds it; one
    // whose writer says every row from row 1 on repeats changes on none (mostly all of them).
    const auto moves = [&](std::size_t i) __attribute__((always_inline)) {
        if ((taken >> i & 1) == 0 || repeats_of[i] <= 1) return false;
        Watched w;
        return sampler::watch(w, samples[i], lanes_of[i], module::detail::read_repeats(repeats_of[i]), live_of[i], n) &&
               sampler::first_change(w, 1, rows) != rows;
    };
    if (moves(0) || moves(3) || (state.slot_change != SlotChange::NextNote && moves(2))) return false;
    // With no row changing, every row reads as row 0 does, so a voice asleep there sleeps through.
    const auto row_0 = [&](std::size_t i) {
        return (taken >> i & 1) != 0 ? VoiceLanes(samples[i], lanes_of[i]).row(0) : VoiceLanes(nullptr, 0).row(0);
    };
    const module::io::VoiceMask played = module::io::voices_below(n);
    if ((settled & played) != played ||
        !sampler::all_read_as_kept(row_0(0), row_0(3), gate_seen.data(), retrigger_seen.data(), n))
        return false;
    // The voices from 64 up as the rows' scan passes over them, by `settled_high`.
    if (n > 64) [[unlikely]] {
        const module::io::VoiceMask played_high = module::io::voices_below_high(n);
        if ((settled_high & played_high) != played_high ||
            !sampler::all_read_as_kept(row_0(0), row_0(3), gate_seen.data() + 64, retrigger_seen.data() + 64, n, 64))
            return false;
    }
    if (state.slot_change == SlotChange::AtLoopEnd &&
        (selects_read_as(row_0(2), select_seen.data(), n) & played) != played)
        return false;
    const auto block = pool.write_block<false>(*cords.output_sockets[0], capacity);
    // Left to the loops, which check it.
    if (rows * capacity > block.len) return false;
    const module::io::PortBufMut out{
        block.samples,  rows * capacity, capacity, block.held, module::detail::read_repeats(block.kept_repeats_from),
        block.held_high};
    sampler::HeldLanes held(out, n, rows);
    held.finish();
    report_notes();
    if (followed && followed->first < voices.size()) followed->second = voices[followed->first].slot;
    // As the loops publish `process_wide`'s count: no voice sounds, no row is known to repeat.
    // Where the memory held +0 in every voice already, no row was written.
    if (module::io::all_quiet(block.held, n, block.held_high)) {
        pool.publish_written<true>(block.target, module::detail::published(2 * n), capacity, 0,
                                   module::detail::stored_repeats(module::io::NO_REPEATS), 0);
        slept_unwritten = true;
    } else {
        pool.publish_written(block.target, module::detail::published(2 * n), capacity, 0,
                             module::detail::stored_repeats(module::io::NO_REPEATS), 0);
    }
    return true;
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
