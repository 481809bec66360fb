// The tracker's replay: clock edges, song flow, the row work of each lane, and the block loop
// that turns lane states and voice slots into the eight outputs of every voice.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/formats/s3m_parser.hpp"
#include "vantel_dsp/module/column_fill.hpp"
#include "vantel_dsp/module/pack_dsp.hpp"
#include "vantel_dsp/modules/data/tracker_sequencer.hpp"

namespace vantel_dsp::modules::tracker_sequencer {

namespace {

constexpr bool real_note(std::uint8_t n) noexcept { return n >= 1 && n <= 119; }

bool is_tone_porta(EffectCode c) noexcept { return c == EffectCode::TonePorta || c == EffectCode::TonePortaVolSlide; }

// A jump input as an index: absent, negative or NaN is 0, too large the largest.
std::uint64_t to_index(const std::optional<float>& x) noexcept {
    if (!x || !(*x >= 0.0f)) return 0;
    if (*x >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(*x);
}

// The inputs a row without an edge is looked at for: the line, the tick, the reset and the jump
// trigger for their edges, and the transpose. The jump's targets are read only on its edge.
constexpr std::array<std::size_t, 5> kRowInputs{0, 1, 2, 4, 7};

// Calls `f` with each row input's index as a constant, in order: through a loop over them, every
// input's port and edge was reached by an index taken at run time.
template <class F>
[[gnu::always_inline]] inline void each_row_input(F&& f) {
    [&]<std::size_t... k>(std::index_sequence<k...>) __attribute__((always_inline)) {
        (f(std::integral_constant<std::size_t, kRowInputs[k]>{}), ...);
    }
    (std::make_index_sequence<kRowInputs.size()>{});
}

// Calls `f` with each index below `N` as a constant, in order, while it answers true; answers
// whether it did so to the end. For the outputs: through a loop over them, every output's socket
// and table entries were reached by an index taken at run time.
template <std::size_t N, class F>
[[gnu::always_inline]] inline bool each_index(F&& f) {
    return [&]<std::size_t... k>(std::index_sequence<k...>) __attribute__((always_inline)) {
        return (f(std::integral_constant<std::size_t, k>{}) && ...);
    }
    (std::make_index_sequence<N>{});
}

std::uint32_t add_one(std::uint32_t x) noexcept { return x == std::numeric_limits<std::uint32_t>::max() ? x : x + 1; }

const NoteEvent kEmptyCell{};

}  // namespace

bool TrackerSequencer::Edge::rises(const std::optional<float>& x) noexcept {
    if (!x) return false;
    const bool up = *x > 0.5f && 0.5f > previous;
    previous = *x;
    return up;
}

float TrackerSequencer::pitch_of(std::uint8_t note) const noexcept {
    if (song->format == TrackerFormat::S3M)
        return static_cast<float>(note / 12) - 4.0f + formats::s3m_parser::S3M_SEMITONE_CV[note % 12];
    return (static_cast<float>(note) - 69.0f) / 12.0f;
}

std::optional<std::size_t> TrackerSequencer::next_playable(std::size_t from) const noexcept {
    return song->playing_position_from(from);
}

bool TrackerSequencer::tremor_mutes(const LaneState& l) const noexcept { return tremor_silenced(l, l.effect); }

float TrackerSequencer::lane_volume(const LaneState& l) const noexcept {
    if (l.silent_until_note || tremor_mutes(l)) return 0.0f;
    return std::clamp(l.volume + l.tremolo_offset, 0.0f, 1.0f) * l.channel_volume;
}

EffectContext TrackerSequencer::effect_context() const noexcept {
    // The pan scan's three readings are the SetPan scales 0 (full byte), 1 (half) and 2 (none).
    return EffectContext{song->format, slide_table, static_cast<std::uint8_t>(song->pan_param)};
}

void TrackerSequencer::act_on(std::size_t lane, LaneRequests requests) {
    LaneState& l = lanes[lane];
    if (requests.gate_off) l.gate = false;
    if (requests.retrigger) {
        retire_voice(lane, true);
        trigger_voice(lane, l.note, l.instrument);
        lanes[lane].retrigger = true;
    }
}

bool TrackerSequencer::lane_muted(std::size_t lane, song_data::LaneMask solo) const noexcept {
    return solo != 0 && !(lane < 64 && ((solo >> lane) & 1u) != 0);
}

// ---- clocking ----

bool TrackerSequencer::advance_one_sample(const module::processor::Inputs<8>& in) {
    const bool line = ln.rises(in[0]);
    const bool tick = tk.rises(in[1]);
    std::uint32_t count = 0;
    if (tick) {
        count = add_one(spacing);
    } else {
        spacing = add_one(spacing);
        if (line) count = spacing;
    }
    if (line || tick) {
        if (count > 1) tick_length = count;
        spacing = 0;
    }
    const bool rewind = reset_in.rises(in[2]);
    song_mode = in[7].has_value();
    const bool jumped = song_mode && jt.rises(in[7]);
    if (rewind) reset();
    if (jumped) jump(in[5], in[6]);
    if (line) {
        tick_counter = 0;
        for (std::size_t l = 0; l < lanes.size(); ++l) play_line(l);
    } else if (tick) {
        ++tick_counter;
        for (std::size_t l = 0; l < lanes.size(); ++l) play_tick(l);
    }
    return line || tick || rewind || jumped;
}

void TrackerSequencer::reset() {
    lanes_moved();
    tick_counter = 0;
    const std::size_t start = next_playable(0).value_or(0);
    for (LaneState& l : lanes) {
        l.position = start;
        l.row = 0;
        l.gate = false;
        l.has_voice = false;
        reset_levels(l);
    }
    for (VoiceSlot& s : pool.slots) {
        s.owner = 0;
        s.state = SlotState::Free;
        s.note = 0;
        s.instrument = 0;
    }
}

void TrackerSequencer::jump(const std::optional<float>& target_position, const std::optional<float>& target_row) {
    const std::size_t length = song->sequence.size();
    std::uint64_t position = 0;
    if (length != 0) {
        const std::uint64_t wanted = to_index(target_position);
        position = next_playable(static_cast<std::size_t>(wanted % length)).value_or(wanted % length);
    }
    const std::uint64_t row = to_index(target_row);
    for (LaneState& l : lanes) {
        l.position = position;
        l.row = row;
    }
}

// ---- rows ----

void TrackerSequencer::play_line(std::size_t lane) {
    LaneState& l = lanes[lane];
    l.retrigger = false;
    const auto& sequence = song->sequence;
    const std::size_t length = sequence.size();
    const auto moved_on = [&] {
        l.position = next_playable(l.position + 1).value_or((l.position + 1) % length);
        l.row = 0;
        l.loop_start_row = 0;
        l.loop_counter = 0;
    };
    if (l.position < length && sequence[l.position].ref && sequence[l.position].ref->index < song->patterns.size()) {
        const auto& ref = *sequence[l.position].ref;
        const Pattern& pattern = song->patterns[ref.index];
        if (l.row >= pattern.num_rows) {
            moved_on();
        } else {
            const std::size_t column = static_cast<std::size_t>(song->lanes[lane].lane_column);
            NoteEvent cell = kEmptyCell;
            if (column < pattern.num_channels) {
                const std::size_t at = static_cast<std::size_t>(l.row) * pattern.num_channels + column;
                if (at < pattern.cells.size()) cell = pattern.cells[at];
            }
            if (ref.muted && real_note(cell.note)) {
                cell.note = 0;
                cell.instrument = 0;
            }
            if (!song_mode) {
                l.jump_pending = false;
                l.break_pending = false;
                l.loop_jumped = false;
            }
            process_note_event(lane, cell);
            l.last_row = l.row;
            l.last_position = l.position;
            l.played = true;
            l.played_sample = block_sample;
            advance_row(lane, cell);
        }
    }
    step_auto_vibrato(lane);
}

void TrackerSequencer::advance_row(std::size_t lane, const NoteEvent& cell) {
    LaneState& l = lanes[lane];
    const std::size_t length = song->sequence.size();
    const std::uint64_t rows = song->patterns[song->sequence[l.position].ref->index].num_rows;
    const auto next_row = [&] {
        ++l.row;
        if (l.row >= rows) {
            l.position = next_playable(l.position + 1).value_or((l.position + 1) % length);
            l.row = 0;
            l.loop_start_row = 0;
            l.loop_counter = 0;
        }
    };
    if (song_mode) return next_row();
    if (cell.global_cmd == EffectCode::PositionJump) {
        l.jump_pending = true;
        l.jump_position = cell.global_val;
    } else if (cell.global_cmd == EffectCode::PatternBreak) {
        l.break_pending = true;
        l.break_row = (cell.global_val & 0x0Fu) + (cell.global_val >> 4) * 10u;
    }
    if (l.effect == EffectCode::Extended && (l.effect_value >> 4) == 0x6) {
        const std::uint8_t times = l.effect_value & 0x0F;
        if (times == 0) {
            l.loop_start_row = l.row;
        } else if (l.loop_counter != 0) {
            const std::uint8_t was = l.loop_counter--;
            if (was != 1) {
                l.row = l.loop_start_row;
                l.loop_jumped = true;
            }
        } else {
            l.loop_counter = times;
            l.row = l.loop_start_row;
            l.loop_jumped = true;
        }
    }
    if (l.jump_pending || l.break_pending) {
        std::uint64_t target = l.jump_pending ? l.jump_position : l.position + 1;
        if (target >= length) target = 0;
        l.position = next_playable(static_cast<std::size_t>(target)).value_or(target);
        l.row = l.break_pending ? l.break_row : 0;
        return;
    }
    if (!l.loop_jumped) next_row();
}

std::uint8_t TrackerSequencer::retrigger_rule(std::size_t lane, std::uint8_t note,
                                              std::uint8_t instrument) const noexcept {
    const LaneState& l = lanes[lane];
    if (bare_instrument == BareInstrument::Retriggers && note == 0 && instrument != 0 && l.has_voice &&
        l.voice < pool.slots.size() && pool.slots[l.voice].instrument != instrument)
        return l.note;
    return note;
}

void TrackerSequencer::apply_instrument(std::size_t lane, std::uint8_t instrument, std::uint8_t key) {
    LaneState& l = lanes[lane];
    l.volume = instruments.volume(instrument, key);
    if (const auto p = instruments.pan(instrument, key)) l.pan = 2.0f * *p - 1.0f;
    l.instrument = instrument;
}

void TrackerSequencer::bare_instrument_swap(std::size_t lane, std::uint8_t instrument) {
    if ((bare_instrument == BareInstrument::SwapsProTracker || bare_instrument == BareInstrument::SwapsScreamTracker) &&
        owns_voice(lane))
        pool.slots[lanes[lane].voice].instrument = instrument;
}

void TrackerSequencer::cut_or_release(std::size_t lane, std::uint8_t note) {
    LaneState& l = lanes[lane];
    if (note == formats::explode::note_cut) {
        l.gate = false;
        l.volume = 0.0f;
    } else if (note == formats::explode::note_off) {
        l.gate = false;
    }
}

void TrackerSequencer::start_note(std::size_t lane, std::uint8_t note) {
    trigger_voice(lane, note, lanes[lane].instrument);
    LaneState& l = lanes[lane];
    tracker_sequencer::start_note(l, effect_context(), pitch_of(note), instruments.slide_reference(l.instrument, note));
    l.gate = true;
    l.retrigger = true;
    l.note = note;
    l.silent_until_note = false;
}

void TrackerSequencer::cell_levels(std::size_t lane, const NoteEvent& cell) {
    LaneState& l = lanes[lane];
    if (cell.volume <= 64) l.volume = static_cast<float>(cell.volume) / 64.0f;
    l.vol_cmd = cell.vol_cmd;
    l.vol_value = cell.vol_val;
    row_volume_column(lane);
}

void TrackerSequencer::process_note_event(std::size_t lane, const NoteEvent& cell) {
    lanes_moved();
    LaneState& l = lanes[lane];
    if (cell.effect_cmd == EffectCode::Extended && cell.effect_val >= 0xD1 && cell.effect_val <= 0xDF) {
        l.delayed = cell;
        l.delay_tick = cell.effect_val & 0x0F;
        l.vibrato_offset = 0.0f;
        l.tremolo_offset = 0.0f;
        l.effect = EffectCode::Extended;
        l.effect_value = cell.effect_val;
        return;
    }
    const std::uint8_t i = cell.instrument;
    const std::uint8_t n = retrigger_rule(lane, cell.note, i);
    if (real_note(n) && !is_tone_porta(cell.effect_cmd)) retire_voice(lane, false);
    if (i != 0) {
        apply_instrument(lane, i, real_note(n) ? n : l.note);
        l.memory.retrig_count = 0;
        if (!real_note(n)) {
            bare_instrument_swap(lane, i);
            cut_or_release(lane, n);
        }
    }
    if (real_note(n)) {
        if (is_tone_porta(cell.effect_cmd)) {
            l.porta_target = pitch_of(n);
            l.porta_target_set = true;
        } else {
            start_note(lane, n);
        }
    } else if (i == 0) {
        cut_or_release(lane, n);
    }
    begin_row(l);
    cell_levels(lane, cell);
    row_effects(lane, cell);
    LaneState& after = lanes[lane];
    after.effect = cell.effect_cmd;
    after.effect_value = cell.effect_val;
    if (cell.effect_cmd == EffectCode::SampleOffset && i != 0) {
        after.sample_offset = static_cast<float>(after.memory.sample_offset) * 256.0f;
        // Past the end the note is struck but plays nothing: its sample does not start at the
        // last frame and run on in the loop.
        if (real_note(n)) after.silent_until_note = after.sample_offset >= instruments.sample_end(after.instrument, n);
    }
}

void TrackerSequencer::play_delayed(std::size_t lane) {
    LaneState& l = lanes[lane];
    const NoteEvent kept = l.delayed;
    const std::uint8_t i = kept.instrument;
    const std::uint8_t n = retrigger_rule(lane, kept.note, i);
    if (real_note(n)) retire_voice(lane, false);
    if (i != 0) {
        apply_instrument(lane, i, real_note(n) ? n : l.note);
        if (!real_note(n)) {
            bare_instrument_swap(lane, i);
            cut_or_release(lane, n);
        }
    }
    if (real_note(n)) {
        start_note(lane, n);
    } else if (i == 0) {
        cut_or_release(lane, n);
    }
    cell_levels(lane, kept);
    lanes[lane].delay_tick = 0;
}

void TrackerSequencer::step_auto_vibrato(std::size_t lane) {
    LaneState& l = lanes[lane];
    (void)tracker_sequencer::step_auto_vibrato(l, instruments.instrument_vibrato, l.instrument);
}

// Most rows and ticks ask nothing of a lane's voice: the call that acts on a request is left to
// those that make one.
void TrackerSequencer::row_effects(std::size_t lane, const NoteEvent& cell) {
    const LaneRequests requests = effect_row(lanes[lane], effect_context(), cell.effect_cmd, cell.effect_val);
    if (requests != LaneRequests{}) act_on(lane, requests);
}

void TrackerSequencer::row_volume_column(std::size_t lane) {
    LaneState& l = lanes[lane];
    vol_cmd_row(l, effect_context(), l.vol_cmd, l.vol_value);
}

// The tick counter is the effects' tick: 1 at the first tick edge after the row. This and the
// volume column's tick are inlined into `play_tick`, which runs for every lane on every tick;
// an empty volume column (most lanes' on most ticks) does nothing on a tick and is not called.
[[gnu::always_inline]] inline void TrackerSequencer::tick_effects(std::size_t lane) {
    LaneState& l = lanes[lane];
    // A lane without an effect (most lanes on most ticks) only has its envelope position let go,
    // as `effect_tick` lets it go on every tick, and asks nothing.
    if (l.effect == EffectCode::None) {
        l.envelope_position = -1.0f;
        return;
    }
    const LaneRequests requests = effect_tick(l, effect_context(), l.effect, l.effect_value, tick_counter);
    if (requests != LaneRequests{}) act_on(lane, requests);
}

[[gnu::always_inline]] inline void TrackerSequencer::tick_volume_column(std::size_t lane) {
    LaneState& l = lanes[lane];
    if (l.vol_cmd != VolCmd::None) vol_cmd_tick(l, effect_context(), l.vol_cmd, l.vol_value);
}

void TrackerSequencer::play_tick(std::size_t lane) {
    lanes[lane].retrigger = false;
    tick_effects(lane);
    const LaneState& l = lanes[lane];
    if (l.effect == EffectCode::Extended && (l.effect_value >> 4) == 0xD && l.delay_tick != 0 &&
        tick_counter == l.delay_tick)
        play_delayed(lane);
    tick_volume_column(lane);
    step_auto_vibrato(lane);
}

// ---- outputs ----

Values TrackerSequencer::column_outputs(std::size_t lane, float instrument, float transpose,
                                        song_data::LaneMask solo) const {
    const LaneState& l = lanes[lane];
    Values v{};
    v[0] =
        transpose + static_cast<float>(l.finetune) / 96.0f + l.vibrato_offset + l.output_pitch + l.auto_vibrato.output;
    if (!lane_muted(lane, solo)) {
        v[1] = l.gate ? 1.0f : 0.0f;
        v[2] = lane_volume(l);
        v[4] = l.retrigger ? 1.0f : 0.0f;
    }
    v[3] = instrument;
    v[5] = l.sample_offset;
    v[6] = l.envelope_position;
    v[7] = std::clamp(l.pan + l.panbrello_offset, -1.0f, 1.0f);
    return v;
}

// A voice's outputs come from its slot, or for a playing or free voice of a lane's pair from
// that lane's columns. Both voices of a pair read the same lane, so its columns are kept in
// `memo` for the other: they differ from the playing voice's only in the instrument, which is
// set after. Inlined into the block's voice loop, where it runs for every live voice.
[[gnu::always_inline]] inline Values TrackerSequencer::voice_outputs(const VoiceSlot* slot, std::size_t voice,
                                                                     bool by_voice, float transpose,
                                                                     song_data::LaneMask solo, ColumnMemo& memo) const {
    const auto columns = [&](std::size_t lane) -> const Values& {
        if (memo.lane != lane) {
            memo.values = column_outputs(lane, 0.0f, transpose, solo);
            memo.lane = lane;
        }
        return memo.values;
    };
    Values v{};
    const SlotState state = slot ? slot->state : SlotState::Free;
    const float ins = by_voice && slot ? static_cast<float>(slot->instrument) : 0.0f;
    switch (state) {
        case SlotState::Playing:
            if (slot->owner < lanes.size()) {
                v = columns(static_cast<std::size_t>(slot->owner));
                v[3] = ins;
                return v;
            }
            break;
        case SlotState::Released:
        case SlotState::Returned: {
            const bool muted =
                slot->owner < lanes.size() ? lane_muted(static_cast<std::size_t>(slot->owner), solo) : solo != 0;
            v[0] = transpose + slot->frozen_pitch;
            if (state == SlotState::Returned) {
                v[1] = -1.0f;
            } else {
                switch (slot->release) {
                    case ReleaseKind::Held: v[1] = muted ? 0.0f : 1.0f; break;
                    case ReleaseKind::NoteOff: v[1] = 0.0f; break;
                    case ReleaseKind::Fade: v[1] = -0.25f; break;
                    case ReleaseKind::Cut: v[1] = -1.0f; break;
                }
            }
            v[2] = muted ? 0.0f : slot->frozen_volume;
            v[3] = ins;
            v[6] = -1.0f;
            v[7] = slot->frozen_pan;
            return v;
        }
        case SlotState::Free: break;
    }
    if (by_voice && voice < 2 * lanes.size()) {
        v = columns(voice / 2);
        v[1] = v[2] = v[4] = 0.0f;
        return v;
    }
    v[0] = transpose;
    v[6] = -1.0f;
    return v;
}

Values TrackerSequencer::compute_lane_outputs(std::size_t voice, float transpose, song_data::LaneMask solo) const {
    ColumnMemo memo;
    return voice_outputs(voice < pool.slots.size() ? &pool.slots[voice] : nullptr, voice, voice_lanes(), transpose,
                         solo, memo);
}

namespace {

std::uint32_t ramp_samples(double seconds, float dt) noexcept {
    const double r = std::round(seconds / static_cast<double>(dt));
    if (!(r >= 1.0)) return 1;
    return r >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(r);
}

// Inlined into the recomputation's loop over the voices, which calls it twice a voice: most calls
// leave the glide at its first test, and the call itself had cost about as much.
// Answers whether a restart to `target` again (the glide's own held target, restarted at the next
// recomputation) would leave the glide as it is: its target then holds that one's bits and no
// NaN. A jump leaves it landed, and a landed glide holds its target's bits, so only a NaN or the
// other zero's sign (kept by a restart to a target equal as a float) would move it. Answered here,
// where the target's bits are at hand, rather than by loading the glide's again after.
[[gnu::always_inline]] inline bool restart(Glide& g, float target, bool jumps, std::uint32_t held_len,
                                           std::uint32_t rise, std::uint32_t fall) noexcept {
    // A recomputation that leaves the target where it was (each block start) lets the glide run
    // on, so that its length does not depend on where the blocks fall. Equal as floats, neither
    // is a NaN.
    if (!jumps && g.left != 0 && g.target == target)
        return std::bit_cast<std::uint32_t>(g.target) == std::bit_cast<std::uint32_t>(target);
    const bool holds = !std::isnan(target);
    const float from = g.value;
    g.target = target;
    if (jumps || target == from) {
        g.value = target;
        g.left = 0;
        return holds;
    }
    const std::uint32_t m =
        (target != 0.0f && from != 0.0f) ? held_len : (std::fabs(target) > std::fabs(from) ? rise : fall);
    if (m == 0) {
        g.value = target;
        g.left = 0;
        return holds;
    }
    g.step = (target - from) / static_cast<float>(m);
    g.left = m;
    return holds;
}

float advance(Glide& g) noexcept {
    if (g.left != 0) {
        --g.left;
        g.value = g.left == 0 ? g.target : g.value + g.step;
    }
    return g.value;
}

// A moving glide (`left` not 0) moved on `rows` rows, as `advance` row by row moves it, each
// row's value stored down `lane` (rows `s` apart) where there is one. The glide is read into
// locals first: the lane's stores could be its own fields for all the compiler knows, which
// would reload them on every row.
void glide_down(Glide& g, float* lane, std::size_t s, std::size_t rows) noexcept {
    const std::size_t moving = std::min<std::size_t>(g.left, rows);
    const bool lands = moving == g.left;
    const std::size_t steps = lands ? moving - 1 : moving;
    const float step = g.step;
    float value = g.value;
    std::size_t r = 0;
    if (lane == nullptr) {
        for (; r < steps; ++r) value = value + step;
        if (lands) value = g.target;
    } else {
        // Four rows a pass, each sum still taken from the one before: the loop's own count and
        // test were half of each row's instructions.
        for (; r + 4 <= steps; r += 4) {
            const float a = value + step;
            const float b = a + step;
            const float c = b + step;
            value = c + step;
            float* at = lane + r * s;
            at[0] = a;
            at[s] = b;
            at[2 * s] = c;
            at[3 * s] = value;
        }
        for (; r < steps; ++r) {
            value = value + step;
            lane[r * s] = value;
        }
        if (lands) {
            value = g.target;
            for (; r < rows; ++r) lane[r * s] = value;
        }
    }
    g.value = value;
    g.left -= static_cast<std::uint32_t>(moving);
}

// Per glide (V, PN), bit v of word v / 64 for voice v, up to 512 voices.
using LaneWords = std::array<std::array<std::uint64_t, 8>, 2>;

// Every live voice's glides moved on one row; answers the most rows any had left before it.
// `MARKS`: `gliding_lanes` is left naming the voices whose glides still move after it, for the
// quiet rows that follow (`BlockStores::glide_rows`), made while each glide is at hand; without
// `ADVANCE` the glides stay where they are and only the words are made. `moved` (with `MARKS`,
// over at most 512 voices): the voices whose glide this row moved, which alone can leave the
// last row their glides were stored at. `NAMED`: only the voices `gliding_lanes` names may still
// glide (`VoicePool::moving_live` covers `live`), and only those are looked at.
template <bool MARKS = false, bool ADVANCE = true, bool NAMED = false>
std::uint32_t advance_glides(VoicePool& pool, std::uint64_t live, LaneWords* moved = nullptr) noexcept {
    std::uint32_t gliding = 0;
    for (std::size_t w = 0; w * 64 < live; ++w) {
        const std::size_t first = w * 64;
        const std::size_t n = std::min<std::size_t>(live - first, 64);
        std::uint64_t v_moves = 0;
        std::uint64_t pn_moves = 0;
        std::uint64_t v_moved = 0;
        std::uint64_t pn_moved = 0;
        const auto one = [&](std::size_t k) __attribute__((always_inline)) {
            auto& glides = pool.glides[first + k];
            // Most voices have landed both glides: one test passes such a voice, which the steps
            // below leave as it is, where those steps had cost every voice.
            if ((glides[0].left | glides[1].left) == 0) return;
            gliding = std::max({gliding, glides[0].left, glides[1].left});
            if constexpr (MARKS && ADVANCE) {
                v_moved |= std::uint64_t{glides[0].left != 0} << k;
                pn_moved |= std::uint64_t{glides[1].left != 0} << k;
            }
            if constexpr (ADVANCE) {
                (void)advance(glides[0]);
                (void)advance(glides[1]);
            }
            if constexpr (MARKS) {
                v_moves |= std::uint64_t{glides[0].left != 0} << k;
                pn_moves |= std::uint64_t{glides[1].left != 0} << k;
            }
        };
        if constexpr (NAMED) {
            // Every other voice has landed both glides, and would be passed by its test.
            const std::uint64_t named =
                (pool.gliding_lanes[0][w] | pool.gliding_lanes[1][w]) & module::io::voices_below(n);
            for (std::uint64_t left = named; left != 0; left &= left - 1)
                one(static_cast<std::size_t>(std::countr_zero(left)));
        } else {
            std::size_t k = 0;
            // Four voices a test where all four have landed, the usual case: the loop's own steps
            // had cost each voice as much as its test.
            for (; k + 4 <= n; k += 4) {
                const auto* g = &pool.glides[first + k];
                if ((g[0][0].left | g[0][1].left | g[1][0].left | g[1][1].left | g[2][0].left | g[2][1].left |
                     g[3][0].left | g[3][1].left) == 0)
                    continue;
                for (std::size_t j = k; j < k + 4; ++j) one(j);
            }
            for (; k < n; ++k) one(k);
        }
        if constexpr (MARKS) {
            pool.gliding_lanes[0][w] = v_moves;
            pool.gliding_lanes[1][w] = pn_moves;
            if (moved != nullptr) {
                (*moved)[0][w] = v_moved;
                (*moved)[1][w] = pn_moved;
            }
        }
    }
    return gliding;
}

// The rows a glide has left after a stretch of `rows` quiet rows, of the `longest` it had.
std::uint32_t glides_after(std::size_t longest, std::size_t rows) noexcept {
    return longest > rows ? static_cast<std::uint32_t>(longest - rows) : 0;
}

// The most lanes a block can play: its capacity, and no more than the tracker has slots for.
std::uint64_t slot_limit(const TrackerSequencer& t, std::uint64_t capacity) {
    return std::min<std::uint64_t>(capacity, t.pool.slots.size());
}

// The clock's inputs whose rises `advance_one_sample` looks for, by input; the jump only when
// it is fed.
std::array<TrackerSequencer::Edge*, 8> clock_edges(TrackerSequencer& t, bool jump_fed) {
    return {&t.ln, &t.tk, &t.reset_in, nullptr, nullptr, nullptr, nullptr, jump_fed ? &t.jt : nullptr};
}

// The same inputs' edges with the jump's, for a kept block, whose tests and steps take each
// input by its index as a constant and move an edge's memory only where its input is present (so
// the jump's only where it is fed): each edge is then an address within the tracker, where a
// table of them was stored on the stack every block and each entry loaded and tested again.
struct RowEdges {
    TrackerSequencer& t;
    [[gnu::always_inline]] TrackerSequencer::Edge* operator[](std::size_t i) const noexcept {
        switch (i) {
            case 0: return &t.ln;
            case 1: return &t.tk;
            case 2: return &t.reset_in;
            case 7: return &t.jt;
            default: return nullptr;
        }
    }
};

}  // namespace

bool TrackerSequencer::held_still_current(float tr, song_data::LaneMask solo, std::uint64_t live) const noexcept {
    return held_basis.current && held_basis.glides_hold && live <= held_basis.live && solo == held_basis.solo &&
           std::bit_cast<std::uint32_t>(tr) == held_basis.transpose && !std::isnan(tr);
}

bool TrackerSequencer::quiet_first_row(float tr, bool rises, std::uint64_t live,
                                       song_data::LaneMask solo) const noexcept {
    return !rises && held_basis.glides_left == 0 && held_still_current(tr, solo, live);
}

std::uint64_t TrackerSequencer::expand_live_prefix(module::io::WideContext<8, 8>& ctx, std::uint64_t live,
                                                   std::size_t done) {
    const std::uint64_t limit = slot_limit(*this, ctx.capacity);
    const std::uint64_t wanted = std::min<std::uint64_t>(live_voices(ctx.shape), limit);
    for (std::uint64_t v = live; v < wanted; ++v) {
        for (std::size_t o = 0; o < 8; ++o) {
            const auto& out = ctx.outputs[o];
            if (!out) continue;
            for (std::size_t n = 0; n < done; ++n) {
                float x = 0.0f;
                if (o == 0 && ctx.inputs[4]) x = ctx.inputs[4]->samples[n * ctx.inputs[4]->stride];
                if (o == 6) x = -1.0f;
                out->samples[n * out->stride + v] = x;
            }
        }
    }
    return std::max(live, wanted);
}

namespace {

// Whether any row of `from`..`end` (`from` at least 1) rises strictly through 0.5 from the row
// before, and whether any differs from it (a NaN always does), for a lane whose rows lie side by
// side: four rows a compare without an early exit, since a rise or a change is rare within a
// block and the whole block is scanned then. Written out: the compiler left the scalar count's
// loop unvectorized, twelve instructions a row. A last part-filled four is taken as the four
// rows that end at `end`, which only looks at some rows twice.
bool rises_in(const float* x, std::size_t from, std::size_t end) noexcept {
    std::size_t r = from;
#if defined(__SSE2__)
    if (end - from >= 4) {
        const __m128 half = _mm_set1_ps(0.5f);
        const auto rise4 = [&](std::size_t at) __attribute__((always_inline)) {
            return _mm_and_ps(_mm_cmplt_ps(half, _mm_loadu_ps(x + at)), _mm_cmplt_ps(_mm_loadu_ps(x + at - 1), half));
        };
        __m128 any = rise4(end - 4);
        for (; r + 4 <= end; r += 4) any = _mm_or_ps(any, rise4(r));
        return _mm_movemask_ps(any) != 0;
    }
#endif
    bool any = false;
    for (; r < end; ++r) any |= (x[r] > 0.5f) & (0.5f > x[r - 1]);
    return any;
}
bool changes_in(const float* x, std::size_t from, std::size_t end) noexcept {
    std::size_t r = from;
#if defined(__SSE2__)
    if (end - from >= 4) {
        const auto change4 = [&](std::size_t at) __attribute__((always_inline)) {
            return _mm_cmpneq_ps(_mm_loadu_ps(x + at), _mm_loadu_ps(x + at - 1));
        };
        __m128 any = change4(end - 4);
        for (; r + 4 <= end; r += 4) any = _mm_or_ps(any, change4(r));
        return _mm_movemask_ps(any) != 0;
    }
#endif
    bool any = false;
    for (; r < end; ++r) any |= !(x[r] == x[r - 1]);
    return any;
}

// The first row from `from` on at which one of the edge inputs rises past the value before it
// or the transpose differs from the row before (NaN differs); `rows` when none does. Such rows
// only move the edges' memory and the spacing on: the outputs repeat.
//
// Each input's repeat record (`repeats_from`: no row from there on differs from the row before
// in any bit) bounds the scan: an edge cannot rise where a row repeats the one before, and a
// clock's square wave mostly holds through a whole block. A repeated NaN transpose still differs
// on every row, so past the record only the repeated row's NaN is looked at. The row before
// `from` is the one the edges' memory holds or is about to hold: its value is read from the row.
//
// `FromRowOne`: `from` is 1, and `rises_first` is set to whether an edge rises on row 0 against
// the edges' memory, so that a block start looks at each input once.
// `inputs` are a block context's, or the rows a kept block is looked at in before it has one:
// each present input names its samples, stride and repeat record.
//
// `scan_input` is one present input's part, its index `i` a constant: `end` falls to the first
// busy row it finds before `end`, and `rises` takes whether its edge rises on row 0. Each input
// only lowers `end` to a row of its own, so the inputs may be scanned in any order, or each as
// it is looked at.
template <bool FromRowOne, std::size_t i, class Rows>
[[gnu::always_inline]] inline void scan_input(const Rows& port, std::size_t from, TrackerSequencer::Edge* edge,
                                              std::size_t& end, bool& rises) {
    const float* x = port.samples;
    const std::size_t s = port.stride;
    // Rows from `steady` on repeat the row before them.
    const std::size_t steady = std::clamp(port.repeats_from, from, end);
    if (edge != nullptr) {
        float before = x[(from - 1) * s];
        if constexpr (FromRowOne) rises = rises || (before > 0.5f && 0.5f > edge->previous);
        std::size_t r = from;
        // Past the first row, a lane of adjacent rows without a rise is passed in one count.
        if (s == 1 && r < steady) {
            if (x[r] > 0.5f && 0.5f > before) {
                end = r;
                return;
            }
            if (!rises_in(x, r + 1, steady)) return;
        }
        for (; r < steady; ++r) {
            const float v = x[r * s];
            if (v > 0.5f && 0.5f > before) {
                end = r;
                break;
            }
            before = v;
        }
    } else if (i == 4) {
        std::size_t r = from;
        if (s != 1 || changes_in(x, from, steady)) {
            for (; r < steady; ++r)
                if (!(x[r * s] == x[(r - 1) * s])) break;
        } else {
            r = steady;
        }
        if (r < steady || (r < end && std::isnan(x[(r - 1) * s]))) end = r;
    }
}

template <bool FromRowOne, class Inputs>
[[gnu::always_inline]] inline std::size_t scan_busy_rows(const Inputs& inputs, std::size_t rows, std::size_t from,
                                                         const std::array<TrackerSequencer::Edge*, 8>& edges,
                                                         bool* rises_first) {
    std::size_t end = rows;
    bool rises = false;
    each_row_input([&](auto index) __attribute__((always_inline)) {
        constexpr std::size_t i = decltype(index)::value;
        if (inputs[i]) scan_input<FromRowOne, i>(*inputs[i], from, edges[i], end, rises);
    });
    if constexpr (FromRowOne) *rises_first = rises;
    return end;
}

std::size_t first_busy_row(const module::io::WideContext<8, 8>& ctx, std::size_t from,
                           const std::array<TrackerSequencer::Edge*, 8>& edges) {
    return scan_busy_rows<false>(ctx.inputs, ctx.rows, from, edges, nullptr);
}

std::uint32_t add_saturating(std::uint32_t x, std::size_t n) noexcept {
    const std::uint64_t sum = std::uint64_t{x} + n;
    return sum >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(sum);
}

// An input's rows as a kept block looks at them before any context is built for it, in the form
// of the context's ports that the quiet rows' tests read. Without member initialisers: a block's
// table of eight is filled only where a cord is live.
struct InputRows {
    const float* samples;
    std::size_t stride;
    std::size_t repeats_from;
};

// An input as a kept block's tests take it, tested and then read through as a context's port:
// its rows where it is `present`, unset elsewhere, so that a block's table of eight is cleared
// by its flags alone.
struct InputPort {
    InputRows rows;
    bool present;
    explicit operator bool() const noexcept { return present; }
    const InputRows* operator->() const noexcept { return &rows; }
    const InputRows& operator*() const noexcept { return rows; }
};

// The volume ramps' lengths for the block's step and the ramp rule.
void count_ramps(TrackerSequencer& t, float dt) {
    const bool ft2 = t.volume_ramp == VolumeRamp::FastTracker2;
    // By bits: a -0 step counts otherwise than +0, and a NaN's count is the first ramps' own.
    if (std::bit_cast<std::uint32_t>(t.ramps.dt) != std::bit_cast<std::uint32_t>(dt) || t.ramps.ft2 != ft2)
        t.ramps = TrackerSequencer::Ramps{dt, ft2, ramp_samples(ft2 ? 0.005 : 0.000363, dt),
                                          ramp_samples(ft2 ? 0.005 : 0.000952, dt)};
}

// Row 0 kept: the clock's memory moves on as `advance_one_sample` moves it on a row without an
// edge (the edges' memory apart, which the rows after it move).
template <class Inputs>
void pass_kept_first_row(TrackerSequencer& t, const Inputs& inputs) {
    t.spacing = add_one(t.spacing);
    t.song_mode = static_cast<bool>(inputs[7]);
    t.block_sample = 0;
}

// Rows `n` to `end` without an edge or a transpose step: the clock's memory moves on as the rows
// one by one would move it; `last_tr` takes the transpose of the last of them. Inline: out of
// line, it reached each edge through the caller's table again.
template <class Inputs, class Edges>
[[gnu::always_inline]] inline void pass_quiet_rows(TrackerSequencer& t, const Inputs& inputs, const Edges& edges,
                                                   std::size_t n, std::size_t end, float& last_tr) {
    each_row_input([&](auto index) __attribute__((always_inline)) {
        constexpr std::size_t i = decltype(index)::value;
        if (edges[i] != nullptr && inputs[i]) edges[i]->previous = inputs[i]->samples[(end - 1) * inputs[i]->stride];
    });
    if (inputs[4]) last_tr = inputs[4]->samples[(end - 1) * inputs[4]->stride];
    t.spacing = add_saturating(t.spacing, end - n);
    t.song_mode = static_cast<bool>(inputs[7]);
    t.block_sample = static_cast<std::uint32_t>(end - 1);
}

// Bit k set where lane k of `a` and of `b` hold the same bits, over the first `n` lanes (at most
// 64): four lanes a compare, where lane by lane each bit cost a compare, a shift and an or.
std::uint64_t equal_lanes(const float* a, const float* b, std::size_t n) noexcept {
    std::uint64_t same = 0;
    std::size_t k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= n; k += 4) {
        const __m128i eq = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
        same |= static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(eq))) << k;
    }
#endif
    for (; k < n; ++k)
        same |= std::uint64_t{std::bit_cast<std::uint32_t>(a[k]) == std::bit_cast<std::uint32_t>(b[k])} << k;
    return same;
}

