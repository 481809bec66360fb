#pragma once
// The arrangement matrix: a song as a grid of tracks by order positions, each cell naming the
// pattern its track plays there. An Arranger shows it in tracks mode (names, sections, loop,
// scroll strip); a tracker shows its own order list as a one-row strip with an append column.
// The widget holds layout and text caches; the song's snapshot and scroll live in the panel's
// `MatrixView`, which outlives widget rebuilds. Neither changes the song: a press or a committed
// name comes back as what it means, and the window handler carries it out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/fonts/fonts.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/panel_context.hpp"
#include "vantel/widgets/text_edit.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/modules/data/arranger_matrix.hpp"
#include "vantel_dsp/modules/data/arranger_sections.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}

namespace vantel::widgets::arrangement_matrix {

using vantel_dsp::modules::arranger::ArrangementCell;
using vantel_dsp::modules::arranger::ArrangementJump;
using vantel_dsp::modules::arranger::Sections;
using widgets::panel_context::MatrixReads;
using widgets::panel_context::MatrixRect;

using CellGrid = std::vector<std::vector<ArrangementCell>>;

// 1 / the highest note density of a snapshot; `of` gives the peak itself, none without notes.
struct DensityScale {
    static std::optional<float> of(const CellGrid& cells);
};

// One run of a track: consecutive positions that play one pattern.
struct Ticket {
    std::uint16_t pattern = 0;
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    bool operator==(const Ticket&) const = default;
};

// The first ticket whose range holds the position.
std::optional<Ticket> run_at(const std::vector<Ticket>& tickets, std::uint16_t position);

enum class CueState : std::uint16_t { Steady = 0, Pending = 1, None = 2 };

struct NameEdit {
    enum class Kind : std::uint8_t { None, Section, Track };
    Kind kind = Kind::None;
    std::uint16_t index = 0;  // the section's start position, or the track
    bool operator==(const NameEdit&) const = default;
};

// The panel-kept side of a matrix: the snapshot of the song and where the view stands in it.
struct MatrixView {
    bool arranger = false;
    CellGrid cells{};
    std::vector<float> column_weights{};
    std::vector<ArrangementJump> jumps{};
    std::optional<float> density_scale{};
    float pulse_rate = 1.2f;
    float pulse_phase = 0.0f;
    std::optional<std::uint16_t> followed{};
    CueState state = CueState::None;
    std::uint16_t cue_position = 0;
    NameEdit name_edit{};
    std::uint16_t playing = 0;
    std::uint16_t scroll_x = 0;  // stored unclamped
    std::uint16_t scroll_y = 0;
    bool eclipsed = false;

    static MatrixView make(bool arranger) {
        MatrixView v;
        v.arranger = arranger;
        return v;
    }

