/*
 * Moves a song position line by line through the order lists of several tracks that share one
 * transport. Each line's cells are scanned for global effects, which set speed and tempo, decide a
 * row delay once per row, and choose where the next line lies. The first present track supplies
 * the order length, the delay rule and the loop style for the whole group. Loop state is kept per
 * track and lane and must be fitted to the tracks before it is indexed. A cue packed into one
 * atomic word carries positions between threads.
 */
#include "vantel_dsp/transport_state.hpp"

#include <algorithm>

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::song_data {

using formats::explode::EffectCode;
using formats::explode::NoteEvent;

namespace {

// A track counts as absent when its optional is empty or when the pointer inside is null, so both
// are tested before use.
const SequencerPatternData* first_present(Tracks tracks) noexcept {
    for (const auto& t : tracks)
        if (t && *t) return t->get();
    return nullptr;
}

// The pattern a track plays at `position`, or none where the position is not playable in it.
const Pattern* pattern_at(const SequencerPatternData& song, std::uint64_t position) noexcept {
    if (position >= song.sequence.size()) return nullptr;
    const auto& ref = song.sequence[position].ref;
    if (!ref || ref->index >= song.patterns.size()) return nullptr;
    return &song.patterns[ref->index];
}

// One track with a pattern here is enough; the others may have none at this position.
bool playable(std::uint64_t position, Tracks tracks) noexcept {
    for (const auto& t : tracks)
        if (t && *t && pattern_at(**t, position)) return true;
    return false;
}

// The check covers only the end of the cell list. A column at or past num_channels would read from
// the next row, so callers compare the column first.
const NoteEvent& cell_of(const Pattern& p, std::uint64_t row, std::uint64_t column) {
    const std::uint64_t index = row * p.num_channels + column;
    if (index >= p.cells.size()) vantel_core::fatal("a transport cell lies inside its pattern");
    return p.cells[index];
}

// The first playable position from `from` on, going on at 0 after the last.
std::optional<std::uint64_t> playable_from(std::uint64_t from, std::size_t n, Tracks tracks) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t p = (from % n + i) % n;
        if (playable(p, tracks)) return p;
    }
    return std::nullopt;
}

// The high nibble slides up and the low nibble down. Outside MOD and XM, a 15 in one nibble makes
// the other a fine step: 0x30 is +3, 0x03 is -3, 0x3F is fine +3 and 0xF3 is fine -3.
GlobalSlide global_slide(std::uint8_t x, TrackerFormat format) noexcept {
    const int h = x >> 4, l = x & 15;
    if (x == 0) return {format == TrackerFormat::MOD ? SlideKind::Ignored : SlideKind::Resume, 0};
    if (format == TrackerFormat::MOD || format == TrackerFormat::XM)
        return {SlideKind::Normal, static_cast<std::int16_t>(h != 0 ? h : -l)};
    // The tests run from special to general: 0xFF must come before the other 15 cases, and 0xF0
    // and 0x0F are full normal slides rather than fine steps of zero.
    if (h == 15 && l == 15) return {SlideKind::Fine, 15};
    if (h == 15 && l > 0) return {SlideKind::Fine, static_cast<std::int16_t>(-l)};
    if (h == 15) return {SlideKind::Normal, 15};
    if (h == 0 && l == 15) return {SlideKind::Normal, -15};
    if (h == 0) return {SlideKind::Normal, static_cast<std::int16_t>(-l)};
    if (l == 15) return {SlideKind::Fine, static_cast<std::int16_t>(h)};
    if (l == 0) return {SlideKind::Normal, static_cast<std::int16_t>(h)};
    // Here both nibbles are 1 to 14. S3M lets the low one win, so 0x35 slides by -5.
    if (format == TrackerFormat::S3M) return {SlideKind::Normal, static_cast<std::int16_t>(-l)};
    return {SlideKind::Ignored, 0};
}

}  // namespace

// Resets entries in place, including those beyond the counts in use, and keeps their storage, so
// nothing is allocated.
void TransportState::clear_loops() noexcept {
    shared_loop = {};
    for (auto& t : loops_)
        for (auto& l : t.lanes) l = {};
}

// Starts at the first playable position, or at 0 when there is none.
void TransportState::reset(float new_tempo, std::uint8_t new_speed, Tracks tracks) noexcept {
    const std::size_t n = num_positions(tracks);
    position = 0;
    for (std::size_t p = 0; p < n; ++p)
        if (playable(p, tracks)) {
            position = p;
            break;
        }
    row = 0;
    speed = new_speed;
    tempo = new_tempo;
    delay = unscanned;
    delay_count = 0;
    first_tick = pending;
    clear_loops();
}

