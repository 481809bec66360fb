#pragma once
// The tracker pattern editor: the widget holds its own copy of the tracker's song and every edit
// of the pattern and the order list works on that copy; the window hands a shared snapshot of it
// to the engine. The view beside it is the engine-fed side: which order position is shown, the
// first visible row and where each lane plays, released when heard.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "vantel/fonts/fonts.hpp"
#include "vantel/fonts/mono.hpp"
#include "vantel/graphics/path.hpp"
#include "vantel/tracker_edit/cursor.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel_dsp/formats/highlight.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel::engine::ui_param_store {
class Settings;
}
namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
struct Colors;
}
namespace vantel::widgets::tracker_ink {
struct TrackerInks;
}
namespace vantel::widgets::display {
struct DisplayDrawCtx;
struct ViewServiceCtx;
}  // namespace vantel::widgets::display
namespace vantel::widgets::panel_context {
struct TrackerShare;
}
namespace vantel_core::param {
struct ParamId;
struct ParamValue;
}  // namespace vantel_core::param

namespace vantel::widgets::tracker_pattern {

using Song = vantel_dsp::song_data::SequencerPatternData;
using SharedSong = vantel_dsp::song_data::SharedSong;
using NoteEvent = vantel_dsp::formats::explode::NoteEvent;
using Pattern = vantel_dsp::formats::explode::Pattern;
using OrderSlot = vantel_dsp::formats::explode::OrderSlot;
using EffectCode = vantel_dsp::formats::effect::EffectCode;
using VolCmd = vantel_dsp::formats::effect::VolCmd;
using TrackerFormat = vantel_dsp::formats::types::TrackerFormat;
using tracker_edit::BlockRect;
using tracker_edit::ColumnGroup;
using tracker_edit::Cursor;
using tracker_edit::SeenCursor;
using tracker_edit::SubCol;

// Kept in the module's parameter 0 as a byte: 0 Centre, 1 Page, anything else Off.
enum class FollowMode : std::uint8_t { Centre, Page, Off };
FollowMode follow_mode_of(const engine::ui_param_store::Settings& settings);

// Where one lane plays.
struct LaneData {
    std::uint16_t position = 0;
    std::uint16_t row = 0;
    bool operator==(const LaneData&) const = default;
};

// One playhead reading of the running tracker, waiting to be heard.
struct StagedCursor {
    std::uint64_t seconds = 0;
    std::uint32_t nanos = 0;
    std::uint16_t position = 0;
    std::uint16_t row = 0;
    std::uint8_t external_jumps = 0;
    std::uint8_t lane = 0;
    bool operator==(const StagedCursor&) const = default;

    std::chrono::nanoseconds instant() const noexcept {
        return std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos);
    }
};

class TrackerPatternWidget;

struct TrackerView {
    std::vector<LaneData> lanes{LaneData{}};
    std::deque<StagedCursor> staged;
    SeenCursor last_cursor{};
    std::uint16_t viewed_position = 0;
    std::uint16_t top_row = 0;
    std::uint16_t play_position = 0;
    std::uint16_t play_row = 0;
    bool external_jumps = false;

    std::size_t lane_count() const noexcept { return lanes.empty() ? 1 : lanes.size(); }
    // Stages one reading and keeps at most the half second before it.
    void push_cursor(std::uint8_t lane, std::uint16_t position, std::uint16_t row, bool external_jumps,
                     std::uint64_t seconds, std::uint32_t nanos);
    // Parameter 2 steps through the order positions: a new one shows its pattern from the top.
    void on_param(vantel_core::param::ParamId id, const vantel_core::param::ParamValue& value);
    void service(const display::ViewServiceCtx& ctx);
    // The frame's work with the clock already read: `cut_off` on the readings' own time base.
    void service_at(std::chrono::nanoseconds cut_off, FollowMode follow, const TrackerPatternWidget& widget,
                    const panel_context::TrackerShare* editor);
};

using Block = std::vector<std::vector<NoteEvent>>;