    std::uint16_t total_positions() const;
    std::uint16_t track_count() const;
    // Positions, plus the append column of a tracker's strip that has a row.
    std::uint16_t columns() const;
    float weigh_column(std::uint16_t column) const;
    void rebuild_column_halves();
    void push_snapshot(CellGrid cells, std::vector<ArrangementJump> jumps);
    // The Arranger's pending cue: presence 0 none, else pending at `position`.
    void take_pending(std::uint16_t presence, std::uint16_t position);
    // Steps the cue's pulse: running while the loop is on or a cue is pending, else at rest.
    void step_pulse(float dt, bool loop_on);
};

// Which part of a run a slot hit landed on; the byte values are the wire's.
enum class SlotPart : std::uint8_t { StartEdge = 0, EndEdge = 1, Body = 2, Seam = 4, Empty = 255 };

struct Slot {
    std::uint16_t track = 0;
    std::uint16_t position = 0;
    SlotPart part = SlotPart::Empty;
    bool operator==(const Slot&) const = default;
};

struct ColumnHit {
    enum class Kind : std::uint8_t { Position, Append };
    Kind kind = Kind::Position;
    std::uint16_t position = 0;
    bool operator==(const ColumnHit&) const = default;
};

struct CellHit {
    enum class Kind : std::uint8_t { Column, Cell };
    Kind kind = Kind::Cell;
    std::uint16_t track = 0;
    std::uint16_t position = 0;
    bool operator==(const CellHit&) const = default;
};

struct GridPress {
    struct Position {
        std::uint16_t position = 0;
        Slot slot{};
        bool operator==(const Position&) const = default;
    };
    struct OnSlot {
        Slot slot{};
        bool operator==(const OnSlot&) const = default;
    };
    struct Header {
        ColumnHit column{};
        bool operator==(const Header&) const = default;
    };
    std::variant<Position, OnSlot, Header> v;
    std::optional<Slot> slot() const;
    bool operator==(const GridPress&) const = default;
};

enum class ScrollControl : std::uint8_t { Pill, Strip };

struct MatrixTarget {
    struct Nothing {
        bool operator==(const Nothing&) const = default;
    };
    struct LoopMarker {
        std::uint16_t grabbed = 0;
        std::uint16_t other = 0;
        bool operator==(const LoopMarker&) const = default;
    };
    struct Label {
        std::uint16_t section = 0;
        std::optional<GridPress> press{};
        bool operator==(const Label&) const = default;
    };
    struct TrackName {
        std::uint16_t track = 0;
        bool operator==(const TrackName&) const = default;
    };
    struct Scroll {
        ScrollControl control = ScrollControl::Strip;
        bool operator==(const Scroll&) const = default;
    };
    struct Grid {
        GridPress press;
        bool operator==(const Grid&) const = default;
    };
    std::variant<Nothing, LoopMarker, Label, TrackName, Scroll, Grid> v;
    bool operator==(const MatrixTarget&) const = default;
};

struct ScrollGrab {
    ScrollControl control = ScrollControl::Strip;
    float rest_x = 0.0f;  // rounding remainders, so slow drags add up
    float rest_y = 0.0f;
    bool operator==(const ScrollGrab&) const = default;
};

// What a finished slot drag asks of the tracks first..last.
struct SlotOutcome {
    enum class Kind : std::uint8_t { Move, Carry, Stretch, Split };
    Kind kind = Kind::Move;
    std::uint16_t first_track = 0;
    std::uint16_t last_track = 0;
    std::uint16_t from = 0;  // the origin; the seam for a split
    std::uint16_t to = 0;
    std::uint16_t span_first = 0;  // a carry's block
    std::uint16_t span_last = 0;
    bool end = false;  // a stretch of the run's last position rather than its first
    bool operator==(const SlotOutcome&) const = default;
};

struct SlotDrag {
    std::uint16_t first_track = 0;
    std::uint16_t last_track = 0;
    std::uint16_t origin = 0;
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    std::uint16_t current = 0;
    SlotPart part = SlotPart::Body;
    bool marquee = false;
    std::optional<SlotOutcome> release() const;
    bool operator==(const SlotDrag&) const = default;
};

struct TrackDrag {
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    bool operator==(const TrackDrag&) const = default;
};

// The matrix gesture under way, as the drawing shows it.
struct MatrixGesture {
    std::optional<ScrollControl> scrolling{};  // the control being dragged
    const SlotDrag* slot_drag = nullptr;
    const TrackDrag* track_drag = nullptr;
};

// Whether a mark (jump end, loop end) stands on a column, and whether it is the loop start.
struct Mark {
    bool stands = false;
    bool loop_start = false;
};
Mark mark_stands_on(std::uint16_t column, const std::vector<ArrangementJump>& jumps, const MatrixReads& reads);

struct NameSpan {
    std::uint16_t section = 0;
    std::uint16_t first = 0;
    std::uint16_t width = 0;
    bool operator==(const NameSpan&) const = default;
};

// Each name whole when at most 60 units wide in the display face at 500 and size 12, else its
// longest prefix of whole characters that fits (possibly empty).
std::vector<std::string> fit_labels(const std::vector<std::string>& names, fonts::Fonts& fonts, float scale);

// The shared geometry, from the widget's rectangle and the view's counts; all canvas units.
struct Geometry {
    float left = 0, top = 0, width = 0, height = 0;
    bool tracks_mode = false;
    std::uint16_t rows = 1;
    std::uint16_t visible_tracks = 1;  // the declared count, at least 1
    std::uint16_t visible_positions = 0;
    float band = 0, rule = 0, area = 0, pad = 0;
    float row_height = 0, block = 0, rows_top = 0;
    float grid_left = 0, grid_width = 0;
    std::uint16_t positions = 0, columns = 0, tracks = 0;
    std::uint16_t scroll_x = 0, scroll_y = 0;  // clamped