// Takes position and row as given, without a range check; speed and tempo carry over.
void TransportState::cue_to(std::uint64_t new_position, std::uint64_t new_row) noexcept {
    position = new_position;
    row = new_row;
    first_tick = pending;
    delay = unscanned;
    clear_loops();
}

// Lists grow but never shrink, so going back to fewer tracks or lanes allocates nothing. The
// counts, not the vector sizes, say which entries are in use.
void TransportState::follow(Tracks tracks) {
    if (loops_.size() < tracks.size()) loops_.resize(tracks.size());
    // A track coming into use starts from count 0, so the loop below clears what an earlier song
    // may have left in its lanes.
    for (std::size_t t = tracks_; t < tracks.size(); ++t) loops_[t].count = 0;
    tracks_ = tracks.size();
    for (std::size_t t = 0; t < tracks_; ++t) {
        auto& tl = loops_[t];
        const std::size_t lanes = tracks[t] && *tracks[t] ? (*tracks[t])->lanes.size() : 0;
        if (tl.lanes.size() < lanes) tl.lanes.resize(lanes);
        for (std::size_t l = tl.count; l < lanes; ++l) tl.lanes[l] = {};
        tl.count = lanes;
    }
}

LoopLists TransportState::loops_for(Tracks tracks) {
    LoopLists made(tracks.size());
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const std::size_t lanes = tracks[t] && *tracks[t] ? (*tracks[t])->lanes.size() : 0;
        made[t].lanes.resize(lanes);
        made[t].count = lanes;
    }
    return made;
}

// Carries running loops over to lists made beforehand, so a song can be replaced without losing
// its place in a loop.
LoopLists TransportState::take_loops(Tracks tracks, LoopLists made) {
    const std::size_t kept = std::min({tracks_, made.size(), tracks.size()});
    for (std::size_t t = 0; t < kept; ++t) {
        TrackLoops& to = made[t];
        const TrackLoops& from = loops_[t];
        const std::size_t lanes = std::min({from.count, to.count, to.lanes.size()});
        // Only lanes present on both sides are copied; the rest keep the fresh state they were
        // made with.
        std::copy_n(from.lanes.begin(), lanes, to.lanes.begin());
    }
    // After the swap `made` holds the old lists, which go back to the caller instead of being
    // freed here.
    loops_.swap(made);
    tracks_ = kept;
    // Lists made for other tracks are fitted here, which is the only case that allocates.
    follow(tracks);
    return made;
}

TrackList TrackList::prepared(std::vector<std::optional<SharedSong>> tracks) {
    // The loop lists are sized from the tracks, so they must be made before the tracks are moved
    // away.
    LoopLists loops = TransportState::loops_for(tracks);
    return TrackList{std::move(tracks), std::move(loops)};
}

const ChannelLoop* TransportState::loop_of(std::size_t track, std::size_t lane) const noexcept {
    if (track >= tracks_ || lane >= loops_[track].count) return nullptr;
    return &loops_[track].lanes[lane];
}

RowScan TransportState::scan_at(std::uint64_t at_position, std::uint64_t at_row, Tracks tracks) const {
    RowScan scan;
    // Tracks and lanes are walked backwards and each field keeps the first value found, so the
    // last lane of the last track wins. Fields are settled separately: a jump and a break may come
    // from different lanes.
    for (std::size_t t = tracks.size(); t-- > 0;) {
        if (!tracks[t] || !*tracks[t]) continue;
        const SequencerPatternData& song = **tracks[t];
        const Pattern* pattern = pattern_at(song, at_position);
        if (!pattern || pattern->num_rows <= at_row) continue;
        for (std::size_t l = song.lanes.size(); l-- > 0;) {
            const std::uint64_t column = song.lanes[l].lane_column;
            if (column >= pattern->num_channels) continue;
            const NoteEvent& cell = cell_of(*pattern, at_row, column);
            const std::uint8_t p = cell.effect_val;
            switch (cell.effect_cmd) {
                case EffectCode::PositionJump:
                    if (!scan.jump) scan.jump = p;
                    break;
                case EffectCode::PatternBreak:
                    // IT writes the row in hexadecimal; the others write two decimal digits.
                    if (!scan.break_row)
                        scan.break_row =
                            song.format == TrackerFormat::IT ? p : static_cast<std::uint8_t>(p - 6 * (p >> 4));
                    break;
                case EffectCode::Extended:
                    if (p >= 0xE1 && p <= 0xEF && !scan.pattern_delay) scan.pattern_delay = p & 15;
                    break;
                case EffectCode::SetSpeed:
                    // The value range selects the meaning: 1 to 31 is speed, 32 and up is tempo,
                    // and 0 does nothing. Two cells can set both in one row.
                    if (p >= 1 && p <= 31 && !scan.speed) scan.speed = p;
                    if (p >= 32 && !scan.tempo) scan.tempo = p;
                    break;
                case EffectCode::SetGlobalVolume:
                    if (song.format != TrackerFormat::MOD && !scan.global_volume)
                        scan.global_volume =
                            std::min(static_cast<float>(p) / (song.format == TrackerFormat::IT ? 128.0f : 64.0f), 1.0f);
                    break;
                case EffectCode::GlobalVolumeSlide:
                    // An ignored or resuming slide also fills the field, so it hides slides in
                    // earlier lanes.
                    if (!scan.volume_slide) scan.volume_slide = global_slide(p, song.format);
                    break;
                default: break;
            }
        }
    }
    return scan;
}

