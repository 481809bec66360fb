#include "vantel_dsp/modules/clock/clock.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/modules/shared/output_rows.hpp"

namespace vantel_dsp::modules::clock {

song_data::TransportState Clock::fresh_transport() {
    song_data::TransportState t;
    t.tempo = 120.0f;
    t.speed = 6;
    return t;
}

Clock::Clock(const Clock& other)
    : song_data::SongDataConsumer(),
      state(other.state),
      transport(other.transport),
      tick_phase(other.tick_phase),
      tick_in_line(other.tick_in_line),
      odd_line(other.odd_line),
      hold_next_line(false),
      pending_reset(other.pending_reset) {}

Clock& Clock::operator=(const Clock& other) {
    if (this != &other) *this = Clock(other);
    return *this;
}

bool Clock::has_song() const {
    return std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return t.has_value() && *t; });
}

void Clock::rewind() {
    tick_phase = 0.0;
    tick_in_line = 0;
    odd_line = false;
    transport.reset(state.bpm.value, state.speed.value, tracks);
}

void Clock::pre_block(std::span<module::processor::NoLaneState>) {
    if (!cue) return;
    const auto c = cue->read();
    if (c.sequence == cue_seen) return;
    cue_seen = c.sequence;
    const bool moved = c.position != transport.position || c.row != transport.row;
    transport.cue_to(c.position, c.row);
    hold_next_line = moved && c.flag;
}

float Clock::take_reset() {
    if (pending_reset == PendingReset::Pulse) {
        pending_reset = PendingReset::None;
        return 1.0f;
    }
    if (pending_reset == PendingReset::RewindOnRun && state.running) {
        rewind();
        pending_reset = PendingReset::None;
        return 1.0f;
    }
    return 0.0f;
}

Clock::LineTiming Clock::timing(float dt) {
    const bool song = has_song();
    if (state.running && song) transport.consume_pending_tick0(tracks);
    return timing_of(dt, song);
}

Clock::LineTiming Clock::timing_of(float dt, bool song) const {
    LineTiming t;
    t.running = state.running;
    t.song = song;
    const float bpm = t.song ? transport.tempo : state.bpm.value;
    const std::uint32_t speed = std::max<std::uint32_t>(1, t.song ? transport.speed : state.speed.value);
    t.ticks_per_line = speed * (t.song ? transport.line_lengths() : 1u);
    const double swing = state.swing.value;
    t.tick_len = 2.5 / (static_cast<double>(bpm) * static_cast<double>(dt)) * (odd_line ? 1.0 - swing : 1.0 + swing);
    t.finite = std::isfinite(t.tick_len);
    t.line_len = t.ticks_per_line * t.tick_len;
    t.half_line = t.line_len / 2.0;
    t.half_tick = t.tick_len / 2.0;
    return t;
}

bool Clock::step(const LineTiming& t) {
    if (!t.running) return false;
    tick_phase += 1.0;
    if (tick_phase < t.tick_len) return false;
    tick_phase -= t.tick_len;
    if (++tick_in_line < t.ticks_per_line) return false;
    end_line(t);
    return true;
}

void Clock::end_line(const LineTiming& t) {
    tick_in_line = 0;
    odd_line = !odd_line;
    if (t.song) {
        if (hold_next_line) {
            hold_next_line = false;
        } else {
            const auto scan = transport.scan_at(transport.position, transport.row, tracks);
            transport.advance_line(scan, tracks);
        }
    }
}

std::size_t Clock::exact_steps(double phase, double below, std::size_t most) noexcept {
    // From 1 up to 2^53 the spacing of the doubles about a phase divides 1, so adding 1.0 is exact
    // while the sum stays below the next power of two: k steps then make phase + k, bit for bit.
    if (!(phase >= 1.0 && phase < 0x1p53)) return 0;
    const double power = std::bit_cast<double>(std::bit_cast<std::uint64_t>(phase) & 0x7ff0000000000000u);
    const double end = std::min(2.0 * power, below);
    // phase + k is exact below `end` and rounds to `end` or more from there on, so each test is
    // exact too; the estimate only saves steps of the search. Most calls ask for a block that
    // stays inside one binade and one tick: the whole count answers, without the search.
    if (phase + static_cast<double>(most) < end) return most;
    const double room = std::floor(end - phase);
    std::size_t n = room >= static_cast<double>(most) ? most : room > 0.0 ? static_cast<std::size_t>(room) : 0;
    while (n > 0 && !(phase + static_cast<double>(n) < end)) --n;
    while (n < most && phase + static_cast<double>(n + 1) < end) ++n;
    return n;
}

