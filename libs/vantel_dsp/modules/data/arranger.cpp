#include "vantel_dsp/modules/data/arranger.hpp"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/modules/shared/output_rows.hpp"
#include "vantel_dsp/view_event.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::arranger::LaunchMode> {
    static constexpr std::string_view name = "LaunchMode";
    static constexpr std::array<std::string_view, 2> variants{"Instant", "Sync"};
};

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::arranger::Division> {
    static constexpr std::string_view name = "Division";
    static constexpr std::array<std::string_view, 7> variants{"Pattern", "Lines16", "Lines12", "Lines8",
                                                              "Lines6",  "Lines4",  "Line1"};
};

namespace vantel_dsp::modules::arranger {

using module::settings::apply_choice;
using module::settings::apply_optional_count;
using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

void apply_visible_positions(State& s, const ParamValue& v) { apply_optional_count(s.visible_positions, v); }
ParamValue read_visible_positions(const State& s) { return ParamValue::U16{s.visible_positions.value_or(0)}; }
void apply_visible_tracks(State& s, const ParamValue& v) { apply_optional_count(s.visible_tracks, v); }
ParamValue read_visible_tracks(const State& s) { return ParamValue::U16{s.visible_tracks.value_or(0)}; }
void apply_loop_start(State& s, const ParamValue& v) {
    if (auto* u = v.get_if<ParamValue::U16>()) s.loop_start = u->value;
}
ParamValue read_loop_start(const State& s) { return ParamValue::U16{s.loop_start}; }
void apply_loop_end(State& s, const ParamValue& v) {
    if (auto* u = v.get_if<ParamValue::U16>()) s.loop_end = u->value;
}
ParamValue read_loop_end(const State& s) { return ParamValue::U16{s.loop_end}; }
void apply_launch_mode(State& s, const ParamValue& v) { apply_choice<2>(s.launch_mode, v); }
ParamValue read_launch_mode(const State& s) { return ParamValue::U8{static_cast<std::uint8_t>(s.launch_mode)}; }
void apply_division(State& s, const ParamValue& v) { apply_choice<7>(s.division, v); }
ParamValue read_division(const State& s) { return ParamValue::U8{static_cast<std::uint8_t>(s.division)}; }
void apply_sections(State& s, const ParamValue& v) {
    if (auto* t = v.get_if<ParamValue::Str>()) s.sections = Sections::from_wire(t->value);
}
ParamValue read_sections(const State& s) { return ParamValue::Str{s.sections.to_wire()}; }

std::optional<LoopRange> State::play_mode() const {
    if (!looping) return std::nullopt;
    return LoopRange::make(loop_start, loop_end);
}

namespace {
const LayoutParamSpec<State> kLayout[] = {
    {&apply_visible_positions, &read_visible_positions, LayoutParamId{0}},
    {&apply_visible_tracks, &read_visible_tracks, LayoutParamId{1}},
    {&apply_loop_start, &read_loop_start, LayoutParamId{2}},
    {&apply_loop_end, &read_loop_end, LayoutParamId{3}},
    {&apply_launch_mode, &read_launch_mode, LayoutParamId{4}},
    {&apply_division, &read_division, LayoutParamId{5}},
    {&apply_sections, &read_sections, LayoutParamId{6}},
};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

namespace {
using song_data::SlideKind;

bool on_division(Division d, std::uint16_t row) {
    static constexpr std::uint16_t kEvery[] = {0, 16, 12, 8, 6, 4, 1};
    const std::uint16_t every = kEvery[static_cast<std::size_t>(d)];
    return every == 0 ? row == 0 : row % every == 0;
}
}  // namespace

bool Arranger::has_song() const {
    return std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return t.has_value() && *t; });
}

std::uint16_t Arranger::arrangement_positions() const {
    return static_cast<std::uint16_t>(std::min<std::size_t>(song_data::TransportState::num_positions(tracks), 0xFFFF));
}

module::processor::Outputs<5> Arranger::outputs() const {
    module::processor::Outputs<5> out{};
    out[kPos] = static_cast<float>(position);
    out[kJumpPosition] = jump_position;
    out[kJumpRow] = jump_row;
    out[kJumpTrigger] = jump_fired ? 1.0f : 0.0f;
    out[kVolume] = global_volume;
    return out;
}

