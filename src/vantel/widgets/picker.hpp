#pragma once
// The searchable popover from which one entry out of many is picked: a filter field on top, the
// entries below as a list of rows or a grid of square cells in titled sections, a scroll handle
// and a footer of key hints. It filters, lays out, moves the highlight, scrolls and hit-tests;
// what a cell shows is its client's, drawn through a cell painter. Sizes are logical, positions
// window pixels; the scale `s` of the last draw turns one into the other.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vantel/utils/butter_spring.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/matcher.hpp"
#include "vantel/widgets/popover.hpp"
#include "vantel/widgets/text_field.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::fonts {
class Fonts;
class ScaledTextBlock;
}  // namespace vantel::fonts
namespace vantel::theme {
class Theme;
}

namespace vantel::widgets::picker {

using graphics::Point;
using graphics::Rect;
using input::KeyCode;
using keymap::chord::Mods;
using matcher::Candidate;

// Given to a grid picker when it opens.
struct Section {
    std::string title;
    std::vector<Candidate> candidates;
};

// A section once its candidates have joined the picker's one list: the next `count` entries.
struct SectionRun {
    std::string title;
    std::size_t count = 0;
};

// One candidate a row, the client keeping `lead` at the row's left before the label; or square
// cells, `columns` a row.
struct Layout {
    enum class Kind : std::uint8_t { List, Grid } kind = Kind::List;
    float lead = 0.0f;
    std::uint32_t columns = 1;

    static Layout list(float lead) { return {Kind::List, lead, 1}; }
    static Layout grid(std::uint32_t columns) { return {Kind::Grid, 0.0f, columns}; }
};

struct PickerStyle {
    std::string placeholder;    // in the empty filter field
    std::string empty_message;  // when nothing matches
    float width = 0.0f;         // logical
};

// One laid-out row: a section's title, or a run of cells from `start` (a shown position).
struct Row {
    enum class Kind : std::uint8_t { Header, Cells } kind = Kind::Cells;
    bool divider = false;  // the first row of a tier after the first
    std::size_t section = 0;
    std::size_t start = 0;
    std::size_t count = 0;
    bool operator==(const Row&) const = default;
};

// Where the popover opens: hanging under a control (square top corners) or free, and its
// top-left corner in window pixels.
struct Placement {
    bool attached = false;
    Point corner{};
};

enum class KeyOutcome : std::uint8_t { Handled, Chosen, Cancelled };

struct PressOutcome {
    enum class Kind : std::uint8_t { Nothing, Cell, HandleGrabbed } kind = Kind::Nothing;
    std::size_t position = 0;  // Cell: the pressed shown position, now the highlight
    bool operator==(const PressOutcome&) const = default;
};

// What the client's painter gets for one visible cell. The painter draws the highlight and the
// content; `label` (list pickers only) is the name laid out with its matched characters
// emphasised, its top-left corner at `label_at`.
struct CellView {
    std::size_t candidate = 0;
    std::size_t position = 0;
    bool highlighted = false;
    Rect cell{};
    const fonts::ScaledTextBlock* label = nullptr;
    Point label_at{};
    float fade = 1.0f;
    float scale = 1.0f;
    const theme::Theme* theme = nullptr;
};

// A borrowed callable, called once per visible cell during one draw.
class CellPainter {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CellPainter>>>
    CellPainter(F&& f)  // NOLINT: borrowed for the call it is passed to, like a function reference
        : object_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* o, surface::ScaledGraphics& g, const CellView& v) {
              (*static_cast<std::remove_reference_t<F>*>(o))(g, v);
          }) {}
    void operator()(surface::ScaledGraphics& g, const CellView& v) const { call_(object_, g, v); }

private:
    void* object_;
    void (*call_)(void*, surface::ScaledGraphics&, const CellView&);
};

class Picker {
public:
    // Everything shown in offer order, the highlighted row put four rows below the top.
    static Picker open(Placement placement, PickerStyle style, Layout layout, std::vector<Candidate> candidates,
                       std::vector<SectionRun> sections, std::size_t highlight);
    // The sections' candidates joined in order; no columns is a broken invariant.
    static Picker grid(Placement placement, PickerStyle style, std::uint32_t columns, std::vector<Section> sections,
                       std::size_t highlight);
    static Picker list(Placement placement, PickerStyle style, float lead, std::span<const std::string> names,
                       std::size_t highlight);