namespace {

// Row r's outputs from its tick phase, as `outputs` gives them while running at a finite tempo.
// Without a cord from the phase output (an imported song wires none) its division is left out:
// no other output and nothing of the clock's state reads it.
template <bool Phase>
inline void put_row(const std::array<float*, 4>& column, std::size_t r, [[maybe_unused]] double line_len,
                    double half_line, double half_tick, double start, double tick_phase) {
    const double p = start + tick_phase;
    column[Clock::kLine][r] = p < half_line ? 1.0f : 0.0f;
    column[Clock::kTick][r] = tick_phase < half_tick ? 1.0f : 0.0f;
    if constexpr (Phase) column[Clock::kPhase][r] = static_cast<float>(p / line_len);
    column[Clock::kReset][r] = 0.0f;
}

// Rows r to r + n - 1 at tick phases phase + 1 to phase + n, each sum exact, four rows a step.
template <bool Phase>
void put_run(const std::array<float*, 4>& column, std::size_t r, std::size_t n, double line_len, double half_line,
             double half_tick, double start, double phase) {
    using D2 = double __attribute__((vector_size(16)));
    using L2 = std::int64_t __attribute__((vector_size(16)));
    using I4 = std::int32_t __attribute__((vector_size(16)));
    using F4 = float __attribute__((vector_size(16)));
    const I4 one = std::bit_cast<I4>(F4{1.0f, 1.0f, 1.0f, 1.0f});
    const F4 zero{};
    float* const line_out = column[Clock::kLine] + r;
    float* const tick_out = column[Clock::kTick] + r;
    [[maybe_unused]] float* const phase_out = column[Clock::kPhase] + r;
    float* const reset_out = column[Clock::kReset] + r;
    // Whole numbers, so their own steps are exact.
    D2 count{1.0, 2.0};
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const D2 ph0 = phase + count;
        count += 2.0;
        const D2 ph1 = phase + count;
        count += 2.0;
        const D2 p0 = start + ph0;
        const D2 p1 = start + ph1;
        const L2 line0 = p0 < half_line, line1 = p1 < half_line;
        const L2 tick0 = ph0 < half_tick, tick1 = ph1 < half_tick;
        const I4 line = __builtin_shufflevector(std::bit_cast<I4>(line0), std::bit_cast<I4>(line1), 0, 2, 4, 6);
        const I4 tick = __builtin_shufflevector(std::bit_cast<I4>(tick0), std::bit_cast<I4>(tick1), 0, 2, 4, 6);
        const I4 line_bits = line & one, tick_bits = tick & one;
        std::memcpy(line_out + k, &line_bits, sizeof line_bits);
        std::memcpy(tick_out + k, &tick_bits, sizeof tick_bits);
        if constexpr (Phase) {
            const F4 q = __builtin_convertvector(__builtin_shufflevector(p0 / line_len, p1 / line_len, 0, 1, 2, 3), F4);
            std::memcpy(phase_out + k, &q, sizeof q);
        }
        std::memcpy(reset_out + k, &zero, sizeof zero);
    }
    for (; k < n; ++k)
        put_row<Phase>(column, r + k, line_len, half_line, half_tick, start, phase + static_cast<double>(k + 1));
}

}  // namespace

template <bool Phase>
std::size_t Clock::run_line(const LineTiming& t, std::size_t from, std::size_t to, const std::array<float*, 4>& column,
                            bool& ended) {
    // The same additions as `step`: a tick's phase is a running sum whose rounding depends on every
    // step before, so it is worked out from the row count only over rows where each step is exact.
    const double line_len = t.line_len, half_line = t.half_line, half_tick = t.half_tick;
    double phase = tick_phase;
    std::uint16_t tick = tick_in_line;
    double start = tick * t.tick_len;
    ended = false;
    std::size_t r = from;
    while (r < to) {
        if (const std::size_t n = exact_steps(phase, t.tick_len, to - r)) {
            put_run<Phase>(column, r, n, line_len, half_line, half_tick, start, phase);
            phase += static_cast<double>(n);
            r += n;
            if (r == to) break;
        }
        phase += 1.0;
        if (phase >= t.tick_len) {
            phase -= t.tick_len;
            if (++tick >= t.ticks_per_line) {
                tick = 0;
                ended = true;
            }
            start = tick * t.tick_len;
        }
        put_row<Phase>(column, r, line_len, half_line, half_tick, start, phase);
        ++r;
        if (ended) break;
    }
    tick_phase = phase;
    tick_in_line = tick;
    if (ended) end_line(t);
    return r;
}