void TransportState::decide_delay(Tracks tracks) {
    const RowScan scan = scan_global_effects(tracks);
    if (!scan.pattern_delay) {
        delay = no_delay;
        return;
    }
    const SequencerPatternData* first = first_present(tracks);
    const std::uint8_t n = *scan.pattern_delay;
    // The same delay of 2 becomes either one line three lengths long or two extra plays of the
    // row.
    if (first && first->row_delay == RowDelay::Stretches) {
        delay = stretched;
        delay_count = static_cast<std::uint8_t>(std::min(n + 1, 255));
    } else {
        delay = repeating;
        delay_count = n;
    }
}

// Applies a line's speed and tempo once, however often it is called. With no song present the tick
// stays pending, so the effects still apply when one arrives.
void TransportState::consume_pending_tick0(Tracks tracks) {
    if (first_tick == consumed || !first_present(tracks)) return;
    apply_tick0_speed(scan_global_effects(tracks));
    // On a repeated row the delay is already decided. Deciding it again would restart the count
    // and the row would never end.
    if (delay == unscanned) decide_delay(tracks);
    first_tick = consumed;
}

void TransportState::apply_tick0_speed(const RowScan& scan) noexcept {
    if (scan.speed) speed = std::max<std::uint8_t>(*scan.speed, 1);
    if (scan.tempo) tempo = static_cast<float>(*scan.tempo);
}

std::uint8_t TransportState::line_lengths() const noexcept {
    return delay == stretched ? std::max<std::uint8_t>(delay_count, 1) : 1;
}

// Leaves the current line, testing in order: a pending repeat, a pattern loop, a jump or break,
// then the next row. `scan` should describe the line being left, since its jump and break are used
// here.
Advance TransportState::advance_line(const RowScan& scan, Tracks tracks) {
    if (delay == unscanned) decide_delay(tracks);
    if (delay == repeating) {
        const std::uint8_t c = delay_count;
        // A count of 2 answers Repeat twice, going 2, 1, 0; the third call moves on, so the row
        // plays three times.
        delay = c >= 2 ? repeating : no_delay;
        delay_count = static_cast<std::uint8_t>(c == 0 ? 0 : c - 1);
        first_tick = pending_after_repeat;
        return Advance::Repeat;
    }
    // Must precede the lane loop below, which indexes the loop lists by track and lane.
    follow(tracks);

    const SequencerPatternData* first = first_present(tracks);
    const bool s3m = first && first->format == TrackerFormat::S3M;
    const bool moves_start = first && (first->format == TrackerFormat::S3M || first->format == TrackerFormat::IT);
    std::optional<std::uint64_t> loop_row;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (!tracks[t] || !*tracks[t]) continue;
        const SequencerPatternData& song = **tracks[t];
        const Pattern* pattern = pattern_at(song, position);
        if (!pattern || pattern->num_rows <= row) continue;
        for (std::size_t l = 0; l < song.lanes.size(); ++l) {
            const std::uint64_t column = song.lanes[l].lane_column;
            if (column >= pattern->num_channels) continue;
            const NoteEvent& cell = cell_of(*pattern, row, column);
            if (cell.effect_cmd != EffectCode::Extended || (cell.effect_val & 0xF0) != 0x60) continue;
            ChannelLoop& loop = s3m ? shared_loop : loops_[t].lanes[l];
            const std::uint8_t n = cell.effect_val & 15;
            if (n == 0) {
                loop.start_row = row;
            } else if (loop.remaining == 0) {
                // With a count of 2 the first visit stores 2 and jumps, the second lowers it to 1
                // and jumps, and the third ends the loop, so the section plays three times.
                loop.remaining = n;
                loop_row = loop.start_row;
            } else if (loop.remaining == 1) {
                loop.remaining = 0;
                // Moves the start past the finished loop, so a later loop end without its own
                // start does not return into it; capped at the last row.
                if (moves_start) loop.start_row = std::min<std::uint64_t>(row + 1, pattern->num_rows - 1u);
            } else {
                --loop.remaining;
                loop_row = loop.start_row;
            }
        }
    }
    first_tick = pending;
    delay = unscanned;
    // Tested after every lane has updated its counter. The last lane that asked to jump sets the
    // row, and a loop takes precedence over a jump or break on the same line.
    if (loop_row) {
        row = *loop_row;
        return Advance::Jumped;
    }

    const std::size_t n = num_positions(tracks);
    if (scan.jump || scan.break_row) {
        // A jump picks the position and a break the row, so both together land on that row of the
        // jump target. A break alone goes to the next position.
        std::uint64_t target = scan.jump ? std::uint64_t{*scan.jump} : position + 1;
        if (target >= n) target = 0;
        // Unplayable positions are skipped; if none can be played, the target itself is kept.
        position = playable_from(target, n, tracks).value_or(target);
        row = scan.break_row ? *scan.break_row : 0;
        return Advance::Jumped;
    }
    ++row;
    if (row < pattern_length_at(position, tracks)) return Advance::Next;
    row = 0;
    const std::uint64_t next = n == 0 || position + 1 >= n ? 0 : position + 1;
    position = playable_from(next, n, tracks).value_or(next);
    return Advance::Next;
}