// What the cell-stamp edit writes: the group picks which of the values land.
struct Stamp {
    ColumnGroup group = ColumnGroup::Note;
    VolCmd vol_cmd = VolCmd::None;
    EffectCode effect_cmd = EffectCode::None;
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = vantel_dsp::formats::explode::no_volume;
    std::uint8_t vol_val = 0;
    std::uint8_t effect_val = 0;
    bool operator==(const Stamp&) const = default;
};

struct CellEdit {
    struct NoteEntry {
        std::uint8_t note = 0;
        std::uint8_t instrument = 0;
    };
    struct NoteOff {};
    struct NoteCut {};
    struct Clear {};
    struct HexDigit {
        std::uint8_t digit = 0;
    };
    struct EffectCommand {
        char typed = 0;
    };
    struct EffectPick {
        EffectCode code = EffectCode::None;
        std::optional<std::uint8_t> sub_command{};
    };
    std::variant<NoteEntry, NoteOff, NoteCut, Clear, HexDigit, EffectCommand, Stamp, EffectPick> v;
};

// A cell under the cursor, with the cursor as it resolved.
struct CellAt {
    Cursor cursor;
    NoteEvent event;
};

// How an appended slot comes by its pattern.
enum class AppendMode : std::uint8_t { NewPattern, RepeatSlot, ClonePattern };
// How a carried span lands.
enum class CarryMode : std::uint8_t { Move, Copy, CopyOwnPatterns };

// The grid's horizontal layout: where row numbers are written and each lane's cells.
struct GridLayout {
    float x0 = 0.0f;
    std::vector<std::array<float, 2>> lanes;  // start, end
};

// What the cursor overlay needs to know of a visible cursor.
struct CursorDrawInfo {
    std::uint8_t lane = 0;
    SubCol sub = SubCol::Note;
    std::uint16_t row = 0;
    bool operator==(const CursorDrawInfo&) const = default;
};

class TrackerPatternWidget {
public:
    static constexpr float header_height = 16.0f;
    static constexpr float row_height = 24.0f;

    // `song` is copied; none gives the empty song.
    static TrackerPatternWidget build(std::uint64_t compact_lanes_mask, std::uint64_t solo_lanes_mask,
                                      const SharedSong& song, std::uint16_t visible_rows, float width, float height);

    Song song;
    std::uint64_t compact_lanes_mask = 0;
    std::uint64_t solo_lanes_mask = 0;
    std::uint16_t visible_rows = 0;
    float width = 0.0f;
    float height = 0.0f;
    std::uint8_t beat_rows = 4;
    std::uint8_t bar_rows = 16;
    bool metrics_ready = false;
    float glyph_width = 0.0f;
    float text_drop = 0.0f;
    fonts::MonoPage page;
    std::vector<fonts::TextCache> lane_captions;
    std::vector<fonts::TextCache> column_captions;
    fonts::TextCache cursor_text;
    // Set when the order list changed; the panel's strip clears it once it has shown the change.
    bool order_changed = true;
    // Whether pointing at an effect cell explains it in a card.
    bool effect_hints = true;

    // ---- cells ----
    std::optional<Cursor> apply_cell_edit(const TrackerView& view, Cursor cursor, const CellEdit& edit);
    std::optional<CellAt> cell_at(const TrackerView& view, Cursor cursor) const;
    std::optional<Block> copy_block(const TrackerView& view, BlockRect rect) const;
    bool paste_block(const TrackerView& view, Cursor cursor, const Block& block, bool mix);
    bool clear_block(const TrackerView& view, BlockRect rect);
    bool transpose_block(const TrackerView& view, BlockRect rect, std::int16_t semitones);
    bool interpolate_block(const TrackerView& view, BlockRect rect, ColumnGroup group);
    bool insert_row(const TrackerView& view, Cursor cursor, bool all_lanes);
    bool delete_row(const TrackerView& view, Cursor cursor, bool all_lanes);