// A row of the first `live` voices' values (`value(v)`), stored at `row` where `STORE`; the or of
// their bits xor-ed with `before`'s goes into `moved` where `BEFORE`, with `last`'s into `differ`
// where `LAST`. A voice's values lie a whole entry apart, which the compiler takes one by one:
// here four voices go into one vector and are compared and stored as one. `row` may be `last`
// (the block's last row): each lane of `last` is read before its store. `MARKS` (with `BEFORE`):
// bit v of `marks` (word v / 64) is set where lane v differs from `before`, and `moved` is then
// only made not 0 where some lane does (all its readers ask): the marks' word is gathered in a
// register and or-ed into `marks` once a word, and the xor of the bits is not kept besides.
template <bool STORE, bool BEFORE, bool LAST, bool MARKS = false, class Value>
[[gnu::always_inline]] inline void compare_row(const Value& value, std::uint64_t live, float* row, const float* before,
                                               const float* last, std::uint32_t& moved, std::uint32_t& differ,
                                               std::uint64_t* marks = nullptr) {
    static_assert(BEFORE || !MARKS, "a lane is marked where it differs from the row before");
    std::uint64_t v = 0;
#if defined(__SSE2__)
    // Fewer voices than a vector holds (a small song's tracker) take the lanes one by one alone.
    if (live >= 4) {
        __m128i m = _mm_setzero_si128();
        __m128i d = _mm_setzero_si128();
        // The marks of the word being filled, and the or of the words done.
        std::uint64_t word = 0;
        std::uint64_t marked = 0;
        for (; v + 4 <= live; v += 4) {
            const __m128 x = _mm_setr_ps(value(v), value(v + 1), value(v + 2), value(v + 3));
            const __m128i bits = _mm_castps_si128(x);
            if constexpr (BEFORE) {
                const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + v));
                if constexpr (MARKS) {
                    const auto same =
                        static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(bits, was))));
                    // Four lanes from a multiple of four never straddle two words.
                    word |= (same ^ 0xFu) << (v % 64);
                    if (v % 64 == 60) {
                        marks[v / 64] |= word;
                        marked |= word;
                        word = 0;
                    }
                } else {
                    m = _mm_or_si128(m, _mm_xor_si128(bits, was));
                }
            }
            if constexpr (LAST)
                d = _mm_or_si128(d, _mm_xor_si128(bits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(last + v))));
            if constexpr (STORE) _mm_storeu_ps(row + v, x);
        }
        const auto fold = [](__m128i w) {
            w = _mm_or_si128(w, _mm_srli_si128(w, 8));
            w = _mm_or_si128(w, _mm_srli_si128(w, 4));
            return static_cast<std::uint32_t>(_mm_cvtsi128_si32(w));
        };
        if constexpr (MARKS) {
            // A word left part filled: the lanes from the last multiple of 64 to `v`.
            if (v % 64 != 0) marks[v / 64] |= word;
            moved |= std::uint32_t{(marked | word) != 0};
        } else if constexpr (BEFORE) {
            moved |= fold(m);
        }
        if constexpr (LAST) differ |= fold(d);
    }