    // New names, filtered by the current text; the highlight and the scroll stay where they are
    // still valid.
    void set_candidates(std::span<const std::string> names);

    KeyOutcome key(std::optional<KeyCode> key, std::optional<char32_t> character, Mods mods);
    PressOutcome press(float x, float y);
    void pointer_moved(float x, float y);
    // A wheel turn: pixel amounts move the view at once, line amounts (already in pixels) its
    // target. Positive amounts move down the list.
    void scroll(bool pixels, float amount);
    // The button went up: a held handle is let go.
    void release() { dragging_ = false; }

    bool contains(float x, float y) const;
    std::optional<std::size_t> cell_at(float x, float y) const;
    // The rows' rectangle in pixels, once placed.
    std::optional<Rect> body() const;
    std::optional<Rect> handle() const;
    // The tier value of a shown position while filtering, else matcher::kNoTier.
    std::uint8_t tier_of(std::size_t position) const;
    // The height, logical, when the body shows its most rows.
    float tallest() const;

    // False once it has faded out after closing: the owner then drops it.
    bool draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float dt, float s,
              CellPainter painter);

    // Starts the fade out.
    void close() { popover_.closing = true; }
    bool closing() const { return popover_.closing; }
    // The client wants the picker's bottom edge at `anchor`, free of any control.
    void open_above(Point anchor) {
        open_above_ = true;
        anchor_ = anchor;
    }

    const std::vector<Candidate>& candidates() const { return candidates_; }
    const std::vector<std::size_t>& shown() const { return shown_; }
    const std::vector<Row>& rows() const { return rows_; }
    const std::vector<std::pair<std::size_t, std::uint8_t>>& tiers() const { return tiers_; }
    const std::vector<SectionRun>& sections() const { return sections_; }
    const text_field::TextField& filter() const { return filter_; }
    const matcher::Query& query() const { return query_; }
    const Layout& layout() const { return layout_; }
    const PickerStyle& style() const { return style_; }
    const popover::Popover& popover() const { return popover_; }
    const utils::butter_spring::Spring& scroll_spring() const { return scroll_; }
    std::size_t highlight() const { return highlight_; }
    // The highlighted candidate, when the highlight is a shown position.
    std::optional<std::size_t> highlighted() const;
    bool placed() const { return placed_; }
    bool dragging() const { return dragging_; }
    bool handle_hovered() const { return handle_hovered_; }
    // The drawn size in pixels at the scale of the last draw.
    float width_px() const { return style_.width * scale_; }
    float height_px() const { return height() * scale_; }

    // Derived measures, logical.
    float row_height() const;
    float cell_width() const;
    std::size_t visible_rows() const;
    std::size_t body_rows() const;
    float height() const { return row_height() * float(body_rows()) + 66.0f; }
    std::size_t greatest_offset() const { return rows_.size() > visible_rows() ? rows_.size() - visible_rows() : 0; }

private:
    void refilter();
    void lay_out();
    void step_rows(std::ptrdiff_t delta);
    void follow_highlight();
    std::optional<std::size_t> row_of(std::size_t position) const;
    void cut(std::size_t from, std::size_t count, bool divider);
    float label_offset() const;
    float body_top() const { return popover_.position.y + 33.0f * scale_; }

    text_field::TextField filter_;
    std::vector<Candidate> candidates_;
    std::vector<SectionRun> sections_;
    std::vector<std::size_t> shown_;
    std::vector<std::pair<std::size_t, std::uint8_t>> tiers_;
    std::vector<Row> rows_;
    matcher::Searcher searcher_;
    matcher::Query query_;
    Layout layout_;
    bool dragging_ = false;
    float grab_ = 0.0f;
    bool placed_ = false;
    float scale_ = 1.0f;
    PickerStyle style_;
    std::size_t highlight_ = 0;
    popover::Popover popover_;
    utils::butter_spring::Spring scroll_;
    bool pointer_seen_ = false;
    Point pointer_{};
    bool open_above_ = false;
    Point anchor_{};
    bool handle_hovered_ = false;
    std::vector<matcher::ByteRange> emphasis_;
};

}  // namespace vantel::widgets::picker
