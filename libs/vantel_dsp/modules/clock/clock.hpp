#pragma once
// The Clock kind: the patch's time base. From a tempo, a speed (ticks per line) and a swing it
// makes a line clock, a tick clock, a reset pulse and a phase ramp over each line. Fed song data,
// it also walks the song's transport line by line, so the song's own speed and tempo commands,
// delays, loops and jumps shape its clocks; the Arranger of its group moves it through a cue.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/song_data.hpp"
#include "vantel_dsp/transport_state.hpp"

namespace vantel_dsp::modules::clock {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 bpm = ClampedF32::make(120.0f, 0.0f, 255.0f);
    ClampedU8 speed = ClampedU8::make(6, 1, 255);
    ClampedF32 swing = ClampedF32::make(0.0f, 0.0f, 0.5f);
    bool running = false;
    bool play_on_space = true;
    bool reset_on_run = true;
    bool reset_on_stop = false;

    template <class V>
    void fields(V& v) {
        v.required("bpm", bpm);
        v.required("speed", speed);
        v.required("swing", swing);
        v.required("running", running);
        v.required("play_on_space", play_on_space);
        v.required("reset_on_run", reset_on_run);
        v.required("reset_on_stop", reset_on_stop);
    }
    template <class V>
    void each_param(V&& v) {
        v(0, bpm);
        v(1, speed);
        v(2, swing);
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, running);
        v(1, play_on_space);
        v(2, reset_on_run);
        v(3, reset_on_stop);
    }
    bool operator==(const State&) const = default;
};

// What is due on the next sample.
enum class PendingReset : std::uint8_t { None = 0, Pulse = 1, RewindOnRun = 2 };

struct Clock : song_data::SongDataConsumer {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Clock;
    static constexpr module::Hooks HOOKS{module::Hook::PreBlock,       module::Hook::OnStateLoaded,
                                         module::Hook::OnParamChanged, module::Hook::OnToggleChanged,
                                         module::Hook::ShapeRule,      module::Hook::SongDataConsumer};
    using State = ::vantel_dsp::modules::clock::State;
    // A gate that holds over a block is left where its memory already holds it.
    static constexpr bool READS_KEPT_ROWS = true;
    // A block inside one tick is published from the sockets (`publish_kept_block`).
    static constexpr bool PUBLISHES_KEPT_BLOCKS = true;
    // Outputs by number.
    static constexpr std::size_t kLine = 0, kReset = 1, kPhase = 2, kTick = 3;
    // The longest sub-block.
    static constexpr std::size_t kMaxRows = 256;

    State state;
    std::vector<std::optional<song_data::SharedSong>> tracks;
    song_data::TransportState transport = fresh_transport();
    double tick_phase = 0.0;
    std::shared_ptr<song_data::TransportCue> cue;
    std::uint32_t cue_seen = 0;
    std::uint16_t tick_in_line = 0;
    bool odd_line = false;
    bool hold_next_line = false;
    PendingReset pending_reset = PendingReset::RewindOnRun;

    Clock() = default;
    // A copy keeps the transport and the phases but follows no song and no cue.
    Clock(const Clock& other);
    Clock& operator=(const Clock& other);
    Clock(Clock&&) noexcept = default;
    Clock& operator=(Clock&&) noexcept = default;

    module::processor::Outputs<4> tick_mut(module::processor::NoLaneState&, const module::processor::Inputs<0>&,
                                           float dt);
    // The same samples as tick_mut, a block at a time: the line's timing is worked out again
    // only after a line ends, since nothing else moves it within a block.
    std::optional<std::uint64_t> process_wide(module::io::WideContext<0, 4>& ctx);
    // A block inside one tick, in which neither gate moves, without a phase output: its outputs
    // held and published, as `process_wide` would, with no context built. False (nothing written
    // or stepped) for any other block, or where its first steps would move the transport or reset.
    bool publish_kept_block(const module::cordman::Cordman<0, 4>& cords, buffer::BufferPool& pool, std::size_t rows,
                            float dt, const stream::StreamShape& shape, std::size_t capacity);
    // Takes over a newly published cue: the song position jumps, the beat goes on.
    void pre_block(std::span<module::processor::NoLaneState>);
    void rewind();

    // Tempo and speed writes reach the running transport.
    void on_param_changed(ParamId id, const ParamValue&);
    void on_toggle_changed(ToggleId id, bool on);
    void on_state_loaded();

    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const { return module::fixed_shape(1, 1, 1); }
    song_data::SongDataConsumer* song_data_consumer() { return this; }
    song_data::TrackList set_tracks(song_data::TrackList next) override;
    std::shared_ptr<song_data::TransportCue> set_transport_cue(std::shared_ptr<song_data::TransportCue> next,
                                                               std::uint8_t role) override;

    bool has_song() const;
    // How many steps of 1.0 from a tick phase, at most `most`, are exact and stay below `below`:
    // over those the phase after k steps is phase + k. 0 below 1, where a step rounds.
    static std::size_t exact_steps(double phase, double below, std::size_t most) noexcept;

private:
    // What one sample's step and outputs read of the tempo, the speed and the song.
    struct LineTiming {
        bool running = false;
        bool song = false;
        std::uint32_t ticks_per_line = 1;
        double tick_len = 0.0;
        // Of tick_len: whether it is finite, the line's length, and the halves the gates test.
        bool finite = false;
        double line_len = 0.0;
        double half_line = 0.0;
        double half_tick = 0.0;
    };
    static song_data::TransportState fresh_transport();
    // The reset output of the next sample, taking any rewind that is due.
    float take_reset();
    LineTiming timing(float dt);
    // The timing as `timing` gives it once the song's first tick of the line is read.
    LineTiming timing_of(float dt, bool song) const;
    // One sample on; true when a line ended.
    bool step(const LineTiming& t);
    // The turn to the next line: the swing's side, and the song's next line.
    void end_line(const LineTiming& t);
    // Rows from `from` on, up to `to` or through the row a line ends on, whichever comes first,
    // stepped as `step` steps them while running at a finite tempo, their outputs written to the
    // columns (the phase output's only when `Phase`). Returns the row after the last; `ended`
    // tells whether a line ended on it.
    template <bool Phase>
    std::size_t run_line(const LineTiming& t, std::size_t from, std::size_t to, const std::array<float*, 4>& column,
                         bool& ended);
    static module::processor::Outputs<4> outputs(const LineTiming& t, std::uint16_t tick_in_line, double tick_phase,
                                                 float reset);
};

}  // namespace vantel_dsp::modules::clock

extern template class VANTEL_PACK_OF(vantel_dsp::modules::clock::Clock);