#endif
    for (; v < live; ++v) {
        const float x = value(v);
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
        if constexpr (BEFORE) moved |= bits ^ std::bit_cast<std::uint32_t>(before[v]);
        if constexpr (MARKS)
            marks[v / 64] |= std::uint64_t{bits != std::bit_cast<std::uint32_t>(before[v])} << (v % 64);
        if constexpr (LAST) differ |= bits ^ std::bit_cast<std::uint32_t>(last[v]);
        if constexpr (STORE) row[v] = x;
    }
}

// A row of the first `live` voices' values stored at `row`, four voices a vector.
template <class Value>
[[gnu::always_inline]] inline void store_row(const Value& value, std::uint64_t live, float* row) {
    std::uint32_t none = 0;
    compare_row<true, false, false>(value, live, row, nullptr, nullptr, none, none);
}

// A block's output ports, none where no socket takes the output.
using OutputPorts = std::array<std::optional<module::io::PortBufMut>, 8>;

// The outputs' stores of a block. Where an output's memory still holds the block this tracker
// wrote there before (`READS_KEPT_ROWS`), its rows from the pool's `settled` row on all hold
// that block's last row: a run of rows due to hold the same leaves those as they are. Between
// ticks a block mostly repeats the one before, and then nothing is stored but what changed.
struct BlockStores {
    // V and PN, whose gliding lanes move down the quiet rows (see `repeat_standing`).
    static constexpr std::uint32_t kStandingOutputs = 1u << 2 | 1u << 7;
    OutputPorts& outputs;
    std::size_t block_rows;
    VoicePool& pool;
    // Per output, the row from which the memory holds the last row of the block before (`rows`:
    // none), and whether the row last computed is that row.
    std::array<std::size_t, 8> kept_from{};
    std::array<bool, 8> same{};
    // Per output, the last row that differs from the row before in some live voice (0: none):
    // each output's repeat record, so that a late glide on V or PN leaves the other outputs'
    // records, and the scans of the modules reading them, short.
    std::array<std::size_t, 8> changed{};
    // Per output, whether its memory holds the block this tracker wrote there before.
    std::array<bool, 8> kept_memory{};
    // For V and PN, the live count `VoicePool::standing_lanes` holds this block's lanes for (0
    // unless `glide_rows` found them for rows 1 to the end).
    std::array<std::size_t, 2> standing{};
    // Per held output, of this block, what `VoicePool::varied_lanes` keeps of the block before:
    // marked at each row from 2 on that is computed, over the fewest voices any row was written
    // over (`least_live`). Marked only past 64 voices, where the next block's stores read them.
    std::array<std::array<std::uint64_t, 8>, 8> varied;
    std::size_t least_live = static_cast<std::size_t>(-1);
    bool marking = false;
    bool marks_lost = false;
    // For V and PN, whether row 0 is the memory's last row but for the voices `first_moved` names
    // (none where it is null), as `store_kept_start` and `store_moved_start` leave it.
    std::array<bool, 2> first_copied{};
    std::array<const std::uint64_t*, 2> first_moved{};
    // Bit o where output o's memory may have been stored into: an output left out stored nothing,
    // and its readers may take its rows as standing since its last publication.
    std::uint32_t stored = 0;
    // Bit o where output o is wired, and so has a port to store into.
    std::uint32_t wired = 0;