module::processor::Outputs<5> Arranger::tick_mut(module::processor::NoLaneState&,
                                                 const module::processor::Inputs<3>& in, float) {
    const bool ln = line.rises(in[0]);
    const bool tk = tick.rises(in[1]);
    const bool rst = reset.rises(in[2]);
    step(ln, tk, rst);
    return outputs();
}

void Arranger::step(bool ln, bool tk, bool rst) {
    if (transport_role != kDrives) {
        jump_fired = false;
        pending_jump.reset();
        return;
    }
    if (state.launch_mode == LaunchMode::Instant && pending_jump) {
        const std::uint16_t target = *pending_jump;
        pending_jump.reset();
        seek(target, true);
        return;
    }
    if (rst) rewind();
    if (ln) {
        if (has_song()) {
            step_song_line();
        } else {
            step_loaded_line();
        }
        launch_on_division();
        if (has_song()) take_line_volume();
        return;
    }
    jump_fired = false;
    if (tk && !rst && format && volume_slide && volume_slide->kind == SlideKind::Normal)
        global_volume = song_data::GlobalVolume::slid(global_volume, volume_slide->step, *format);
}

namespace {

// The first row from `from` on at which a detector last at `last` rises on the lane `x` (none:
// an unwired or silent clock, which never rises); `to` if none does.
// `last` is the row before `from` (the block before's last row when `from` is 0). From the
// clock's repeat record on every row repeats the one before it, so none of those rows rises.
// A block in which a gate falls repeats only from the row after its fall, half a block in on
// average, and no row of it rises: four rows are compared at a time, each with the row before it.
[[gnu::always_inline]] inline std::size_t first_rise(const float* x, std::size_t repeats_from, float threshold,
                                                     float last, std::size_t from, std::size_t to) {
    if (!x) return to;
    const std::size_t changing = std::min(to, std::max<std::size_t>(repeats_from, 1));
    if (from >= changing) return to;
    if (x[from] > threshold && threshold > last) return from;
    std::size_t r = from + 1;
#if defined(__SSE2__)
    // The comparisons are the scalar ones, ordered: a NaN on either side rises nowhere.
    const __m128 t = _mm_set1_ps(threshold);
    for (; r + 4 <= changing; r += 4) {
        const __m128 above = _mm_cmpgt_ps(_mm_loadu_ps(x + r), t);
        const __m128 below_before = _mm_cmplt_ps(_mm_loadu_ps(x + r - 1), t);
        const int rising = _mm_movemask_ps(_mm_and_ps(above, below_before));
        if (rising != 0) return r + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(rising)));
    }
#endif
    for (; r < changing; ++r)
        if (x[r] > threshold && threshold > x[r - 1]) return r;
    return to;
}

using Clocks = std::array<const float*, 3>;
using Detectors = std::array<utils::RiseDetector*, 3>;

// Whether any clock rises in rows 0 to `rows` - 1 of a block, its detector as the block before
// left it.
bool rises_within(const Clocks& clocks, const std::array<std::size_t, 3>& repeats, const Detectors& detectors,
                  std::size_t rows) {
    bool rises = false;
    for (std::size_t i = 0; i < 3; ++i)
        rises |= first_rise(clocks[i], repeats[i], detectors[i]->threshold, detectors[i]->last, 0, rows) != rows;
    return rises;
}

// Each detector as rows up to `end` - 1 leave it, none of them rising.
void pass_rows(const Clocks& clocks, const Detectors& detectors, std::size_t end) {
    for (std::size_t i = 0; i < 3; ++i)
        if (clocks[i]) detectors[i]->last = clocks[i][end - 1];
}

}  // namespace