namespace {

// A block of `rows` inside one tick in which neither gate moves: each gate holds one value, so
// the rows are filled without a phase worked out for each. None for any other block. Nothing is
// written or stepped: the tick phase the block ends on is answered.
struct Steady {
    double last;
    float line;
    float tick;
};
template <class Timing>
std::optional<Steady> steady_of(const Clock& c, const Timing& t, std::size_t rows) {
    if (!t.running || !t.finite || rows == 0) return std::nullopt;
    // The block's last phase by the same additions as `run_line`: exact runs at once, each row
    // that crosses a power of two or starts below 1 on its own. A tick that ends declines.
    double last = c.tick_phase;
    for (std::size_t r = 0; r < rows;) {
        if (const std::size_t n = Clock::exact_steps(last, t.tick_len, rows - r)) {
            last += static_cast<double>(n);
            r += n;
            continue;
        }
        last += 1.0;
        if (!(last < t.tick_len)) return std::nullopt;
        ++r;
    }
    // Within one tick the phase never falls and the line's start is one number, so each gate
    // compares a sum that never falls from row to row (a rounding add keeps the order): when its
    // first and last rows agree, every row between does.
    const double first = c.tick_phase + 1.0;
    const double start = c.tick_in_line * t.tick_len;
    const bool line = start + first < t.half_line;
    const bool tick = first < t.half_tick;
    if ((start + last < t.half_line) != line || (last < t.half_tick) != tick) return std::nullopt;
    return Steady{last, line ? 1.0f : 0.0f, tick ? 1.0f : 0.0f};
}

// The repeat record of a column holding `first` and then `rest`.
std::size_t held_repeats(std::size_t rows, float first, float rest) noexcept {
    return rows >= 2 && std::bit_cast<std::uint32_t>(first) != std::bit_cast<std::uint32_t>(rest) ? 2 : 1;
}

// A steady block without the phase output wired: the gates held, the reset +0 after its first
// row. Declines (false, nothing written or stepped) any other block.
template <class Timing>
bool steady_block(Clock& c, const Timing& t, float reset, module::io::WideContext<0, 4>& ctx) {
    const std::size_t rows = ctx.rows;
    if (ctx.outputs[Clock::kPhase]) return false;
    const std::optional<Steady> steady = steady_of(c, t, rows);
    if (!steady) return false;
    const auto hold = [&](std::size_t o, float first, float rest) {
        if (!ctx.outputs[o]) return;
        hold_column(*ctx.outputs[o], rows, first, rest);
        ctx.output_repeats_from[o] = held_repeats(rows, first, rest);
    };
    hold(Clock::kLine, steady->line, steady->line);
    hold(Clock::kTick, steady->tick, steady->tick);
    hold(Clock::kReset, reset, 0.0f);
    c.tick_phase = steady->last;
    return true;
}

}  // namespace

module::processor::Outputs<4> Clock::outputs(const LineTiming& t, std::uint16_t tick_in_line, double tick_phase,
                                             float reset) {
    module::processor::Outputs<4> out{};
    out[kReset] = reset;
    if (!t.finite) {
        // At tempo 0 no boundary is ever reached: the tick stays high, the line low, no phase.
        out[kTick] = t.running ? 1.0f : 0.0f;
        return out;
    }
    const double p = tick_in_line * t.tick_len + tick_phase;
    if (t.running) {
        out[kLine] = p < t.half_line ? 1.0f : 0.0f;
        out[kTick] = tick_phase < t.half_tick ? 1.0f : 0.0f;
    }
    out[kPhase] = static_cast<float>(p / t.line_len);
    return out;
}

module::processor::Outputs<4> Clock::tick_mut(module::processor::NoLaneState&, const module::processor::Inputs<0>&,
                                              float dt) {
    const float reset = take_reset();
    const LineTiming t = timing(dt);
    step(t);
    return outputs(t, tick_in_line, tick_phase, reset);
}

std::optional<std::uint64_t> Clock::process_wide(module::io::WideContext<0, 4>& ctx) {
    if (ctx.lanes != 1 || ctx.capacity != 1 || ctx.rows > kMaxRows) return std::nullopt;
    const std::size_t rows = ctx.rows;
    std::array<std::array<float, kMaxRows>, 4> unwired;
    std::array<float*, 4> column{};
    for (std::size_t o = 0; o < 4; ++o) {
        if (ctx.outputs[o]) {
            VANTEL_ASSERT(ctx.outputs[o]->stride == 1, "a one-lane clock's outputs are packed rows");
            column[o] = ctx.outputs[o]->samples;
        } else {
            column[o] = unwired[o].data();
        }
    }
    const bool phase_wired = ctx.outputs[kPhase].has_value();
    // A reset is due only on a block's first sample: the toggles that arm one move between blocks.
    const float reset = take_reset();
    // Within a block only a line's end changes the tempo, the speed, the line's length or the
    // swing's side; the song and the toggles stay as they are. So the rows of one line are one run.
    LineTiming t = timing(ctx.dt);
    if (steady_block(*this, t, reset, ctx)) return 1;
    bool ended = false;
    std::size_t r = 0;
    while (r < rows) {
        if (ended) t = timing(ctx.dt);
        if (!t.running || !t.finite) {
            ended = step(t);
            const auto y = outputs(t, tick_in_line, tick_phase, 0.0f);
            for (std::size_t o = 0; o < 4; ++o) column[o][r] = y[o];
            ++r;
            continue;
        }
        r = phase_wired ? run_line<true>(t, r, rows, column, ended) : run_line<false>(t, r, rows, column, ended);
    }
    column[kReset][0] = reset;
    // Every row after the first holds +0 on the reset output, so only the first can differ.
    ctx.output_repeats_from[kReset] = rows >= 2 && std::bit_cast<std::uint32_t>(reset) != 0 ? 2 : 1;
    // An unwired output's record is published nowhere.
    for (std::size_t o : {kLine, kPhase, kTick})
        if (ctx.outputs[o]) ctx.output_repeats_from[o] = last_change(column[o], rows) + 1;
    return 1;
}