    BlockStores(OutputPorts& outs, std::size_t rows, VoicePool& p) : outputs(outs), block_rows(rows), pool(p) {
        const bool known = pool.settled_rows >= block_rows;
        for (std::size_t o = 0; o < 8; ++o) {
            if (outputs[o]) wired |= 1u << o;
            kept_memory[o] = holds_block_before(outputs, pool, o, known);
            kept_from[o] = kept_memory[o] ? std::min<std::size_t>(pool.settled[o], block_rows) : block_rows;
        }
    }

    // The marks cleared once a block first has voices to mark: below that they are never read.
    // A row past the words' reach leaves the block's marks unknown.
    void start_marks(std::uint64_t live) noexcept {
        least_live = std::min<std::size_t>(least_live, static_cast<std::size_t>(live));
        if (!marks_lanes(static_cast<std::size_t>(live))) marks_lost = true;
        if (marking || !marks_lanes(least_live)) return;
        marking = true;
        for (auto& words : varied) words.fill(0);
    }

    // Whether a block's rows over `live` voices are marked lane by lane, as `varied` keeps them.
    static bool marks_lanes(std::size_t live) noexcept { return live > 64 && live <= 64 * 8; }

    static bool holds_block_before(const OutputPorts& outputs, const VoicePool& pool, std::size_t o,
                                   bool known) noexcept {
        const auto& out = outputs[o];
        return out && known && out->kept_repeats_from != module::io::NO_REPEATS && pool.settled_at[o] == out->samples;
    }