std::optional<std::uint64_t> Arranger::process_wide(module::io::WideContext<3, 5>& ctx) {
    if (ctx.lanes != 1 || ctx.capacity != 1) return std::nullopt;
    // A clock of several lanes is read through the loops' lane mapping.
    for (const auto& in : ctx.inputs)
        if (in && in->stride != 1) return std::nullopt;
    Clocks clocks{};
    std::array<std::size_t, 3> repeats{};
    for (std::size_t i = 0; i < 3; ++i)
        if (ctx.inputs[i]) {
            clocks[i] = ctx.inputs[i]->samples;
            repeats[i] = ctx.inputs[i]->repeats_from;
        }
    const Detectors detectors{&line, &tick, &reset};
    const std::size_t rows = ctx.rows;
    if (!pending_jump && rows != 0) {
        // No clock rising anywhere in the block and no cue waiting: every row ends the last jump's
        // pulse and nothing more, so each output holds one value from the first row on.
        if (!rises_within(clocks, repeats, detectors, rows)) {
            pass_rows(clocks, detectors, rows);
            jump_fired = false;
            const auto y = outputs();
            // One lane of one capacity: each output's rows are packed.
            for (std::size_t o = 0; o < 5; ++o)
                if (ctx.outputs[o]) {
                    hold_column(*ctx.outputs[o], rows, y[o], y[o]);
                    ctx.output_repeats_from[o] = 1;
                }
            return 1;
        }
    }
    OutputRows<5> out(ctx);
    std::size_t r = 0;
    while (r < rows) {
        std::array<bool, 3> rose{};
        for (std::size_t i = 0; i < 3; ++i) rose[i] = clocks[i] && detectors[i]->rises(clocks[i][r]);
        // With no rise and no cue waiting a sample only ends the last one's jump pulse.
        if (rose[0] || rose[1] || rose[2] || pending_jump) {
            step(rose[0], rose[1], rose[2]);
        } else {
            jump_fired = false;
        }
        out.put(r, outputs());
        ++r;
        if (pending_jump || r == rows) continue;
        // Up to the next rise of any clock the outputs hold.
        std::size_t end = rows;
        for (std::size_t i = 0; i < 3; ++i)
            end = std::min(end, first_rise(clocks[i], repeats[i], detectors[i]->threshold, detectors[i]->last, r, end));
        if (end == r) continue;
        pass_rows(clocks, detectors, end);
        jump_fired = false;
        out.fill(r, end, outputs());
        r = end;
    }
    out.publish(ctx);
    return 1;
}

// Reads the sockets as the loops and `process_wide` read them for a block that holds: the clocks'
// first cords (their voices, one lane each, and whether any rises, looked at up to its repeat
// record) and each wired output's memory, in which `hold_column` would store nothing past row 0.
// Nothing but row 0 of an output is changed until the block is known to hold.
bool Arranger::publish_kept_block(const module::cordman::Cordman<3, 5>& cords, buffer::BufferPool& pool,
                                  std::size_t rows, float, const stream::StreamShape& shape, std::size_t capacity) {
    // A cue waiting moves the transport on the block's first row; a block of one row has no rows
    // past row 0 for the memory to keep.
    if (pending_jump || capacity != 1 || rows < 2) return false;
    std::uint64_t voices = shape.voices;
    // Each clock's last row, for its detector once the block holds; none for a clock unwired or
    // unpublished.
    std::array<const float*, 3> ends{};
    // One clock, its detector named: each is looked at for a rise as it is read, since a block
    // declined before its outputs are looked at changes nothing, whichever test declines it.
    const auto take = [&](std::size_t i, const utils::RiseDetector& d) __attribute__((always_inline)) {
        const auto& list = cords.inputs[i];
        if (list.size() == 0) return true;
        const auto p = pool.read_published(list[0].socket);
        if (p.live == 0) {
            // Read as the loops read an unpublished input's shape: its socket must be active.
            (void)pool.read_shape(list[0].socket);
            return true;
        }
        // A clock of several lanes is read through the loops' lane mapping.
        if (p.lanes != 1) return false;
        if (first_rise(p.samples, module::detail::read_repeats(p.repeats_from), d.threshold, d.last, 0, rows) != rows)
            return false;
        ends[i] = p.samples + (rows - 1);
        // Only whether there is a voice counts: the lanes are one whatever their number. The
        // shape is asked again only here, so that a block with voices of its own reads none.
        if (voices == 0) voices = module::detail::live_voices(p.live, pool.read_shape(list[0].socket));
        return true;
    };
    if (!take(0, line) || !take(1, tick) || !take(2, reset)) return false;
    // No voice: the loops publish every output empty.
    if (voices == 0) return false;
    // What every row holds once the last jump's pulse has ended.
    module::processor::Outputs<5> y = outputs();
    y[kJumpTrigger] = 0.0f;
    std::array<buffer::BufferPool::Written, 5> targets;
    std::array<std::uint16_t, 5> kept;
    const std::uint64_t wired = cords.wired_outputs();
    // Each output by its number, a constant: its socket, its value and its records are found at
    // fixed places, with no count of the outputs left.
    const auto look = [&](std::size_t o) __attribute__((always_inline)) {
        if ((wired >> o & 1) == 0) return true;
        const auto block = pool.write_block<true>(*cords.output_sockets[o], capacity);
        // Left to the loops, which check it.
        if (rows > block.len) return false;
        // As `hold_column` finds a column it need not store again: the memory keeps the output's
        // own block, whose rows from 1 on all repeat row 1, and row 1 holds the value bit for bit.
        // (No record, 0xFFFF, is past 2 too.)
        if (block.kept_repeats_from > 2 ||
            std::bit_cast<std::uint32_t>(block.samples[1]) != std::bit_cast<std::uint32_t>(y[o]))
            return false;
        // Row 0 as `hold_column` stores it: were a later output to decline the block, the loops
        // would store it the same.
        block.samples[0] = y[o];
        targets[o] = block.target;
        kept[o] = block.kept_repeats_from;
        return true;
    };
    if (!look(0) || !look(1) || !look(2) || !look(3) || !look(4)) return false;
    // Each detector as the block's rows leave it, none of them rising.
    if (ends[0]) line.last = *ends[0];
    if (ends[1]) tick.last = *ends[1];
    if (ends[2]) reset.last = *ends[2];
    jump_fired = false;
    // As the loops publish the one lane `process_wide` answers and its records: every voice said
    // to sound, every row from row 1 repeating the one before.
    const std::uint32_t word = module::detail::published(1);
    const auto publish = [&](std::size_t o) __attribute__((always_inline)) {
        if ((wired >> o & 1) != 0)
            pool.publish_kept(targets[o], kept[o], word, capacity, module::io::ALL_VOICES,
                              module::detail::stored_repeats(1));
    };
    publish(0);
    publish(1);
    publish(2);
    publish(3);
    publish(4);
    return true;
}