    // ---- order list ----
    bool insert_column(std::uint16_t position);
    bool delete_column(TrackerView& view, std::uint16_t position);
    bool duplicate_column(std::uint16_t position);
    bool append_order(const TrackerView& view, AppendMode mode);
    bool make_slot_unique(std::uint16_t position);
    bool split_run(std::uint16_t position);
    bool stretch_run(bool at_end, std::uint16_t position, std::uint16_t target);
    bool carry_run(std::uint16_t position, std::uint16_t target, CarryMode mode);
    bool carry_span(std::uint16_t first, std::uint16_t last, std::uint16_t grab, std::uint16_t drop, CarryMode mode);
    bool label_slot(std::uint16_t position, const std::optional<std::string>& label);
    std::vector<std::string> labels_in_use() const;
    std::vector<std::optional<std::uint16_t>> take_band() const;
    std::uint16_t max_pattern_rows() const noexcept;
    std::uint16_t viewed_num_rows(const TrackerView& view) const noexcept;

    // ---- the song as a whole ----
    SharedSong snapshot_song_data() const;
    void take_song(TrackerView& view, Song next);
    void push_snapshot(TrackerView& view, const Song& next, std::uint8_t beat, std::uint8_t bar);

    // The pattern at the view's order position, if that slot plays one with rows.
    const Pattern* viewed_pattern(const TrackerView& view) const noexcept;
    // The pattern column a lane shows: its lane info's, else its own number.
    std::uint64_t lane_column(std::size_t lane) const noexcept;
    std::span<const SubCol> sub_cols(std::size_t lane, std::size_t lane_count) const noexcept;
    bool compact(std::size_t lane, std::size_t lane_count) const noexcept;

    // ---- layout, hit tests, drawing ----
    GridLayout layout(std::size_t lane_count, float left) const;
    // The same into `out`, whose storage a steady frame reuses.
    void layout_into(std::size_t lane_count, float left, GridLayout& out) const;
    std::optional<Cursor> cell_at_point(const TrackerView& view, float x, float y, graphics::Point origin) const;
    std::optional<std::uint8_t> lane_header_at(const TrackerView& view, float x, float y, graphics::Point origin) const;
    std::optional<graphics::Point> cell_anchor(const TrackerView& view, Cursor cursor, graphics::Point origin) const;
    std::optional<CursorDrawInfo> cursor_draw_info(const TrackerView& view, Cursor cursor) const;
    // The grid metrics from the grid font, once.
    void measure(fonts::Fonts& fonts);
    void draw(const display::DisplayDrawCtx& ctx);
    // Only the cursor, over panels drawn since.
    void redraw_cursor(const TrackerView& view, const display::DisplayDrawCtx& ctx);
    // The cursor box and its characters; `x` is the lane's start, `y` the row's top.
    void draw_cursor_overlay(const TrackerView& view, bool write_mode, surface::ScaledGraphics& g, fonts::Fonts& fonts,
                             const theme::Colors& colors, float x, float y, CursorDrawInfo at);

private:
    Pattern* viewed_pattern_mut(const TrackerView& view) noexcept;
    // Opens (`down`) or closes the cursor's row in its lane's column or in every column.
    bool shift_rows(const TrackerView& view, Cursor cursor, bool all_lanes, bool down);
};

// The grid's text size, canvas units.
inline constexpr float kGridSize = 16.0f;

// The ink a cell span is drawn in; `play_row` marks the playing row's spans.
const graphics::Color& ink_of(const tracker_ink::TrackerInks& inks, const vantel_dsp::formats::highlight::Span& span,
                              bool play_row);

// One lane's cell of one row, in the inks of its spans.
void write_lane(fonts::MonoPage& page, const tracker_ink::TrackerInks& inks, float x, float y, const NoteEvent& cell,
                float g, TrackerFormat format, bool external_jumps, bool play_row, bool compact, bool dimmed);

// The row numbers "00" .. "FF", made once.
const std::array<std::string, 256>& hex_table();

// The first row drawn when one lane shows the pattern: the window pulled back so it does not run
// past the pattern's end.
std::uint16_t pulled_back_top(std::uint16_t top_row, std::uint16_t visible_rows, std::uint16_t num_rows) noexcept;

}  // namespace vantel::widgets::tracker_pattern