    // The row of output `o` from which its memory holds the last row of the block before
    // (`block_rows`: none); `known`: the pool's record covers as many rows as this block has.
    static std::size_t kept_row(const OutputPorts& outputs, std::size_t block_rows, const VoicePool& pool,
                                std::size_t o, bool known) noexcept {
        return holds_block_before(outputs, pool, o, known) ? std::min<std::size_t>(pool.settled[o], block_rows)
                                                           : block_rows;
    }

    // Whether every wired output's memory holds the block before with all its rows equal to
    // its last (none is wired: nothing to store either), asked before the stores are built.
    static bool kept_whole(const OutputPorts& outputs, std::size_t block_rows, const VoicePool& pool) noexcept {
        const bool known = pool.settled_rows >= block_rows;
        for (std::size_t o = 0; o < 8; ++o) {
            const auto& out = outputs[o];
            if (out && !kept_settled(pool, o, known, out->samples, out->kept_repeats_from)) return false;
        }
        return true;
    }
    // Of one wired output: its memory `samples`, handed over with `kept_repeats_from`, holds the
    // block before, settled from row 0; `known`: the pool's record covers the block's rows.
    // `kept_row` is 0 exactly where this holds (a block has rows).
    static bool kept_settled(const VoicePool& pool, std::size_t o, bool known, const float* samples,
                             std::size_t kept_repeats_from) noexcept {
        return known && unsettled(pool, o, samples, kept_repeats_from == module::io::NO_REPEATS) == 0;
    }
    // The same test's terms or-ed into one word, 0 exactly where the memory holds the block before
    // settled from row 0 (`no_record`: the socket keeps no repeat record), so that a kept block
    // can or the words of all its outputs and test the sum once.
    static std::uintptr_t unsettled(const VoicePool& pool, std::size_t o, const float* samples,
                                    bool no_record) noexcept {
        return std::uintptr_t{pool.settled[o]} |
               (reinterpret_cast<std::uintptr_t>(pool.settled_at[o]) ^ reinterpret_cast<std::uintptr_t>(samples)) |
               std::uintptr_t{no_record};
    }

    // What `settle` keeps after a block that `kept_whole` found held whole and that stored
    // nothing: the wired outputs' records hold already, the others' are cleared. `wired`: bit o
    // for output o.
    static void settle_kept(std::uint32_t wired, std::size_t rows, VoicePool& pool) noexcept {
        for (std::uint32_t left = ~wired & 0xFFu; left != 0; left &= left - 1) {
            const auto o = static_cast<std::size_t>(std::countr_zero(left));
            pool.settled_at[o] = nullptr;
            pool.settled[o] = 0;
        }
        pool.settled_rows = rows;
    }

    // Row `n` of every output over the live voices, but where the memory holds it already.
    // `held_kept` (row 0 only): the held outputs are those the block before ended on, its
    // first row having kept them, and so are V and PN where `landed` (no glide moved since), so
    // where the memory keeps that block its last row holds them already and is not compared.
    // `moved` (with `held_kept`): the voices whose glides row 0 moved; every other voice's V and
    // PN are then those the block before ended on too.
    void write_row(std::size_t n, std::uint64_t live, bool held_kept, bool landed, const LaneWords* moved = nullptr) {
        start_marks(live);
        // V and PN come from the voices' glides, the rest from their held outputs: one loop of
        // each kind, without a choice per voice.
        for (std::size_t o = 0; o < 8; ++o) {
            const bool glides = o == 2 || o == 7;
            const bool kept = held_kept && kept_from[o] < block_rows;
            if (glides) {
                const std::size_t g = o == 2 ? 0 : 1;
                const auto value = [&](std::uint64_t v) { return pool.glides[v][g].value; };
                if (kept && landed)
                    store_kept_start(o, live);
                else if (kept && moved != nullptr)
                    store_moved_start(o, live, value, (*moved)[g].data());
                else
                    write_output<true>(o, n, live, value);
            } else {
                const auto value = [&](std::uint64_t v) { return pool.held[v][o]; };
                kept ? store_kept_start(o, live) : write_output<false>(o, n, live, value);
            }
        }
    }

    // Row 0 taken as the kept memory's last row, by every wired output (see `kept_whole`).
    void keep_first_row() {
        for (std::size_t o = 0; o < 8; ++o) same[o] = outputs[o].has_value();
    }

    // Row 0 of an output whose kept memory's last row holds it: stored only where the rows
    // before that differ from it, copied from that row, which lies in one run where the voices'
    // values lie an entry apart.
    void store_kept_start(std::size_t o, std::uint64_t live) {
        same[o] = true;
        if (o == 2 || o == 7) first_copied[o == 2 ? 0 : 1] = true;
        if (kept_from[o] == 0) return;
        const auto& out = outputs[o];
        stored |= 1u << o;
        std::copy_n(out->samples + (block_rows - 1) * out->stride, live, out->samples);
    }

    // Row 0 of V or PN (output `o`) whose kept memory's last row holds every voice's value but
    // those `moved` names (bit v of word v / 64): that row copied as `store_kept_start` copies
    // it, and the moved voices stored over it and compared with it, one by one.
    template <class Value>
    void store_moved_start(std::size_t o, std::uint64_t live, const Value& value, const std::uint64_t* moved) {
        const auto& out = outputs[o];
        float* const row = out->samples;
        first_copied[o == 2 ? 0 : 1] = true;
        first_moved[o == 2 ? 0 : 1] = moved;
        // With one row, row 0 is the last (and `kept_from` 0): each lane is read before its store.
        const float* const last = out->samples + (block_rows - 1) * out->stride;
        if (kept_from[o] != 0) {
            stored |= 1u << o;
            std::copy_n(last, live, row);
        }
        std::uint32_t differ = 0;
        for (std::size_t w = 0; w * 64 < live; ++w)
            for (std::uint64_t left = moved[w]; left != 0; left &= left - 1) {
                const std::size_t v = w * 64 + static_cast<std::size_t>(std::countr_zero(left));
                const float x = value(v);
                differ |= std::bit_cast<std::uint32_t>(x) ^ std::bit_cast<std::uint32_t>(last[v]);
                row[v] = x;
                stored |= 1u << o;
            }
        same[o] = differ == 0;
    }

    // `GLIDES`: V or PN, whose rows a moving glide changes, so that the row is mostly stored: it
    // is then stored as it is compared, in one pass over the glides. A row the comparison finds
    // held already is stored with what the memory holds there (each lane's rows are read before
    // its store), which leaves it as it was.
    template <bool GLIDES, class Value>
    void write_output(std::size_t o, std::size_t n, std::uint64_t live, const Value& value) {
        const auto& out = outputs[o];
        if (!out) return;
        // The row before is in the memory already: stored, or held there from the block before.
        const bool after = n > 0 && changed[o] != n;
        // Compared with the block's last row, which only the last row's store writes over.
        const bool kept = kept_from[o] < block_rows;
        // A row from 2 on moves the lanes it differs from the row before in; without that row at
        // hand every lane is taken to move.
        const bool marks = n >= 2 && marking && marks_lanes(static_cast<std::size_t>(live));
        std::uint64_t* const words = varied[o].data();
        if (marks && !after)
            for (std::size_t w = 0; w * 64 < live; ++w) words[w] = ~std::uint64_t{0};
        if constexpr (GLIDES) {
            stored |= 1u << o;
            const float* before = out->samples + (after ? (n - 1) * out->stride : 0);
            const float* last = out->samples + (block_rows - 1) * out->stride;
            float* row = out->samples + n * out->stride;
            std::uint32_t moved = 0;
            std::uint32_t differ = 0;
            if (after && kept) {
                if (marks) {
                    compare_row<true, true, true, true>(value, live, row, before, last, moved, differ, words);
                } else {
                    compare_row<true, true, true>(value, live, row, before, last, moved, differ);
                }
            } else if (after) {
                if (marks) {
                    compare_row<true, true, false, true>(value, live, row, before, last, moved, differ, words);
                } else {
                    compare_row<true, true, false>(value, live, row, before, last, moved, differ);
                }
            } else if (kept) {
                compare_row<true, false, true>(value, live, row, before, last, moved, differ);
            } else {
                store_row(value, live, row);
            }
            if (after && moved != 0) changed[o] = n;
            if (kept) same[o] = differ == 0;
            return;
        }
        if (after || kept) {
            const float* before = out->samples + (after ? (n - 1) * out->stride : 0);
            const float* last = out->samples + (block_rows - 1) * out->stride;
            std::uint32_t moved = 0;
            std::uint32_t differ = 0;
            if (after && kept) {
                // Both in one pass over the voices' values.
                if (marks) {
                    compare_row<false, true, true, true>(value, live, nullptr, before, last, moved, differ, words);
                } else {
                    compare_row<false, true, true>(value, live, nullptr, before, last, moved, differ);
                }
            } else if (after) {
                if (marks) {
                    compare_row<false, true, false, true>(value, live, nullptr, before, last, moved, differ, words);
                } else {
                    compare_row<false, true, false>(value, live, nullptr, before, last, moved, differ);
                }
            } else {
                compare_row<false, false, true>(value, live, nullptr, before, last, moved, differ);
            }
            if (after && moved != 0) changed[o] = n;
            if (kept) {
                same[o] = differ == 0;
                if (same[o] && n >= kept_from[o]) return;
            }
        }
        stored |= 1u << o;
        store_row(value, live, out->samples + n * out->stride);
    }

