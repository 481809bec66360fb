#pragma once
// The song position and pace that the clock and the arranger each keep and step from all
// connected tracks together: order position, row, speed, tempo, pattern delay and pattern loops.
// Everything here runs on the audio path: no lock, no log, and only `follow` and `advance_line`
// allocate, when a track or a track's lane count grows beyond what the loop lists held. A consumer
// that takes a new track list on the audio path takes loop lists made for it beforehand
// (`TrackList::prepared`), so that it only moves.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vantel_dsp/song_data.hpp"

namespace vantel_dsp::song_data {

// One entry per song-data input; nothing where the input is not connected.
using Tracks = std::span<const std::optional<SharedSong>>;

struct ChannelLoop {
    std::uint64_t start_row = 0;
    std::uint8_t remaining = 0;  // jumps still to make; 0 = no loop running
    bool operator==(const ChannelLoop&) const = default;
};

// The loop state of one track's lanes.
struct TrackLoops {
    std::vector<ChannelLoop> lanes;  // never shrinks: surplus lanes are only out of count
    std::size_t count = 0;
};
using LoopLists = std::vector<TrackLoops>;

// A track list as a song-data consumer takes it: one optional song per track, and loop lists with
// room for every track's lanes, made where allocating is allowed.
struct TrackList {
    std::vector<std::optional<SharedSong>> tracks;
    LoopLists loops;

    static TrackList prepared(std::vector<std::optional<SharedSong>> tracks);
};

enum class SlideKind : std::uint8_t {
    Normal,   // steps on the row's ticks
    Fine,     // one step for the row
    Resume,   // parameter 0: the previous slide goes on
    Ignored,  // not a slide the format plays
};

struct GlobalSlide {
    SlideKind kind = SlideKind::Normal;
    std::int16_t step = 0;
    bool operator==(const GlobalSlide&) const = default;
};

// What one row holds of the song-wide effects.
struct RowScan {
    std::optional<float> global_volume;  // 0..1
    std::optional<GlobalSlide> volume_slide;
    std::optional<std::uint8_t> speed;
    std::optional<std::uint8_t> tempo;
    std::optional<std::uint8_t> jump;
    std::optional<std::uint8_t> break_row;
    std::optional<std::uint8_t> pattern_delay;
    bool operator==(const RowScan&) const = default;
};

enum class Advance : std::uint8_t { Next, Repeat, Jumped };

struct TransportState {
    static constexpr std::uint8_t unscanned = 255, no_delay = 0, repeating = 1, stretched = 2;
    static constexpr std::uint8_t pending = 0, pending_after_repeat = 1, consumed = 2;

    ChannelLoop shared_loop;  // S3M's one song-wide loop
    std::uint64_t position = 0;
    std::uint64_t row = 0;
    float tempo = 125.0f;
    std::uint8_t delay = unscanned;
    std::uint8_t delay_count = 0;
    std::uint8_t first_tick = pending;
    std::uint8_t speed = 6;

    void reset(float tempo, std::uint8_t speed, Tracks tracks) noexcept;
    void cue_to(std::uint64_t position, std::uint64_t row) noexcept;
    // Fits the loop lists to the tracks: entries that stay keep their state, new ones start clear.
    void follow(Tracks tracks);
    // Clear loop lists with room for every lane of `tracks`, for `take_loops`.
    static LoopLists loops_for(Tracks tracks);
    // As `follow`, with lists made by `loops_for(tracks)`: the loops of lanes that stay are moved
    // into them, and nothing is allocated. Answers the lists they replace, to be retired.
    LoopLists take_loops(Tracks tracks, LoopLists made);
    RowScan scan_at(std::uint64_t position, std::uint64_t row, Tracks tracks) const;
    RowScan scan_global_effects(Tracks tracks) const { return scan_at(position, row, tracks); }
    void consume_pending_tick0(Tracks tracks);
    void apply_tick0_speed(const RowScan& scan) noexcept;
    Advance advance_line(const RowScan& scan, Tracks tracks);
    std::uint8_t line_lengths() const noexcept;
    std::uint16_t pattern_length_at(std::uint64_t position, Tracks tracks) const noexcept;
    static std::size_t num_positions(Tracks tracks) noexcept;
    std::size_t positions_of(Tracks tracks) const noexcept { return num_positions(tracks); }
    static std::optional<std::uint64_t> playing_position_from(std::uint64_t start, Tracks tracks) noexcept;

    // The loop state of one lane of one track; none beyond what `follow` fitted.
    const ChannelLoop* loop_of(std::size_t track, std::size_t lane) const noexcept;
    std::size_t track_count() const noexcept { return tracks_; }

private:
    void clear_loops() noexcept;
    void decide_delay(Tracks tracks);
    LoopLists loops_;  // never shrinks either
    std::size_t tracks_ = 0;
};

std::uint64_t jump_target_position(const RowScan& scan, std::uint64_t current, std::size_t positions) noexcept;

struct GlobalVolume {
    // A global volume slide's step applied: /64 in S3M and XM, /128 in IT, nothing in MOD; 0..1.
    static float slid(float volume, std::int16_t step, TrackerFormat format) noexcept;
};

// A position handed to the transport from another thread: one 64-bit word written and read whole.
// Bits 0..15 row, 16..31 order position, 32 a flag, 33..63 a wrapping sequence number.
class TransportCue {
public:
    struct Cue {
        std::uint16_t position = 0;
        std::uint16_t row = 0;
        std::uint32_t sequence = 0;
        bool flag = false;
        bool operator==(const Cue&) const = default;
    };
    // The new sequence number.
    std::uint32_t publish(std::uint16_t position, std::uint16_t row, bool flag) noexcept;
    Cue read() const noexcept;
    std::uint64_t word() const noexcept { return word_.load(std::memory_order_acquire); }

private:
    std::atomic<std::uint64_t> word_{0};
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

}  // namespace vantel_dsp::song_data