// The first track with a pattern here sets the length for the group, even if another track's
// pattern is longer.
std::uint16_t TransportState::pattern_length_at(std::uint64_t at, Tracks tracks) const noexcept {
    for (const auto& t : tracks)
        if (t && *t)
            if (const Pattern* p = pattern_at(**t, at)) return p->num_rows;
    return 64;
}

std::size_t TransportState::num_positions(Tracks tracks) noexcept {
    const SequencerPatternData* first = first_present(tracks);
    return first ? first->sequence.size() : 0;
}

std::optional<std::uint64_t> TransportState::playing_position_from(std::uint64_t start, Tracks tracks) noexcept {
    if (!first_present(tracks)) return std::nullopt;
    return playable_from(start, num_positions(tracks), tracks);
}

// Wraps a target past the end to 0, so a jump to 12 among 10 positions gives 0. Unlike
// advance_line, it does not skip unplayable positions.
std::uint64_t jump_target_position(const RowScan& scan, std::uint64_t current, std::size_t positions) noexcept {
    const std::uint64_t target = scan.jump ? std::uint64_t{*scan.jump} : current + 1;
    return target < positions ? target : 0;
}

float GlobalVolume::slid(float volume, std::int16_t step, TrackerFormat format) noexcept {
    if (format == TrackerFormat::MOD) return volume;
    const float scale = format == TrackerFormat::IT ? 128.0f : 64.0f;
    return std::clamp(volume + static_cast<float>(step) / scale, 0.0f, 1.0f);
}

// Packs row in bits 0 to 15, position in 16 to 31, the flag in bit 32 and a 31-bit sequence above
// it. A single word keeps a reader from pairing the row of one cue with the position of another.
std::uint32_t TransportCue::publish(std::uint16_t position, std::uint16_t row, bool flag) noexcept {
    std::uint64_t old = word_.load(std::memory_order_acquire);
    std::uint32_t sequence = 0;
    std::uint64_t next = 0;
    do {
        // Recomputed on each retry, because a failed exchange reloads `old`; concurrent publishers
        // thus get different numbers. The mask wraps the sequence to 0.
        sequence = static_cast<std::uint32_t>(((old >> 33) + 1) & 0x7FFFFFFFu);
        next = std::uint64_t{row} | (std::uint64_t{position} << 16) | (std::uint64_t{flag} << 32) |
               (std::uint64_t{sequence} << 33);
    } while (!word_.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire));
    return sequence;
}

TransportCue::Cue TransportCue::read() const noexcept {
    const std::uint64_t w = word_.load(std::memory_order_acquire);
    // The narrowing casts drop the fields above the one wanted.
    return {static_cast<std::uint16_t>(w >> 16), static_cast<std::uint16_t>(w), static_cast<std::uint32_t>(w >> 33),
            ((w >> 32) & 1u) != 0};
}

}  // namespace vantel_dsp::song_data
