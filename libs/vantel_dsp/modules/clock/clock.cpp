#include "vantel_dsp/modules/clock/clock.hpp"

#include <algorithm>
#include <cmath>

#include "vantel_dsp/module/module_pack_impl.hpp"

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

module::processor::Outputs<4> Clock::tick_mut(module::processor::NoLaneState&, const module::processor::Inputs<0>&,
                                              float dt) {
    float reset = 0.0f;
    if (pending_reset == PendingReset::Pulse) {
        pending_reset = PendingReset::None;
        reset = 1.0f;
    } else if (pending_reset == PendingReset::RewindOnRun && state.running) {
        rewind();
        pending_reset = PendingReset::None;
        reset = 1.0f;
    }
    const bool running = state.running;
    const bool song = has_song();
    if (running && song) transport.consume_pending_tick0(tracks);
    const float bpm = song ? transport.tempo : state.bpm.value;
    const std::uint32_t speed = std::max<std::uint32_t>(1, song ? transport.speed : state.speed.value);
    const std::uint32_t ticks_per_line = speed * (song ? transport.line_lengths() : 1u);
    const double swing = state.swing.value;
    const double tick_len =
        2.5 / (static_cast<double>(bpm) * static_cast<double>(dt)) * (odd_line ? 1.0 - swing : 1.0 + swing);
    if (running) {
        tick_phase += 1.0;
        if (tick_phase >= tick_len) {
            tick_phase -= tick_len;
            if (++tick_in_line >= ticks_per_line) {
                tick_in_line = 0;
                odd_line = !odd_line;
                if (song) {
                    if (hold_next_line) {
                        hold_next_line = false;
                    } else {
                        const auto scan = transport.scan_at(transport.position, transport.row, tracks);
                        transport.advance_line(scan, tracks);
                    }
                }
            }
        }
    }
    module::processor::Outputs<4> out{};
    out[kReset] = reset;
    if (!std::isfinite(tick_len)) {
        // At tempo 0 no boundary is ever reached: the tick stays high, the line low, no phase.
        out[kTick] = running ? 1.0f : 0.0f;
        return out;
    }
    const double line_len = ticks_per_line * tick_len;
    const double p = tick_in_line * tick_len + tick_phase;
    if (running) {
        out[kLine] = p < line_len / 2.0 ? 1.0f : 0.0f;
        out[kTick] = tick_phase < tick_len / 2.0 ? 1.0f : 0.0f;
    }
    out[kPhase] = static_cast<float>(p / line_len);
    return out;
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