    float column_left(std::uint16_t position) const;
    float column_centre(std::uint16_t position) const;
    float row_top(std::uint16_t visible_row) const { return rows_top + float(visible_row) * (row_height + 2.0f); }
    bool in_rows(float y) const { return y >= rows_top && y <= rows_top + block; }
    std::uint16_t row_under(float y) const;
    // The scroll strip's thumb: x start and length.
    std::pair<float, float> thumb() const;
    std::optional<graphics::Rect> pill() const;
};

// The overview ribbon's upper edge, one piece at a time.
struct RibbonPiece {
    enum class Kind : std::uint8_t { Cap = 0, Flat = 1, Step = 2 };
    Kind kind = Kind::Flat;
    std::uint8_t side = 0;  // a cap's: 0 left, 1 right
    float a = 0, b = 0, c = 0, d = 0;
    bool operator==(const RibbonPiece&) const = default;
};
struct ArrangementMatrixSpec {
    std::optional<std::string> sections{};
    vantel_core::param::ParamId cue{};
    std::optional<std::uint16_t> visible_tracks{};
    std::uint16_t visible_positions = 12;
    class ArrangementMatrixWidget build(float width, float height) const;
};

class ArrangementMatrixWidget final : public text_edit::TextEntry {
public:
    ArrangementMatrixWidget() = default;
    ArrangementMatrixWidget(float width, float height, vantel_core::param::ParamId cue,
                            std::optional<std::uint16_t> visible_tracks, std::uint16_t visible_positions);

    float width() const { return width_; }
    float height() const { return height_; }
    std::optional<std::uint16_t> visible_tracks() const { return visible_tracks_; }
    std::uint16_t visible_positions() const { return visible_positions_; }
    vantel_core::param::ParamId cue() const { return cue_; }
    const Sections& sections() const { return sections_; }
    const std::vector<NameSpan>& name_spans() const { return name_spans_; }
    const std::vector<std::string>& labels() const { return labels_; }

    Geometry geometry(const MatrixView& view, graphics::Point centre) const;
    std::vector<Ticket> row_tickets(const MatrixView& view, std::uint16_t track) const;
    // The same into a kept list, so a frame allocates nothing once the list has grown.
    void row_tickets_into(const MatrixView& view, std::uint16_t track, std::vector<Ticket>& out) const;
    std::optional<ColumnHit> hit_at(const MatrixView& view, graphics::Point centre, graphics::Point p) const;
    std::optional<CellHit> cell_at(const MatrixView& view, graphics::Point centre, graphics::Point p) const;
    std::optional<Slot> slot_at(const MatrixView& view, graphics::Point centre, const std::optional<MatrixRect>& sel,
                                graphics::Point p) const;
    MatrixTarget press_target(const MatrixView& view, graphics::Point centre, graphics::Point p,
                              const MatrixReads& reads) const;
    std::optional<ScrollControl> scroll_grab_at(const MatrixView& view, graphics::Point centre,
                                                graphics::Point p) const;

    void follow(MatrixView& view, std::uint16_t position) const;
    void adopt_sections(std::string_view text);