    // Rows `row` to `end`, where nothing is recomputed: every output repeats the row before, but
    // for the V and PN of the voices still gliding, which move on row by row. Answers the most
    // rows a glide had left (0: none moved).
    // `marked`: the glides were last moved by `advance_glides<true>` over these voices, whose
    // words name the gliding ones already.
    std::size_t glide_rows(std::size_t row, std::size_t end, std::uint64_t live, bool marked = false) {
        start_marks(live);
        // The voices whose glide of V and of PN moves, a bit each, in one pass over the glides:
        // the standing lanes' stores and the glides' own read these words alone, where each had
        // looked at every voice's glide again. The stores below move each lane's glides of its
        // own kind only, so no bit changes before it is read.
        if (!marked) (void)advance_glides<true, false>(pool, live);
        std::uint64_t any = 0;
        for (std::size_t w = 0; w * 64 < live; ++w) any |= pool.gliding_lanes[0][w] | pool.gliding_lanes[1][w];
        // The row before holds the repeated row: stored, or held by the memory already. Each
        // output's stores touch its own rows and records alone, so the held outputs are walked
        // first, by the wired bits, and V and PN after, each by a step of its own.
        const auto bound = [&](std::size_t o) {
            return kept_from[o] < block_rows && same[o] ? std::min(end, kept_from[o]) : end;
        };
        for (std::uint32_t left = wired & ~kStandingOutputs; left != 0; left &= left - 1) {
            const auto o = static_cast<std::size_t>(std::countr_zero(left));
            const std::size_t to = bound(o);
            if (row < to) repeat_held(o, row, to, static_cast<std::size_t>(live));
        }
        if ((wired >> 2 & 1u) != 0) repeat_standing<2>(row, end, bound(2), static_cast<std::size_t>(live));
        if ((wired >> 7 & 1u) != 0) repeat_standing<7>(row, end, bound(7), static_cast<std::size_t>(live));
        if (any == 0) return 0;
        // A gliding lane moves down the rows: taken to move from row 1 on, as `repeat_standing`
        // takes it where these are rows 1 to the end.
        if (marking && marks_lanes(static_cast<std::size_t>(live)))
            for (std::size_t w = 0; w * 64 < live; ++w) {
                varied[2][w] |= pool.gliding_lanes[0][w];
                varied[7][w] |= pool.gliding_lanes[1][w];
            }
        std::uint32_t longest = 0;
        for (std::size_t g = 0; g < 2; ++g) {
            const std::size_t o = g == 0 ? 2 : 7;
            const auto& out = outputs[o];
            std::uint32_t moves = 0;
            for (std::size_t w = 0; w * 64 < live; ++w)
                for (std::uint64_t left = pool.gliding_lanes[g][w]; left != 0; left &= left - 1) {
                    const std::size_t v = w * 64 + static_cast<std::size_t>(std::countr_zero(left));
                    Glide& glide = pool.glides[v][g];
                    moves = std::max(moves, glide.left);
                    // Every row of the span is stored in this lane, and no row past it.
                    if (out) {
                        stored |= 1u << o;
                        glide_down(glide, out->samples + row * out->stride + v, out->stride, end - row);
                    } else {
                        glide_down(glide, nullptr, 0, end - row);
                    }
                }
            if (moves != 0) changed[o] = row + std::min<std::size_t>(moves, end - row) - 1;
            longest = std::max(longest, moves);
        }
        return longest;
    }

    // Rows `row` to `to` of the lanes `store` names (bit v of word v / 64) repeating the row before,
    // each down its own column.
    static void store_columns(const module::io::PortBufMut& out, const std::array<std::uint64_t, 8>& store,
                              std::size_t row, std::size_t to) {
        const std::size_t s = out.stride;
        const float* const from = out.samples + (row - 1) * s;
        for (std::size_t w = 0; w < store.size(); ++w)
            for (std::uint64_t left = store[w]; left != 0; left &= left - 1) {
                const std::size_t v = w * 64 + static_cast<std::size_t>(std::countr_zero(left));
                module::fill_column(out.samples + v, s, row, to, from[v]);
            }
    }

    // Rows `row` to `to` of a held output `o` repeating the row before. Where the memory's rows
    // from `row` on all hold the block before's last row, a tick mostly changed a few voices'
    // lanes: only the lanes whose row before differs from that one are stored, down their
    // columns, unless they are so many that copying whole rows costs less. Where those rows hold
    // the block before's rows ahead of a tick of its own, the lanes that tick moved
    // (`VoicePool::varied_lanes`) are stored too: each other lane holds one value from row 1 on.
    // Rows of up to 64 voices are copied whole, which costs less than finding the lanes.
    void repeat_held(std::size_t o, std::size_t row, std::size_t to, std::size_t live) {
        const auto& out = outputs[o];
        stored |= 1u << o;
        std::array<std::uint64_t, 8> store;
        const bool ahead = kept_from[o] > row;
        if ((ahead && (!kept_memory[o] || live > pool.varied_live)) || live <= 64 || live > 64 * store.size()) {
            out->repeat_row(row - 1, live, to);
            return;
        }
        store.fill(0);
        const std::size_t s = out->stride;
        const float* const from = out->samples + (row - 1) * s;
        std::size_t stores = 0;
        for (std::size_t w = 0; w * 64 < live; ++w) {
            const std::size_t first = w * 64;
            const std::size_t n = std::min<std::size_t>(live - first, 64);
            const std::uint64_t lanes = module::io::voices_below(n);
            const std::uint64_t differ = lanes & (~equal_lanes(from + first, from + first + s, n) |
                                                  (ahead ? pool.varied_lanes[o][w] : std::uint64_t{0}));
            store[w] = differ;
            stores += static_cast<std::size_t>(std::popcount(differ));
        }
        if (stores * 4 > live) {
            out->repeat_row(row - 1, live, to);
            return;
        }
        store_columns(*out, store, row, to);
    }

    // Rows `row` to `to` of V or PN (output `o`) repeating the row before in every lane that does
    // not glide. A lane that stood at one value down the block before, and still holds it in
    // `row`, holds it in every row: only the other lanes are stored, down their columns, unless
    // they are so many that copying whole rows costs less. The gliding lanes are stored after.
    template <std::size_t o>
    void repeat_standing(std::size_t row, std::size_t end, std::size_t to, std::size_t live) {
        constexpr std::size_t g = o == 2 ? 0 : 1;
        const auto& out = outputs[o];
        const std::size_t s = out->stride;
        float* const from = out->samples + (row - 1) * s;
        std::uint64_t* const words = pool.standing_lanes[g].data();
        // The lanes of the block before known to stand; `live` never passes the pool.
        const std::size_t stood = kept_memory[o] ? std::min(pool.standing_live[g], live) : 0;
        // Every row of a lane that does not glide now repeats its first: where these are rows 1 to
        // the end, each word of bits is written over once the lanes it names are tested.
        const bool finds = row == 1 && end == block_rows;
        const bool repeats = row < to;
        if (!repeats && !finds) return;
        // Row 0 copied from the memory's last row: a lane that stood from row 1 down the block
        // before holds there what its row 1 holds, so only the lanes row 0 moved are compared.
        const bool copied = row == 1 && first_copied[g];
        const std::uint64_t* const moved = first_moved[g];
        std::array<std::uint64_t, 8> store{};
        std::size_t stores = 0;
        for (std::size_t w = 0; w * 64 < live; ++w) {
            const std::size_t first = w * 64;
            const std::size_t n = std::min<std::size_t>(live - first, 64);
            const std::uint64_t glides = pool.gliding_lanes[g][w];
            const std::uint64_t lanes = module::io::voices_below(n);
            const std::uint64_t known = first >= stood        ? 0
                                        : stood - first >= 64 ? ~std::uint64_t{0}
                                                              : (std::uint64_t{1} << (stood - first)) - 1;
            // The rows are compared only where something is to be stored and the bits know lanes.
            std::uint64_t same = 0;
            if (repeats && first < stood) {
                if (copied) {
                    const std::uint64_t shifted = moved != nullptr ? moved[w] : 0;
                    same = ~shifted;
                    for (std::uint64_t left = shifted & words[w] & known & lanes; left != 0; left &= left - 1) {
                        const auto k = static_cast<std::size_t>(std::countr_zero(left));
                        if (std::bit_cast<std::uint32_t>(from[first + k]) ==
                            std::bit_cast<std::uint32_t>(from[first + k + s]))
                            same |= std::uint64_t{1} << k;
                    }
                } else {
                    same = equal_lanes(from + first, from + first + s, n);
                }
            }
            const std::uint64_t held = words[w] & known & same;
            if (w < store.size()) store[w] = lanes & ~glides & ~held;
            stores += static_cast<std::size_t>(std::popcount(lanes & ~glides & ~held));
            if (finds) words[w] = lanes & ~glides;
        }
        if (finds) standing[g] = live;
        if (!repeats || stores == 0) return;
        stored |= 1u << o;
        // Few lanes are stored down their columns, and only up to 512 voices; else whole rows.
        if (stores * 2 > live || live > 64 * store.size()) {
            out->repeat_row(row - 1, live, to);
            return;
        }
        store_columns(*out, store, row, to);
    }

    // Keeps, for the next block, the row each output settled from: the last at which it changed,
    // so that a tick which leaves an output as it was leaves its rows unstored next block too.
    // Where the rows from 1 to the end were not one run of quiet rows, V's and PN's standing lanes
    // are the lanes no row from 2 on moved.
    void finish() const {
        settle(outputs, block_rows, pool, changed);
        pool.standing_live = standing;
        pool.varied_live = marking && !marks_lost ? least_live : 0;
        if (pool.varied_live == 0) return;
        pool.varied_lanes = varied;
        for (std::size_t g = 0; g < 2; ++g) {
            if (standing[g] != 0) continue;
            const std::size_t o = g == 0 ? 2 : 7;
            std::uint64_t* const words = pool.standing_lanes[g].data();
            for (std::size_t w = 0; w * 64 < least_live; ++w) {
                const std::size_t n = std::min<std::size_t>(least_live - w * 64, 64);
                const std::uint64_t lanes = module::io::voices_below(n);
                words[w] = lanes & ~varied[o][w];
            }
            pool.standing_live[g] = least_live;
        }
    }

    static void settle(const OutputPorts& outputs, std::size_t block_rows, VoicePool& pool,
                       const std::array<std::size_t, 8>& changed) noexcept {
        for (std::size_t o = 0; o < 8; ++o) {
            const auto& out = outputs[o];
            pool.settled_at[o] = out ? out->samples : nullptr;
            pool.settled[o] = static_cast<std::uint16_t>(std::min<std::size_t>(changed[o], 0xFFFF));
        }
        pool.settled_rows = block_rows;
    }
};

// A block quiet throughout whose memory holds every row, every glide landed: the stores would
// write nothing, and each output's record is its first row. The clock's memory moves on over
// rows 1 to the end (with one row, row 0's values) after row 0's step; what the stores keep for
// the next block is what they found.
template <class Inputs, class Edges>
void keep_quiet_block(TrackerSequencer& t, const Inputs& inputs, std::uint32_t wired, const Edges& edges,
                      std::size_t rows, std::uint64_t live) {
    float last_tr = 0.0f;
    pass_quiet_rows(t, inputs, edges, 1, rows, last_tr);
    BlockStores::settle_kept(wired, rows, t.pool);
    t.held_basis.live = live;
    t.returned_mask = 0;
}