void Arranger::rewind() {
    jump_fired = false;
    global_volume = 1.0f;
    volume_slide.reset();
    slide_memory.reset();
    pending_jump.reset();
    const std::uint16_t p = landing_at(0);
    transport.cue_to(p, 0);
    position = p;
    row = 0;
    hold_next_line = true;
    if (cue) cue->publish(p, 0, true);
}

void Arranger::step_song_line() {
    const std::optional<LoopRange> loop = state.play_mode();
    const auto old = static_cast<std::uint16_t>(transport.position);
    const auto scan = transport.scan_at(transport.position, transport.row, tracks);
    if (hold_next_line) {
        hold_next_line = false;
        jump_fired = false;
        return;
    }
    const song_data::Advance advance = transport.advance_line(scan, tracks);
    if (loop && loop->holds(old) && !loop->holds(static_cast<std::uint16_t>(transport.position))) {
        const std::uint16_t p = landing_at(loop->start);
        transport.cue_to(p, 0);
        hold_next_line = false;
        if (cue) cue->publish(p, 0, false);
        position = p;
        row = 0;
        jump_position = p;
        jump_row = 0.0f;
        jump_fired = true;
        return;
    }
    position = static_cast<std::uint16_t>(transport.position);
    row = static_cast<std::uint16_t>(transport.row);
    jump_fired = advance != song_data::Advance::Next;
    if (jump_fired) {
        jump_position = position;
        jump_row = row;
    }
}

std::uint16_t Arranger::move_on(std::uint16_t from) const {
    std::uint16_t p = from;
    for (std::uint16_t moves = 0; moves < order.length; ++moves) {
        p = p + 1u < order.length ? static_cast<std::uint16_t>(p + 1) : order.restart;
        if (p < order.rows.size() && order.rows[p]) break;
    }
    return p;
}

void Arranger::step_loaded_line() {
    jump_fired = false;
    if (order.length == 0) return;
    ++row;
    const std::uint16_t lines = position < order.rows.size() && order.rows[position] ? *order.rows[position] : 64;
    if (row < lines) return;
    row = 0;
    position = move_on(position);
}

std::uint16_t Arranger::landing_at(std::uint16_t requested) const {
    if (has_song()) {
        const auto p = song_data::TransportState::playing_position_from(requested, tracks);
        return p ? static_cast<std::uint16_t>(*p) : requested;
    }
    if (order.length == 0 || (requested < order.rows.size() && order.rows[requested])) return requested;
    return move_on(requested);
}

void Arranger::seek(std::uint16_t target, bool land) {
    const std::uint16_t positions = arrangement_positions();
    if (!has_song() || positions == 0) return;
    const std::uint16_t t = std::min<std::uint16_t>(target, positions - 1);
    const std::uint16_t p = landing_at(t);
    transport.cue_to(p, 0);
    position = p;
    row = 0;
    hold_next_line = land;
    if (cue) cue->publish(p, 0, land);
    jump_position = t;
    jump_row = 0.0f;
    jump_fired = true;
}