    ScrollGrab press_scroll(MatrixView& view, graphics::Point centre, graphics::Point p) const;
    void drag_scroll(MatrixView& view, graphics::Point centre, ScrollGrab& grab, float dx, float dy) const;
    std::optional<SlotDrag> press_slot(const MatrixView& view, const Slot& slot, const MatrixReads& reads) const;
    void drag_slot(const MatrixView& view, graphics::Point centre, SlotDrag& drag, float x) const;
    std::uint16_t column_under(const MatrixView& view, graphics::Point centre, float x) const;
    void drag_label(const MatrixView& view, graphics::Point centre, TrackDrag& drag, float y) const;

    // Name editing; the handler hands the view in through the text entry's panel view.
    std::optional<std::string> begin_track_name(MatrixView& view, std::uint16_t index) const;
    std::optional<std::string> begin_section_name(MatrixView& view, std::string_view text, std::uint16_t position);
    std::optional<graphics::Rect> field_rect(float x, float y, const text_edit::PanelView* view) const override;
    field::FieldStyle field_style(const text_edit::PanelView* view, const theme::Theme& theme,
                                  float scale) const override;
    std::optional<menu::WidgetRequest> commit_text(const text_edit::PanelView* view, std::string_view text) override;
    void cancel_text(const text_edit::PanelView* view) override;

    // What the panel draws the matrix with this frame.
    struct DrawInput {
        const MatrixReads& reads;
        const std::vector<std::string>& track_names;
        std::string_view sections;
        std::optional<graphics::Point> pointer{};
        MatrixGesture gesture{};
    };
    void draw(surface::ScaledGraphics& g, const MatrixView& view, const DrawInput& in, graphics::Point centre,
              fonts::Fonts& fonts, const theme::Theme& theme);

    bool operator==(const ArrangementMatrixWidget& o) const {
        return width_ == o.width_ && height_ == o.height_ && cue_ == o.cue_ && visible_tracks_ == o.visible_tracks_ &&
               visible_positions_ == o.visible_positions_ && adopted_ == o.adopted_;
    }

private:
    friend struct MatrixPainter;
    std::vector<std::string> names_;
    std::vector<std::string> labels_;
    std::string adopted_;
    std::vector<NameSpan> name_spans_;
    std::vector<fonts::TextCache> cell_texts_;
    std::vector<fonts::TextCache> header_texts_;
    std::vector<fonts::TextCache> row_texts_;
    std::vector<fonts::TextCache> section_texts_;
    fonts::TextCache notice_text_;
    float width_ = 0.0f;
    float height_ = 0.0f;
    vantel_core::param::ParamId cue_{};
    Sections sections_;
    std::optional<std::uint16_t> visible_tracks_{};
    float label_scale_ = 0.0f;
    std::uint16_t visible_positions_ = 0;
    // The centre the widget was last drawn at, for the name field's rectangle.
    graphics::Point drawn_centre_{};
    // Scratch lists a frame reuses.
    std::vector<Ticket> tickets_;
    std::vector<RibbonPiece> ribbon_;
    std::vector<graphics::Point> outline_;
};

// The pieces for weights over [x0, x0 + width], the strip's centre line at `mid`.
std::vector<RibbonPiece> ribbon_pieces(const std::vector<float>& weights, float x0, float width, float mid);
void ribbon_pieces_into(const std::vector<float>& weights, float x0, float width, float mid,
                        std::vector<RibbonPiece>& out);
// The closed outline of the ribbon between x0 and x1, mirrored about `mid`.
std::vector<graphics::Point> fill_ribbon(const std::vector<RibbonPiece>& pieces, float x0, float x1, float mid);
void fill_ribbon_into(const std::vector<RibbonPiece>& pieces, float x0, float x1, float mid,
                      std::vector<graphics::Point>& out);

}  // namespace vantel::widgets::arrangement_matrix

namespace vantel::widgets::text_edit {
// The matrix's view as its panel keeps it: name editing reads and records into it.
struct PanelView {
    arrangement_matrix::MatrixView* matrix = nullptr;
};
}  // namespace vantel::widgets::text_edit
