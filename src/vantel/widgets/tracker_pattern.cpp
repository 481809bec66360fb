#include "vantel/widgets/tracker_pattern.hpp"

#include <algorithm>
#include <cmath>

#include "vantel_core/fatal.hpp"

namespace vantel::widgets::tracker_pattern {

namespace {

using vantel_dsp::formats::explode::no_volume;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// A rectangle clamped to the pattern and the view's lanes, with the pattern column of each lane.
struct ClampedRect {
    std::uint16_t first_row = 0;
    std::uint16_t last_row = 0;
    std::vector<std::uint64_t> columns;
};

ClampedRect clamp_rect(const TrackerPatternWidget& w, const TrackerView& view, const Pattern& p, BlockRect rect) {
    const std::size_t last_lane = view.lane_count() - 1;
    const std::uint16_t last_row = static_cast<std::uint16_t>(p.num_rows - 1);
    ClampedRect out;
    out.first_row = std::min(rect.first_row, last_row);
    out.last_row = std::min(rect.last_row, last_row);
    const std::size_t first = std::min<std::size_t>(rect.first_lane, last_lane);
    const std::size_t last = std::min<std::size_t>(rect.last_lane, last_lane);
    for (std::size_t lane = first; lane <= last; ++lane) out.columns.push_back(w.lane_column(lane));
    return out;
}

NoteEvent read_cell(const Pattern& p, std::uint64_t column, std::size_t row) {
    if (column >= p.num_channels || row >= p.num_rows) return NoteEvent{};
    const std::size_t index = row * p.num_channels + column;
    VANTEL_ASSERT(index < p.cells.size(), "a pattern holds a cell for every row and channel");
    return p.cells[index];
}

NoteEvent* cell_mut(Pattern& p, std::uint64_t column, std::size_t row) {
    if (column >= p.num_channels || row >= p.num_rows) return nullptr;
    const std::size_t index = row * p.num_channels + column;
    VANTEL_ASSERT(index < p.cells.size(), "a pattern holds a cell for every row and channel");
    return &p.cells[index];
}

// The sub-command the song model keeps for a typed S3M or IT extended digit.
std::optional<std::uint8_t> extended_sub_command(std::uint8_t digit, TrackerFormat format) {
    switch (digit) {
        case 1: return 3;
        case 2: return 5;
        case 3: return 4;
        case 4: return 7;
        case 11: return 6;
        case 8:
        case 12:
        case 13:
        case 14: return digit;
        case 9:
            if (format == TrackerFormat::S3M) return digit;
            return std::nullopt;
        default: return std::nullopt;
    }
}

void hex_digit(NoteEvent& e, SubCol sub, std::uint8_t d, TrackerFormat format) {
    switch (sub) {
        case SubCol::Note:
        case SubCol::FxCmd: return;
        case SubCol::InstHi: e.instrument = static_cast<std::uint8_t>((d * 16 + e.instrument % 16) % 256); return;
        case SubCol::InstLo: e.instrument = static_cast<std::uint8_t>((e.instrument & 0xF0) + (d & 0x0F)); return;
        case SubCol::VolHi:
        case SubCol::VolLo: {
            const unsigned v = e.volume == no_volume ? 0u : e.volume;
            unsigned next = 0;
            if (format == TrackerFormat::XM) {
                next = sub == SubCol::VolHi ? (d * 16u) % 256u + v % 16u : (v & 0xF0u) + d;
            } else {
                if (d > 9) return;
                next = sub == SubCol::VolHi ? d * 10u + v % 10u : v - v % 10u + d;
            }
            e.volume = static_cast<std::uint8_t>(std::min(next, 64u));
            return;
        }
        case SubCol::FxHi: {
            unsigned high = d;
            if (e.effect_cmd == EffectCode::Extended) {
                if (format == TrackerFormat::S3M || format == TrackerFormat::IT) {
                    const auto kept = extended_sub_command(d, format);
                    if (!kept) return;
                    high = *kept;
                } else if (d > 15) {
                    return;
                }
            }
            e.effect_val = static_cast<std::uint8_t>((high * 16u) % 256u + e.effect_val % 16u);
            return;
        }
        case SubCol::FxLo: e.effect_val = static_cast<std::uint8_t>((e.effect_val & 0xF0) + (d & 0x0F)); return;
    }
}

void apply(NoteEvent& e, SubCol sub, const CellEdit& edit, TrackerFormat format) {
    std::visit(
        Overloaded{
            [&](const CellEdit::NoteEntry& n) {
                e.note = n.note;
                e.instrument = n.instrument;
            },
            [&](const CellEdit::NoteOff&) { e.note = 255; },
            [&](const CellEdit::NoteCut&) { e.note = 254; },
            [&](const CellEdit::Clear&) {
                switch (tracker_edit::group_of(sub)) {
                    case ColumnGroup::Note:
                        e.note = 0;
                        e.instrument = 0;
                        break;
                    case ColumnGroup::Instrument: e.instrument = 0; break;
                    case ColumnGroup::Volume:
                        e.volume = no_volume;
                        e.vol_cmd = VolCmd::None;
                        e.vol_val = 0;
                        break;
                    case ColumnGroup::Effect:
                        e.effect_cmd = EffectCode::None;
                        e.effect_val = 0;
                        break;
                }
            },
            [&](const CellEdit::HexDigit& h) { hex_digit(e, sub, h.digit, format); },
            [&](const CellEdit::EffectCommand& c) {
                if (sub != SubCol::FxCmd) return;
                if (const auto code = vantel_dsp::formats::effect::for_typed_symbol(c.typed, e.effect_val, format))
                    e.effect_cmd = *code;
            },
            [&](const Stamp& s) {
                switch (s.group) {
                    case ColumnGroup::Note:
                        e.note = s.note;
                        e.instrument = s.instrument;
                        break;
                    case ColumnGroup::Instrument: e.instrument = s.instrument; break;
                    case ColumnGroup::Volume:
                        e.volume = s.volume;
                        e.vol_cmd = s.vol_cmd;
                        e.vol_val = s.vol_val;
                        break;
                    case ColumnGroup::Effect:
                        e.effect_cmd = s.effect_cmd;
                        e.effect_val = s.effect_val;
                        break;
                }
            },
            [&](const CellEdit::EffectPick& p) {
                e.effect_cmd = p.code;
                if (p.sub_command) e.effect_val = static_cast<std::uint8_t>(*p.sub_command * 16 + e.effect_val % 16);
            },
        },
        edit.v);
}

void mix_into(NoteEvent& target, const NoteEvent& source) {
    if (target.note == 0 && target.instrument == 0 && (source.note != 0 || source.instrument != 0)) {
        target.note = source.note;
        target.instrument = source.instrument;
    }
    if (target.volume == no_volume && target.vol_cmd == VolCmd::None &&
        (source.volume != no_volume || source.vol_cmd != VolCmd::None)) {
        target.volume = source.volume;
        target.vol_cmd = source.vol_cmd;
        target.vol_val = source.vol_val;
    }
    if (target.effect_cmd == EffectCode::None && source.effect_cmd != EffectCode::None) {
        target.effect_cmd = source.effect_cmd;
        target.effect_val = source.effect_val;
    }
}

bool plays_note(std::uint8_t note) { return note >= 1 && note <= 119; }

std::uint8_t between(std::uint8_t a, std::uint8_t b, float t) {
    const float value = std::round(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t);
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

// Moves rows of one column: `down` opens row r, else closes it.
void shift_column(Pattern& p, std::uint64_t column, std::uint16_t r, bool down) {
    if (column >= p.num_channels) return;
    const std::size_t n = p.num_rows;
    if (down) {
        for (std::size_t row = n - 1; row > r; --row) *cell_mut(p, column, row) = read_cell(p, column, row - 1);
        *cell_mut(p, column, r) = NoteEvent{};
    } else {
        for (std::size_t row = r; row + 1 < n; ++row) *cell_mut(p, column, row) = read_cell(p, column, row + 1);
        *cell_mut(p, column, n - 1) = NoteEvent{};
    }
}

}  // namespace

FollowMode follow_mode_of(const engine::ui_param_store::Settings& settings);

TrackerPatternWidget TrackerPatternWidget::build(std::uint64_t compact_lanes_mask, std::uint64_t solo_lanes_mask,
                                                 const SharedSong& song, std::uint16_t visible_rows, float width,
                                                 float height) {
    TrackerPatternWidget w;
    if (song) w.song = song->clone();
    w.compact_lanes_mask = compact_lanes_mask;
    w.solo_lanes_mask = solo_lanes_mask;
    w.visible_rows = visible_rows;
    w.width = width;
    w.height = height;
    w.column_captions.resize(5);
    return w;
}

const Pattern* TrackerPatternWidget::viewed_pattern(const TrackerView& view) const noexcept {
    if (view.viewed_position >= song.sequence.size()) return nullptr;
    const auto& ref = song.sequence[view.viewed_position].ref;
    if (!ref || ref->index >= song.patterns.size()) return nullptr;
    const Pattern& p = song.patterns[ref->index];
    return p.num_rows == 0 ? nullptr : &p;
}

Pattern* TrackerPatternWidget::viewed_pattern_mut(const TrackerView& view) noexcept {
    return const_cast<Pattern*>(std::as_const(*this).viewed_pattern(view));
}

std::uint64_t TrackerPatternWidget::lane_column(std::size_t lane) const noexcept {
    return lane < song.lanes.size() ? song.lanes[lane].lane_column : lane;
}

std::span<const SubCol> TrackerPatternWidget::sub_cols(std::size_t lane, std::size_t lane_count) const noexcept {
    return tracker_edit::lane_sub_cols(static_cast<std::uint32_t>(std::min<std::size_t>(lane, 0xFFFF'FFFF)), lane_count,
                                       compact_lanes_mask, song.format);
}

bool TrackerPatternWidget::compact(std::size_t lane, std::size_t lane_count) const noexcept {
    return lane < 64 && tracker_edit::is_compact(static_cast<std::uint32_t>(lane), lane_count, compact_lanes_mask);
}

std::optional<Cursor> TrackerPatternWidget::apply_cell_edit(const TrackerView& view, Cursor cursor,
                                                            const CellEdit& edit) {
    Pattern* p = viewed_pattern_mut(view);
    if (!p) return std::nullopt;
    const std::size_t lanes = view.lane_count();
    cursor.lane = static_cast<std::uint8_t>(std::min<std::size_t>(cursor.lane, lanes - 1));
    if (!tracker_edit::lane_has(sub_cols(cursor.lane, lanes), cursor.sub)) return std::nullopt;
    cursor.row = std::min<std::uint16_t>(cursor.row, p->num_rows - 1);
    if (NoteEvent* e = cell_mut(*p, lane_column(cursor.lane), cursor.row)) apply(*e, cursor.sub, edit, song.format);
    return cursor;
}

std::optional<CellAt> TrackerPatternWidget::cell_at(const TrackerView& view, Cursor cursor) const {
    const Pattern* p = viewed_pattern(view);
    if (!p) return std::nullopt;
    const std::size_t lanes = view.lane_count();
    cursor.lane = static_cast<std::uint8_t>(std::min<std::size_t>(cursor.lane, lanes - 1));
    if (!tracker_edit::lane_has(sub_cols(cursor.lane, lanes), cursor.sub)) return std::nullopt;
    cursor.row = std::min<std::uint16_t>(cursor.row, p->num_rows - 1);
    return CellAt{cursor, read_cell(*p, lane_column(cursor.lane), cursor.row)};
}

std::optional<Block> TrackerPatternWidget::copy_block(const TrackerView& view, BlockRect rect) const {
    const Pattern* p = viewed_pattern(view);
    if (!p) return std::nullopt;
    const ClampedRect r = clamp_rect(*this, view, *p, rect);
    Block block;
    for (std::size_t row = r.first_row; row <= r.last_row; ++row) {
        auto& cells = block.emplace_back();
        for (std::uint64_t column : r.columns) cells.push_back(read_cell(*p, column, row));
    }
    return block;
}

bool TrackerPatternWidget::paste_block(const TrackerView& view, Cursor cursor, const Block& block, bool mix) {
    Pattern* p = viewed_pattern_mut(view);
    if (block.empty() || !p) return false;
    const std::size_t lanes = view.lane_count();
    const std::size_t lane = std::min<std::size_t>(cursor.lane, lanes - 1);
    const std::size_t row = std::min<std::size_t>(cursor.row, p->num_rows - 1);
    std::vector<std::uint64_t> targets;
    for (std::size_t k = 0; k < block.front().size() && lane + k < lanes; ++k) targets.push_back(lane_column(lane + k));
    for (std::size_t i = 0; i < block.size() && row + i < p->num_rows; ++i) {
        for (std::size_t k = 0; k < targets.size() && k < block[i].size(); ++k) {
            NoteEvent* target = cell_mut(*p, targets[k], row + i);
            if (!target) continue;
            if (mix)
                mix_into(*target, block[i][k]);
            else
                *target = block[i][k];
        }
    }
    return true;
}

bool TrackerPatternWidget::clear_block(const TrackerView& view, BlockRect rect) {
    Pattern* p = viewed_pattern_mut(view);
    if (!p) return false;
    const ClampedRect r = clamp_rect(*this, view, *p, rect);
    for (std::size_t row = r.first_row; row <= r.last_row; ++row)
        for (std::uint64_t column : r.columns)
            if (NoteEvent* e = cell_mut(*p, column, row)) *e = NoteEvent{};
    return true;
}

bool TrackerPatternWidget::transpose_block(const TrackerView& view, BlockRect rect, std::int16_t semitones) {
    Pattern* p = viewed_pattern_mut(view);
    if (!p) return false;
    const ClampedRect r = clamp_rect(*this, view, *p, rect);
    for (std::size_t row = r.first_row; row <= r.last_row; ++row)
        for (std::uint64_t column : r.columns) {
            NoteEvent* e = cell_mut(*p, column, row);
            if (!e || !plays_note(e->note)) continue;
            e->note = static_cast<std::uint8_t>(std::clamp(int{e->note} + int{semitones}, 1, 119));
        }
    return true;
}

bool TrackerPatternWidget::interpolate_block(const TrackerView& view, BlockRect rect, ColumnGroup group) {
    Pattern* p = viewed_pattern_mut(view);
    if (!p) return false;
    const ClampedRect r = clamp_rect(*this, view, *p, rect);
    if (r.last_row < r.first_row + 2) return false;
    const int span = r.last_row - r.first_row;
    for (std::uint64_t column : r.columns) {
        const NoteEvent a = read_cell(*p, column, r.first_row);
        const NoteEvent b = read_cell(*p, column, r.last_row);
        for (int i = 1; i < span; ++i) {
            NoteEvent* e = cell_mut(*p, column, r.first_row + static_cast<std::size_t>(i));
            if (!e) continue;
            const float t = static_cast<float>(i) / static_cast<float>(span);
            switch (group) {
                case ColumnGroup::Note:
                    if (!plays_note(a.note) || !plays_note(b.note)) break;
                    e->note = std::clamp<std::uint8_t>(between(a.note, b.note, t), 1, 119);
                    e->instrument = a.instrument;
                    break;
                case ColumnGroup::Instrument:
                    if (a.instrument == 0 || b.instrument == 0) break;
                    e->instrument = between(a.instrument, b.instrument, t);
                    break;
                case ColumnGroup::Volume:
                    if (a.volume == no_volume || b.volume == no_volume) break;
                    e->volume = std::min<std::uint8_t>(between(a.volume, b.volume, t), 64);
                    break;
                case ColumnGroup::Effect:
                    if (a.effect_cmd == EffectCode::None || b.effect_cmd == EffectCode::None) break;
                    e->effect_cmd = a.effect_cmd;
                    e->effect_val = between(a.effect_val, b.effect_val, t);
                    break;
            }
        }
    }
    return true;
}

bool TrackerPatternWidget::shift_rows(const TrackerView& view, Cursor cursor, bool all_lanes, bool down) {
    Pattern* p = viewed_pattern_mut(view);
    if (!p) return false;
    const std::uint16_t r = std::min<std::uint16_t>(cursor.row, p->num_rows - 1);
    if (all_lanes) {
        for (std::uint64_t c = 0; c < p->num_channels; ++c) shift_column(*p, c, r, down);
    } else {
        shift_column(*p, lane_column(std::min<std::size_t>(cursor.lane, view.lane_count() - 1)), r, down);
    }
    return true;
}

bool TrackerPatternWidget::insert_row(const TrackerView& view, Cursor cursor, bool all_lanes) {
    return shift_rows(view, cursor, all_lanes, true);
}

bool TrackerPatternWidget::delete_row(const TrackerView& view, Cursor cursor, bool all_lanes) {
    return shift_rows(view, cursor, all_lanes, false);
}

std::uint16_t TrackerPatternWidget::viewed_num_rows(const TrackerView& view) const noexcept {
    const Pattern* p = viewed_pattern(view);
    return p ? p->num_rows : 0;
}

std::uint16_t TrackerPatternWidget::max_pattern_rows() const noexcept {
    if (song.patterns.empty()) return 64;
    std::uint16_t most = 0;
    for (const Pattern& p : song.patterns) most = std::max(most, p.num_rows);
    return most;
}

SharedSong TrackerPatternWidget::snapshot_song_data() const { return std::make_shared<const Song>(song.clone()); }

void TrackerPatternWidget::take_song(TrackerView& view, Song next) {
    song = std::move(next);
    view.lanes.resize(std::max<std::size_t>(1, song.lanes.size()));
    view.viewed_position = 0;
    view.top_row = 0;
    order_changed = true;
}

void TrackerPatternWidget::push_snapshot(TrackerView& view, const Song& next, std::uint8_t beat, std::uint8_t bar) {
    take_song(view, next.clone());
    beat_rows = beat;
    bar_rows = bar;
}

}  // namespace vantel::widgets::tracker_pattern