// A block in which no row starts, its first row keeping the held outputs, that is not kept
// whole (some live voice's V or PN still glides, or some output's memory does not hold the block
// before throughout): the rows and the records `process_wide` leaves for it, through the same
// stores (row 0 stored with the glides moved on, the rest as quiet rows). Answers each output's
// last changed row; `stored`: bit o where output o's memory may have been stored into.
template <class Inputs>
std::array<std::size_t, 8> store_quiet_block(TrackerSequencer& t, const Inputs& inputs, OutputPorts& outputs,
                                             std::size_t rows, std::uint64_t live, std::uint32_t& stored) {
    const RowEdges edges{t};
    pass_kept_first_row(t, inputs);
    float last_tr = 0.0f;
    pass_quiet_rows(t, inputs, edges, 1, rows, last_tr);
    BlockStores stores(outputs, rows, t.pool);
    // The voices row 0 moves, where their words reach: row 0 is then stored in those alone.
    LaneWords moved;
    const bool marks_moved = live <= 64 * moved[0].size();
    LaneWords* const moves = marks_moved ? &moved : nullptr;
    const std::uint32_t gliding = live <= t.pool.moving_live ? advance_glides<true, true, true>(t.pool, live, moves)
                                                             : advance_glides<true>(t.pool, live, moves);
    std::uint32_t glides_left = gliding != 0 ? gliding - 1 : 0;
    stores.write_row(0, live, true, gliding == 0, marks_moved ? &moved : nullptr);
    if (rows > 1) glides_left = glides_after(stores.glide_rows(1, rows, live, true), rows - 1);
    stores.finish();
    // Nothing was recomputed: the basis holds but for the voices and their glides.
    t.held_basis.live = live;
    t.held_basis.glides_left = glides_left;
    // Row 0 named every voice still gliding after it, and the rows after only landed glides.
    t.pool.moving_live = live;
    t.returned_mask = 0;
    stored = stores.stored;
    return stores.changed;
}

}  // namespace

// Every row of every output is written over the live voices, and a row is read back only once
// written: the engine leaves the outputs uncleared before the block (`writes_whole_blocks`).
std::optional<std::uint64_t> TrackerSequencer::process_wide(module::io::WideContext<8, 8>& ctx) {
    const std::uint64_t limit = slot_limit(*this, ctx.capacity);
    std::uint64_t live = std::min<std::uint64_t>(std::max<std::uint64_t>(ctx.lanes, 1), limit);
    // Its rows restart and move glides without naming them.
    pool.moving_live = 0;
    if (ctx.rows == 0) {
        returned_mask = 0;
        pool.settled_rows = 0;
        return live;
    }
    count_ramps(*this, ctx.dt);
    const std::uint32_t rise = ramps.rise;
    const std::uint32_t fall = ramps.fall;
    const song_data::LaneMask solo = state.solo_lanes_mask;
    float last_tr = 0.0f;
    // The transpose the held outputs were last computed at.
    float computed_tr = std::bit_cast<float>(held_basis.transpose);
    // Whether restarting every glide to its held target would leave it as it is.
    bool glides_hold = held_basis.glides_hold;
    // The voices the rows so far were written over.
    std::uint64_t written = 0;
    // The last row not copied from the one before: the record of an output no socket takes.
    std::size_t last_changed = 0;
    // The most rows a live voice's glide has left after the rows so far: none has any left
    // after a kept row 0, and a row that is not kept is counted.
    std::uint32_t glides_left = 0;
    // The inputs whose rises `advance_one_sample` looks for, by input.
    const std::array<Edge*, 8> edges = clock_edges(*this, ctx.inputs[7].has_value());
    std::size_t first = 0;
    // The end of the quiet rows from row 1 on, which row 1 looks for whether row 0 is kept or
    // computed (row 0 leaves every live voice written), found in the pass that looks for an edge
    // on row 0.
    bool rises_first = false;
    const std::size_t quiet_end = scan_busy_rows<true>(ctx.inputs, ctx.rows, 1, edges, &rises_first);
    const bool kept_start =
        quiet_first_row(ctx.inputs[4] ? ctx.inputs[4]->samples[0] : 0.0f, rises_first, live, solo) &&
        BlockStores::kept_whole(ctx.outputs, ctx.rows, pool);
    if (kept_start) {
        // Every output's memory holds row 0 already and nothing is recomputed: only the clock's
        // memory moves on, as `advance_one_sample` moves it on a row without an edge, and the
        // rows after it are taken as quiet rows are. The edges' memory takes row 0 once the
        // quiet rows' end is known, for a block quiet to its end moves it to its last row.
        pass_kept_first_row(*this, ctx.inputs);
        first = 1;
        if (quiet_end == ctx.rows) {
            std::uint32_t wired = 0;
            for (std::size_t o = 0; o < 8; ++o) wired |= std::uint32_t{ctx.outputs[o].has_value()} << o;
            keep_quiet_block(*this, ctx.inputs, wired, edges, ctx.rows, live);
            ctx.output_repeats_from.fill(1);
            return live;
        }
        for (const std::size_t i : kRowInputs)
            if (edges[i] != nullptr && ctx.inputs[i]) edges[i]->previous = ctx.inputs[i]->samples[0];
        if (ctx.inputs[4]) last_tr = ctx.inputs[4]->samples[0];
    }
    BlockStores stores(ctx.outputs, ctx.rows, pool);
    if (kept_start) {
        stores.keep_first_row();
        written = live;
    }
    // The last row computed: its glides' move named the voices still gliding after it
    // (`advance_glides<true>`), so the quiet rows right after it find them there without a pass
    // of their own over every voice's glides. None yet.
    std::size_t marked_row = ctx.rows;
    for (std::size_t n = first; n < ctx.rows; ++n) {
        // Over rows where no input does anything nothing is recomputed: the held outputs repeat
        // and only the voices whose V or PN still glides move, so the rows are filled at once
        // and the clock's memory moves on as the rows one by one would move it.
        if (n > 0 && live == written) {
            const std::size_t end = n == 1 ? quiet_end : first_busy_row(ctx, n, edges);
            if (end > n) {
                pass_quiet_rows(*this, ctx.inputs, edges, n, end, last_tr);
                const std::size_t longest = stores.glide_rows(n, end, live, marked_row + 1 == n);
                if (longest != 0) last_changed = n + std::min(longest, end - n) - 1;
                glides_left = glides_after(longest, end - n);
                n = end - 1;
                continue;
            }
        }
        module::processor::Inputs<8> in{};
        for (std::size_t i = 0; i < 8; ++i)
            if (const auto& port = ctx.inputs[i]) in[i] = port->samples[n * port->stride];
        block_sample = static_cast<std::uint32_t>(n);
        const bool edge = advance_one_sample(in);
        if (edge && live < limit) {
            const std::uint64_t before = live;
            live = expand_live_prefix(ctx, live, n);
            // The voices added hold the transpose on CV over the rows before: those change where it does.
            const auto& tr_in = ctx.inputs[4];
            if (live > before && n > 0 && tr_in && ctx.outputs[0])
                for (std::size_t r = n - 1; r > stores.changed[0]; --r)
                    if (std::bit_cast<std::uint32_t>(tr_in->samples[r * tr_in->stride]) !=
                        std::bit_cast<std::uint32_t>(tr_in->samples[(r - 1) * tr_in->stride])) {
                        stores.changed[0] = r;
                        break;
                    }
        }
        const float tr = in[4].value_or(0.0f);
        const bool recompute =
            n == 0 ? edge || !held_still_current(tr, solo, live) : edge || tr != last_tr || std::isnan(tr);
        if (recompute) {
            computed_tr = tr;
            glides_hold = true;
            const std::uint32_t held_len = std::max(tick_length, fall);
            // `live` never passes the pool: every voice has its slot.
            const bool by_voice = voice_lanes();
            ColumnMemo memo;
            for (std::uint64_t v = 0; v < live; ++v) {
                const Values vals = voice_outputs(&pool.slots[static_cast<std::size_t>(v)], static_cast<std::size_t>(v),
                                                  by_voice, tr, solo, memo);
                pool.held[v] = vals;
                const bool jumps = vals[4] >= 0.5f;
                const bool v_holds = restart(pool.glides[v][0], vals[2], jumps, held_len, rise, fall);
                const bool pn_holds = restart(pool.glides[v][1], vals[7], jumps, held_len, rise, fall);
                glides_hold = glides_hold && v_holds && pn_holds;
            }
        }
        last_tr = tr;
        last_changed = n;
        const std::uint32_t gliding = advance_glides<true>(pool, live);
        marked_row = n;
        glides_left = gliding != 0 ? gliding - 1 : 0;
        written = live;
        stores.write_row(n, live, n == 0 && !recompute, gliding == 0);
    }
    stores.finish();
    held_basis = HeldBasis{true, glides_hold, std::bit_cast<std::uint32_t>(computed_tr), solo, live, glides_left};
    for (std::size_t o = 0; o < 8; ++o)
        ctx.output_repeats_from[o] = (ctx.outputs[o] ? stores.changed[o] : last_changed) + 1;
    returned_mask = 0;
    return live;
}

namespace {

// Keeps what `TrackerSequencer::standing_kept` names of a kept block published standing in
// sub-block `now`: its sites found again only where the pool's layout or the wired sockets moved.
void keep_standing_sites(TrackerSequencer& t, const module::cordman::Cordman<8, 8>& cords, buffer::BufferPool& buffers,
                         std::uint32_t now, std::uint32_t word, std::uint32_t wired, std::size_t capacity,
                         const std::array<buffer::BufferPool::Standing, 8>& standing) {
    TrackerSequencer::StandingKept& k = t.standing_kept;
    bool same = k.at != 0 && k.wired == wired && k.layout == buffers.layout();
    for (std::uint32_t left = wired; left != 0 && same; left &= left - 1) {
        const auto o = static_cast<std::size_t>(std::countr_zero(left));
        same = cords.output_sockets[o]->index == k.sockets[o] && k.samples[o] == standing[o].samples;
    }
    if (!same) {
        k.at = 0;
        for (std::uint32_t left = wired; left != 0; left &= left - 1) {
            const auto o = static_cast<std::size_t>(std::countr_zero(left));
            const auto site = buffers.find_site(*cords.output_sockets[o]);
            if (!site) return;
            k.sockets[o] = cords.output_sockets[o]->index;
            k.sites[o] = *site;
            k.samples[o] = standing[o].samples;
        }
        k.wired = wired;
        k.layout = buffers.layout();
    }
    k.at = now;
    k.word = word;
    k.capacity = capacity;
}

// What `read_published` answers of socket `s` in sub-block `now` that a kept block's look reads
// (its block, shape and lanes, its live count and repeat record), through the input's site, taken
// again where it names another socket. A socket without a flag record (not active, or outside the
// table) is read in full, as the loops read it, and fails as they fail.
[[gnu::always_inline]] inline buffer::BufferPool::Published read_input(buffer::SocketSite& site,
                                                                       const buffer::BufferPool& buffers,
                                                                       rail::RailSocket s, std::uint32_t now) {
    if (site.socket != s.index) [[unlikely]]
        buffers.take_site(site, s);
    if (site.flags == nullptr) [[unlikely]] {
        const auto p = buffers.read_published<false, buffer::BufferPool::Take::Repeats>(s);
        // Read as the loops read an unpublished input's shape: its socket must be active.
        if (p.live == 0) (void)buffers.read_shape(s);
        return p;
    }
    buffer::BufferPool::Published p{site.samples, site.shape};
    const buffer::SiteRead r = buffer::BufferPool::read_site(site, now);
    p.live = r.live;
    p.lanes = r.lanes;
    p.repeats_from = r.repeats_from;
    return p;
}

}  // namespace