// The steady block taken from the sockets, before the loops build a context for it: most of a
// song's blocks lie inside one tick. Only where the block's first steps change nothing (no reset
// due, no first tick of a line left to read) is it judged here, so that a block declined runs the
// full path from the state it found.
bool Clock::publish_kept_block(const module::cordman::Cordman<0, 4>& cords, buffer::BufferPool& pool, std::size_t rows,
                               float dt, const stream::StreamShape&, std::size_t capacity) {
    if (capacity != 1 || rows > kMaxRows || cords.output_sockets[kPhase]) return false;
    if (pending_reset == PendingReset::Pulse || (pending_reset == PendingReset::RewindOnRun && state.running))
        return false;
    const bool song = has_song();
    if (state.running && song && transport.first_tick != song_data::TransportState::consumed) return false;
    const std::optional<Steady> steady = steady_of(*this, timing_of(dt, song), rows);
    if (!steady) return false;
    // Each wired output as the loops take it, hold it and publish it: one live lane, every voice
    // said to sound.
    const std::uint32_t word = module::detail::published(1);
    const auto hold = [&](std::size_t o, float first, float rest) {
        const auto& socket = cords.output_sockets[o];
        if (!socket) return;
        const auto block = pool.write_block<true>(*socket, 1);
        VANTEL_ASSERT(rows <= block.len, "a block lies within its socket");
        // Where the memory keeps the output's own block and already holds these values bit for
        // bit, `hold_column` would store nothing that differs, so the socket is published as
        // standing and a reader whose block was a fixed point need not run again.
        const auto same = [](float a, float b) {
            return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
        };
        const bool kept = rows != 0 && block.kept_repeats_from <= 2 && same(block.samples[0], first) &&
                          (rows < 2 || same(block.samples[1], rest));
        const std::uint16_t repeats = module::detail::stored_repeats(held_repeats(rows, first, rest));
        if (kept) {
            pool.publish_kept<true>(block.target, block.kept_repeats_from, word, 1, module::io::ALL_VOICES, repeats);
            return;
        }
        hold_column(module::io::PortBufMut{block.samples, rows, 1, block.held,
                                           module::detail::read_repeats(block.kept_repeats_from)},
                    rows, first, rest);
        pool.publish_kept(block.target, block.kept_repeats_from, word, 1, module::io::ALL_VOICES, repeats);
    };
    hold(kLine, steady->line, steady->line);
    hold(kReset, 0.0f, 0.0f);
    hold(kTick, steady->tick, steady->tick);
    tick_phase = steady->last;
    return true;
}

void Clock::on_param_changed(ParamId id, const ParamValue&) {
    if (id.value == 0) transport.tempo = state.bpm.value;
    if (id.value == 1) transport.speed = state.speed.value;
}

void Clock::on_toggle_changed(ToggleId id, bool on) {
    if (id.value != 0 || on) return;
    if (state.reset_on_stop) {
        rewind();
        pending_reset = PendingReset::Pulse;
    } else if (state.reset_on_run) {
        pending_reset = PendingReset::RewindOnRun;
    }
}

void Clock::on_state_loaded() {
    transport.tempo = state.bpm.value;
    transport.speed = state.speed.value;
}

song_data::TrackList Clock::set_tracks(song_data::TrackList next) {
    next.loops = transport.take_loops(next.tracks, std::move(next.loops));
    tracks.swap(next.tracks);
    return next;
}

std::shared_ptr<song_data::TransportCue> Clock::set_transport_cue(std::shared_ptr<song_data::TransportCue> next,
                                                                  std::uint8_t) {
    cue_seen = next ? next->read().sequence : 0;
    cue.swap(next);
    return next;
}

}  // namespace vantel_dsp::modules::clock

template class VANTEL_PACK_OF(vantel_dsp::modules::clock::Clock);