void Arranger::launch_on_division() {
    if (state.launch_mode != LaunchMode::Sync || !pending_jump || !on_division(state.division, row)) return;
    const std::uint16_t target = *pending_jump;
    pending_jump.reset();
    seek(target, false);
}

void Arranger::take_line_volume() {
    const auto scan = transport.scan_at(transport.position, transport.row, tracks);
    if (scan.global_volume && format) global_volume = std::min(*scan.global_volume, 1.0f);
    if (!scan.volume_slide || scan.volume_slide->kind == SlideKind::Ignored) {
        volume_slide.reset();
    } else if (scan.volume_slide->kind == SlideKind::Resume) {
        volume_slide = slide_memory;
    } else {
        volume_slide = scan.volume_slide;
        slide_memory = scan.volume_slide;
    }
    if (format && volume_slide && volume_slide->kind == SlideKind::Fine)
        global_volume = song_data::GlobalVolume::slid(global_volume, volume_slide->step, *format);
}

void Arranger::on_param_changed(ParamId id, const ParamValue& value) {
    if (id.value != 0) return;
    if (const auto* u = value.get_if<ParamValue::U16>()) pending_jump = u->value;
}

void Arranger::load_song(const formats::explode::ParsedSong& song) {
    if (song.orders.empty()) return;
    order.length = static_cast<std::uint16_t>(std::min<std::size_t>(song.orders.size(), 0xFFFF));
    order.rows.clear();
    for (const auto& slot : song.orders) {
        if (slot.ref && slot.ref->index < song.patterns.size())
            order.rows.emplace_back(song.patterns[slot.ref->index].num_rows);
        else
            order.rows.emplace_back(std::nullopt);
    }
    order.restart = std::min<std::uint16_t>(song.restart, order.length - 1);
    transport.reset(song.tempo, song.speed, {});
    transport.position = 0;
    position = landing_at(0);
    row = 0;
}

std::string_view Arranger::readout(std::array<char, 24>& room) const {
    const std::size_t positions = song_data::TransportState::num_positions(tracks);
    if (positions == 0) return {};
    const auto r = fmt::format_to_n(room.data(), room.size(), "{:02X} / {:02X}", shown_position, positions - 1);
    if (r.size > room.size()) vantel_core::fatal("two positions fit a readout");
    return {room.data(), r.size};
}

void Arranger::service_view(std::uint64_t, std::uint32_t, ViewSink& sink) {
    // Each send answers whether the ring was full.
    if (!cursor_sent || shown_position != sent_position) {
        if (!sink.send_arrangement_cursor(shown_position)) {
            std::array<char, 24> room{};
            if (!sink.send_readout(vantel_core::param::ReadoutId{0}, readout(room))) {
                cursor_sent = true;
                sent_position = shown_position;
            }
        }
    }
    const std::uint8_t pending = pending_jump ? 1 : 0;
    const std::uint16_t target = pending_jump.value_or(0);
    const bool changed = pending_sent == kNeverSent || (pending_sent == 0 && pending == 1) ||
                         (pending_sent == 1 && (pending == 0 || target != pending_target_sent));
    if (changed && !sink.send_arrangement_pending(pending, target)) {
        pending_sent = pending;
        pending_target_sent = target;
    }
    if (role_sent != transport_role && !sink.send_arrangement_role(transport_role)) role_sent = transport_role;
}

song_data::TrackList Arranger::set_tracks(song_data::TrackList next) {
    format.reset();
    for (const auto& t : next.tracks)
        if (t && *t) {
            format = (*t)->format;
            break;
        }
    next.loops = transport.take_loops(next.tracks, std::move(next.loops));
    tracks.swap(next.tracks);
    cursor_sent = false;
    transport_role = kDrives;
    role_sent = kNeverSent;
    return next;
}

std::shared_ptr<song_data::TransportCue> Arranger::set_transport_cue(std::shared_ptr<song_data::TransportCue> next,
                                                                     std::uint8_t role) {
    transport_role = role;
    cue.swap(next);
    return next;
}

}  // namespace vantel_dsp::modules::arranger

template class VANTEL_PACK_OF(vantel_dsp::modules::arranger::Arranger);