// Asks what the block loops and `process_wide` ask of a quiet block, in the same terms, from the
// published inputs and the outputs' memory: the live count from the voices and the inputs'
// widest live cord, the edges and transpose of every row, the held outputs and glides, and each
// wired output's kept record. The sockets are only read until the block is known to be kept, or
// known to start no row while a glide moves.
bool TrackerSequencer::publish_kept_block(const module::cordman::Cordman<8, 8>& cords, buffer::BufferPool& buffers,
                                          std::size_t rows, float dt, const stream::StreamShape& shape,
                                          std::size_t capacity) {
    // Neither row 0 nor the memory can be kept: no socket need be looked at.
    if (rows == 0 || !held_basis.current || pool.settled_rows < rows) return false;
    // A steady clock's next edge falls where the last spacing puts it: a block that reaches it
    // starts a row, and looking at its sockets first would only be done again by the loops. An
    // edge overdue (the clock stopped or slowed) is no guide, and the sockets are looked at.
    if (spacing < tick_length && std::uint64_t{spacing} + rows >= tick_length) return false;
    // Held in place rather than pointed at: the tests of the quiet rows then read an input's
    // record without a load of its address first.
    std::array<InputPort, 8> inputs;
    // Unrolled: eight stores, without the steps of a loop.
#pragma GCC unroll 8
    for (InputPort& port : inputs) port.present = false;
    const std::uint64_t own = live_voices(shape);
    const std::uint64_t per_voice = shape.lanes_per_voice();
    const std::uint64_t limit = slot_limit(*this, capacity);
    // The inputs no row without an edge is looked at for (the jump's targets, read on its edge
    // alone, and the pattern select, not read at all) count only for their voices, and those only
    // where the tracker's own voices fill fewer lanes than it can play: else the block's live
    // count is its limit whatever the inputs hold (and not 0: the tracker has a voice), and they
    // are not looked at.
    const bool own_fill = own != 0 && own * per_voice >= limit;
    std::uint64_t voices = 0;
    const RowEdges edges{*this};
    const std::uint32_t now = buffers.sub_block();
    // The inputs' sites stand for the tables they were taken under alone.
    input_sites.hold_to(buffers.layout());
    std::size_t quiet_end = rows;
    bool rises_first = false;
    // Each input looked at by a step of its own, its index a constant: through a loop over the
    // indices, every input's cord list and row record was reached by an address computed anew.
    // `Counts`: the inputs' voices may move the live count (the own voices do not fill the
    // limit); else nothing of their shapes is kept.
    const auto look = [&]<bool Counts, std::size_t i>(
        std::bool_constant<Counts>, std::integral_constant<std::size_t, i>) __attribute__((always_inline)) {
        const auto& list = cords.inputs[i];
        if (list.size() == 0) return;
        const auto p = read_input(input_sites.of[i], buffers, list[0].socket, now);
        if (p.live == 0) return;
        if constexpr (Counts) voices = std::max(voices, module::detail::live_voices(p.live, p.shape));
        // The rows of the inputs a row is looked at for, and the quiet rows' scan (`scan_busy_rows`
        // from row 1) while they are at hand, the jump trigger's only where it is fed; the others
        // count for their voices alone.
        if constexpr (i == 0 || i == 1 || i == 2 || i == 4 || i == 7) {
            inputs[i].rows = InputRows{p.samples, p.lanes, module::detail::read_repeats(p.repeats_from)};
            inputs[i].present = true;
            scan_input<true, i>(inputs[i].rows, 1, edges[i], quiet_end, rises_first);
        }
    };
    const auto look_all = [&]<bool Counts>(std::bool_constant<Counts> counts) __attribute__((always_inline)) {
        using std::integral_constant;
        look(counts, integral_constant<std::size_t, 0>{});
        look(counts, integral_constant<std::size_t, 1>{});
        look(counts, integral_constant<std::size_t, 2>{});
        look(counts, integral_constant<std::size_t, 4>{});
        look(counts, integral_constant<std::size_t, 7>{});
        if constexpr (Counts) {
            look(counts, integral_constant<std::size_t, 3>{});
            look(counts, integral_constant<std::size_t, 5>{});
            look(counts, integral_constant<std::size_t, 6>{});
        }
    };
    // Where the own voices fill the limit, no input's voices can move the live count.
    if (own_fill) {
        look_all(std::false_type{});
    } else {
        look_all(std::true_type{});
    }
    voices = std::max(own, voices);
    // No voice: the loops publish every output empty.
    if (voices == 0) return false;
    // The limit lies within the capacity: own voices filling it fill the lanes up to it.
    const std::uint64_t live =
        own_fill ? limit
                 : std::min<std::uint64_t>(
                       std::max<std::uint64_t>(std::min<std::uint64_t>(voices * per_voice, capacity), 1), limit);
    if (quiet_end != rows || rises_first ||
        !held_still_current(inputs[4] ? inputs[4]->samples[0] : 0.0f, state.solo_lanes_mask, live))
        return false;
    // Bit o for output o, as the loops take it.
    const auto wired = static_cast<std::uint32_t>(cords.wired_outputs());
    // As the loops publish the count `process_wide` answers, every voice said to sound, as it says,
    // with PN's range promise (`output_bounded`).
    const std::uint32_t word = module::detail::published(live);
    const auto word_of = [&](std::size_t o) {
        return output_bounded(o) ? word | static_cast<std::uint32_t>(buffer::kLiveBounded) : word;
    };
    // Nothing glides: the block is kept whole where every wired output's memory holds the block
    // before settled from row 0 and its socket's records stand as the first row's publication
    // would leave them, each socket's records tested in the one look-up that finds its block,
    // and the block published through its flag records without a look-up again. The sockets'
    // blocks are published at the capacity, which their lanes hold: rows within the sub-block's
    // frames lie inside them.
    if (held_basis.glides_left == 0 && rows <= buffers.frames()) {
        // The block before was such a block, published so: where each wired output's socket
        // still holds that publication (its region's writer, and its last publication that
        // one), its records stand as it left them, and this block's would leave them the same.
        const StandingKept& k = standing_kept;
        if (k.at != 0 && k.at + 1 == now && k.word == word && k.wired == wired && k.capacity == capacity &&
            k.layout == buffers.layout()) {
            const auto holds = [&]<std::size_t o>(std::integral_constant<std::size_t, o>)
                __attribute__((always_inline)) {
                const auto& socket = cords.output_sockets[o];
                return !socket || (socket->index == k.sockets[o] &&
                                   buffer::BufferPool::standing_since(k.sites[o], k.at) != nullptr &&
                                   BlockStores::unsettled(pool, o, k.samples[o], false) == 0);
            };
            if (each_index<8>(holds)) {
                count_ramps(*this, dt);
                pass_kept_first_row(*this, inputs);
                keep_quiet_block(*this, inputs, wired, edges, rows, live);
                each_index<8>([&]<std::size_t o>(
                    std::integral_constant<std::size_t, o>) __attribute__((always_inline)) {
                    if (cords.output_sockets[o])
                        buffers.publish_standing(buffer::BufferPool::Standing{k.samples[o], &k.sites[o].flags->live},
                                                 word_of(o));
                    return true;
                });
                standing_kept.at = now;
                return true;
            }
        }
        std::array<buffer::BufferPool::Standing, 8> standing;
        const auto stands = [&]<std::size_t o>(std::integral_constant<std::size_t, o>) __attribute__((always_inline)) {
            const auto& socket = cords.output_sockets[o];
            if (!socket) return true;
            standing[o] = buffers.standing_block(*socket, capacity, word_of(o), module::io::ALL_VOICES,
                                                 module::detail::stored_repeats(1), module::io::ALL_VOICES);
            return standing[o].live != nullptr && BlockStores::unsettled(pool, o, standing[o].samples, false) == 0;
        };
        if (each_index<8>(stands)) {
            count_ramps(*this, dt);
            pass_kept_first_row(*this, inputs);
            keep_quiet_block(*this, inputs, wired, edges, rows, live);
            each_index<8>([&]<std::size_t o>(std::integral_constant<std::size_t, o>) __attribute__((always_inline)) {
                if (cords.output_sockets[o]) buffers.publish_standing(standing[o], word_of(o));
                return true;
            });
            keep_standing_sites(*this, cords, buffers, now, word, wired, capacity, standing);
            return true;
        }
    }
    // Each wired output's socket, looked at as the loops take it.
    std::array<buffer::BufferPool::Written, 8> targets;
    std::array<float*, 8> samples;
    std::array<module::io::VoiceMask, 8> held;
    // As the socket holds it: the publication takes it back so.
    std::array<std::uint16_t, 8> kept;
    const std::size_t need = rows * capacity;
    // Not 0 unless `process_wide` would keep the block whole (`kept_whole`): nothing glides and
    // every wired output's memory holds the block before, settled from row 0. The pool's record
    // covers the block's rows: the first test above asked. Each output's terms are or-ed in,
    // without a branch, and the sum is tested once after the last.
    std::uintptr_t unsettled = held_basis.glides_left;
    // As the inputs, each output by a step of its own; false: the loops are left the block.
    const auto take = [&]<std::size_t o>(std::integral_constant<std::size_t, o>) __attribute__((always_inline)) {
        const auto& socket = cords.output_sockets[o];
        if (!socket) return true;
        const auto block = buffers.write_block<true>(*socket, capacity);
        // Left to the loops, which check it.
        if (need > block.len) return false;
        targets[o] = block.target;
        samples[o] = block.samples;
        held[o] = block.held;
        kept[o] = block.kept_repeats_from;
        unsettled |= BlockStores::unsettled(pool, o, block.samples, block.kept_repeats_from == 0xFFFF);
        return true;
    };
    if (!each_index<8>(take)) return false;
    count_ramps(*this, dt);
    if (unsettled == 0) {
        pass_kept_first_row(*this, inputs);
        keep_quiet_block(*this, inputs, wired, edges, rows, live);
        // The records of the first row. Nothing was stored, so a socket whose block before was
        // published so already keeps every record but the sub-block's stamp. Each output by a
        // step of its own, as it was taken.
        each_index<8>([&]<std::size_t o>(std::integral_constant<std::size_t, o>) __attribute__((always_inline)) {
            if (cords.output_sockets[o])
                buffers.publish_kept<true>(targets[o], kept[o], word_of(o), capacity, module::io::ALL_VOICES,
                                           module::detail::stored_repeats(1));
            return true;
        });
        return true;
    }
    // A glide still moves or some memory must be stored again: the rows are stored as
    // `process_wide` stores them, into the ports the loops would hand it.
    OutputPorts ports;
    for (std::uint32_t left = wired; left != 0; left &= left - 1) {
        const auto o = static_cast<std::size_t>(std::countr_zero(left));
        ports[o] = module::io::PortBufMut{samples[o], need, capacity, held[o], module::detail::read_repeats(kept[o])};
    }
    std::uint32_t stored = 0;
    const std::array<std::size_t, 8> changed = store_quiet_block(*this, inputs, ports, rows, live, stored);
    for (std::uint32_t left = wired; left != 0; left &= left - 1) {
        const auto o = static_cast<std::size_t>(std::countr_zero(left));
        const std::uint16_t repeats = module::detail::stored_repeats(changed[o] + 1);
        // An output whose memory nothing was stored into holds the rows it was last published
        // with: where its records stand, its readers' stamps are left to say so.
        if ((stored >> o & 1u) == 0)
            buffers.publish_written<true>(targets[o], word_of(o), capacity, module::io::ALL_VOICES, repeats);
        else
            buffers.publish_written(targets[o], word_of(o), capacity, module::io::ALL_VOICES, repeats);
    }
    return true;
}

module::processor::Outputs<8> TrackerSequencer::tick_mut(module::processor::NoLaneState&,
                                                         const module::processor::Inputs<8>& in, float) {
    block_sample = 0;
    lanes_moved();
    (void)advance_one_sample(in);
    return compute_lane_outputs(0, in[4].value_or(0.0f), state.solo_lanes_mask);
}

}  // namespace vantel_dsp::modules::tracker_sequencer
