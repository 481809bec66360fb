/*
 * Runs a popup that filters candidates by typed text and lets keys, wheel or pointer choose one
 * from a list or a grid. Three kinds of index are in play: a candidate's place in candidates_, its
 * position in shown_ after filtering, and a row in rows_, where headers take a row but no
 * position. A change of filter text rebuilds shown_, then rows_, then resets highlight and scroll,
 * and that order matters because each step reads the one before. Scrolling is measured in rows,
 * and draw moves scroll_.value towards scroll_.target. Pointer queries find nothing until draw has
 * set the placement and scale.
 */
#include "vantel/widgets/picker.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::picker {

namespace {

// Twelve rows of 24 make a list body 288 high, the same height a grid divides by its own row
// height.
constexpr float kListRow = 24.0f;
constexpr std::size_t kListRows = 12;
constexpr float kGridInset = 13.0f;
constexpr float kFilterBand = 32.0f;  // then a rule of 1: the body starts 33 down
// How far a wheel's pixels move the view: a row for 24, in lists and grids alike.
constexpr float kPixelsPerRow = 24.0f;
// The pointer must move this far before it takes the highlight from the keys.
constexpr float kStillPointer = 0.5f;

// Damping is twice the square root of the stiffness, which for a unit mass is critical damping:
// the view settles without swinging past its target.
utils::butter_spring::Spring new_scroll() {
    constexpr float pi = std::numbers::pi_v<float>;
    utils::butter_spring::Spring s;
    s.stiffness = (10.0f * pi) * (10.0f * pi);
    s.damping = 20.0f * pi;
    return s;
}

std::vector<Candidate> named(std::span<const std::string> names) {
    std::vector<Candidate> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.push_back(Candidate::named(n));
    return out;
}

}  // namespace

// The section counts must add up to the number of candidates, because lay_out turns them into
// positions in shown_ without checking.
Picker Picker::open(Placement placement, PickerStyle style, Layout layout, std::vector<Candidate> candidates,
                    std::vector<SectionRun> sections, std::size_t highlight) {
    Picker p;
    p.style_ = std::move(style);
    p.layout_ = layout;
    p.candidates_ = std::move(candidates);
    p.sections_ = std::move(sections);
    p.popover_.attached = placement.attached;
    p.popover_.position = placement.corner;
    p.scroll_ = new_scroll();
    p.query_ = matcher::Query::read("");
    p.shown_.resize(p.candidates_.size());
    for (std::size_t i = 0; i < p.shown_.size(); ++i) p.shown_[i] = i;
    // Rows must exist before the highlight is placed, since row_of searches them.
    p.lay_out();
    p.highlight_ = p.shown_.empty() ? 0 : std::min(highlight, p.shown_.size() - 1);
    const std::size_t row = p.row_of(p.highlight_).value_or(0);
    // Leaves up to four rows of context above the highlight: row 10 starts the view at row 6, if
    // the greatest offset allows. follow_highlight then corrects the target where the view is
    // short; with three visible rows it moves from 6 to 8, so that row 10 is the last one shown.
    const float start = float(std::min(p.greatest_offset(), row > 4 ? row - 4 : 0));
    p.scroll_.value = p.scroll_.target = start;
    p.follow_highlight();
    return p;
}

Picker Picker::grid(Placement placement, PickerStyle style, std::uint32_t columns, std::vector<Section> sections,
                    std::size_t highlight) {
    // Zero columns would also divide by zero in row_height and keep the loop in cut from
    // advancing.
    VANTEL_ASSERT(columns > 0, "a grid of no columns has nowhere to put a candidate");
    std::vector<Candidate> all;
    std::vector<SectionRun> runs;
    runs.reserve(sections.size());
    for (Section& s : sections) {
        runs.push_back({std::move(s.title), s.candidates.size()});
        for (Candidate& c : s.candidates) all.push_back(std::move(c));
    }
    return open(placement, std::move(style), Layout::grid(columns), std::move(all), std::move(runs), highlight);
}

Picker Picker::list(Placement placement, PickerStyle style, float lead, std::span<const std::string> names,
                    std::size_t highlight) {
    return open(placement, std::move(style), Layout::list(lead), named(names), {}, highlight);
}

void Picker::set_candidates(std::span<const std::string> names) {
    // refilter sends highlight and view back to the top, so both are saved first and restored
    // within the new bounds. The highlight is kept by position, not by name: position 7 with only
    // five names left becomes 4.
    const std::size_t old_highlight = highlight_;
    const float old_scroll = scroll_.value;
    candidates_ = named(names);
    refilter();
    if (old_highlight < shown_.size())
        highlight_ = old_highlight;
    else
        highlight_ = shown_.empty() ? 0 : shown_.size() - 1;
    scroll_.value = scroll_.target = std::clamp(old_scroll, 0.0f, float(greatest_offset()));
    scroll_.velocity = 0.0f;
    follow_highlight();
}

// ---- Measures ----

float Picker::row_height() const {
    // Grid cells are square, so this is their width too. A width of 314 with 6 columns gives (314
    // - 26) / 6 = 48, and visible_rows then gives 288 / 48 = 6.
    if (layout_.kind == Layout::Kind::List) return kListRow;
    return (style_.width - 2.0f * kGridInset) / float(layout_.columns);
}

float Picker::cell_width() const { return layout_.kind == Layout::Kind::List ? style_.width : row_height(); }

std::size_t Picker::visible_rows() const {
    if (layout_.kind == Layout::Kind::List) return kListRows;
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(288.0f / row_height())));
}

// At least one row even when nothing matches, which leaves room for the empty message.
std::size_t Picker::body_rows() const { return std::max<std::size_t>(1, std::min(visible_rows(), rows_.size())); }

float Picker::label_offset() const { return layout_.kind == Layout::Kind::List ? layout_.lead + 20.0f : 20.0f; }

// Built on visible_rows, not body_rows, so the result does not shrink as the filter narrows the
// rows.
float Picker::tallest() const { return row_height() * float(visible_rows()) + 66.0f; }

// Turns the highlighted position into an index into candidates_; none when the filter leaves
// nothing.
std::optional<std::size_t> Picker::highlighted() const {
    if (highlight_ < shown_.size()) return shown_[highlight_];
    return std::nullopt;
}

// ---- Filtering and layout ----

void Picker::refilter() {
    query_ = matcher::Query::read(filter_.text());
    tiers_.clear();
    shown_.clear();
    // Filtered results are shown in the searcher's order, and neighbours of equal tier are merged
    // into (count, tier) runs: tiers 0, 0, 1, 1, 1 become (2, 0) and (3, 1). An empty filter shows
    // every candidate in its given order and leaves tiers_ empty.
    if (!filter_.text().empty()) {
        for (const matcher::Ranked& r : searcher_.rank(query_, candidates_)) {
            shown_.push_back(r.index);
            const auto tier = static_cast<std::uint8_t>(r.tier);
            if (!tiers_.empty() && tiers_.back().second == tier)
                ++tiers_.back().first;
            else
                tiers_.emplace_back(1, tier);
        }
    } else {
        shown_.resize(candidates_.size());
        for (std::size_t i = 0; i < shown_.size(); ++i) shown_[i] = i;
    }
    lay_out();
    highlight_ = 0;
    scroll_.value = scroll_.velocity = scroll_.target = 0.0f;
}

// Splits `count` positions into rows of at most one per column; seven positions from 10 in three
// columns start rows at 10, 13 and 16, the last holding one. Only the first row can carry the
// divider.
void Picker::cut(std::size_t from, std::size_t count, bool divider) {
    const std::size_t c = layout_.columns;
    for (std::size_t at = 0; at < count; at += c)
        rows_.push_back({Row::Kind::Cells, divider && at == 0, 0, from + at, std::min(c, count - at)});
}

void Picker::lay_out() {
    rows_.clear();
    // While a filter is set, sections are ignored and rows follow the tiers, with a divider before
    // each tier but the first.
    if (!filter_.text().empty()) {
        std::size_t from = 0;
        for (std::size_t i = 0; i < tiers_.size(); ++i) {
            cut(from, tiers_[i].first, i > 0);
            from += tiers_[i].first;
        }
        return;
    }
    if (sections_.empty()) {
        cut(0, shown_.size(), false);
        return;
    }
    std::size_t from = 0;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const std::size_t count = sections_[i].count;
        // An empty section gets no header, so a header is always followed by at least one row of
        // cells.
        if (count == 0) continue;
        rows_.push_back({Row::Kind::Header, false, i, 0, 0});
        cut(from, count, false);
        from += count;
    }
}

// Adds up the run lengths until they pass the position. With runs of 2 and 3, position 1 is in the
// first tier, position 4 in the second, and 5 has none.
std::uint8_t Picker::tier_of(std::size_t position) const {
    std::size_t end = 0;
    for (const auto& [count, tier] : tiers_) {
        end += count;
        if (position < end) return tier;
    }
    return matcher::kNoTier;
}

std::optional<std::size_t> Picker::row_of(std::size_t position) const {
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const Row& row = rows_[r];
        if (row.kind == Row::Kind::Cells && position >= row.start && position < row.start + row.count) return r;
    }
    return std::nullopt;
}

// ---- Highlight and scrolling ----

void Picker::step_rows(std::ptrdiff_t delta) {
    const auto r = row_of(highlight_);
    if (!r) {
        if (shown_.empty()) return;
        const std::ptrdiff_t last = std::ptrdiff_t(shown_.size()) - 1;
        highlight_ = std::size_t(std::clamp<std::ptrdiff_t>(std::ptrdiff_t(highlight_) + delta, 0, last));
        follow_highlight();
        return;
    }
    const std::ptrdiff_t step = delta < 0 ? -1 : 1;
    const std::ptrdiff_t wanted = delta < 0 ? -delta : delta;
    std::ptrdiff_t at = std::ptrdiff_t(*r);
    // Only rows of cells count towards the distance; headers are stepped over for free.
    for (std::ptrdiff_t passed = 0; passed < wanted;) {
        const std::ptrdiff_t next = at + step;
        if (next < 0 || next >= std::ptrdiff_t(rows_.size())) break;
        at = next;
        if (rows_[std::size_t(at)].kind == Row::Kind::Cells) ++passed;
    }
    const Row& to = rows_[std::size_t(at)];
    // Going up from the first row under the topmost header ends on that header, which has no cell
    // to highlight, so the highlight stays.
    if (to.kind != Row::Kind::Cells) return;
    const Row& from = rows_[*r];
    // Keeps the column, or takes the last cell of a shorter row: column 4 moving to a row of two
    // lands in column 1.
    highlight_ = to.start + std::min(to.count - 1, highlight_ - from.start);
    follow_highlight();
}

void Picker::follow_highlight() {
    const auto found = row_of(highlight_);
    if (!found) return;
    const std::size_t r = *found;
    // A header directly above the highlighted row is brought into view with it.
    const std::size_t top = r > 0 && rows_[r - 1].kind == Row::Kind::Header ? r - 1 : r;
    const float greatest = float(greatest_offset());
    float target = std::clamp(scroll_.target, 0.0f, greatest);
    // The rounding treats a partly hidden row as out of view. With the target at 3.5 and 12
    // visible rows, row 3 pulls the target up to 3, row 15 pushes it down to 4, and rows 4 to 14
    // leave it alone.
    if (float(top) < std::ceil(target))
        target = float(top);
    else if (float(r) > std::floor(target) + float(visible_rows()) - 1.0f)
        target = float(r) + 1.0f - float(visible_rows());
    scroll_.target = std::clamp(target, 0.0f, greatest);
}

void Picker::scroll(bool pixels, float amount) {
    const float greatest = float(greatest_offset());
    // Pixel amounts move the view at once and need the scale from draw: at scale 2, 96 pixels are
    // two rows. Other amounts move only the target, so quick successive ones add up while the view
    // glides after them.
    if (pixels) {
        if (!placed_) return;
        scroll_.value = scroll_.target = std::clamp(scroll_.value + amount / scale_ / kPixelsPerRow, 0.0f, greatest);
        scroll_.velocity = 0.0f;
        return;
    }
    scroll_.target = std::clamp(scroll_.target + amount / kPixelsPerRow, 0.0f, greatest);
}

// ---- Keys and the pointer ----

KeyOutcome Picker::key(std::optional<KeyCode> key, std::optional<char32_t> character, Mods mods) {
    const auto v = std::ptrdiff_t(visible_rows());
    if (key) switch (*key) {
            // One row less than a full view, so a row of the old page stays visible: 11 rows in a
            // list.
            case KeyCode::PageDown: step_rows(v - 1); return KeyOutcome::Handled;
            case KeyCode::PageUp: step_rows(-(v - 1)); return KeyOutcome::Handled;
            case KeyCode::ArrowDown: step_rows(1); return KeyOutcome::Handled;
            case KeyCode::ArrowUp: step_rows(-1); return KeyOutcome::Handled;
            case KeyCode::ArrowLeft:
            case KeyCode::ArrowRight:
                // In a list, left and right go on to the filter field; in a grid they step through
                // positions and so run across row ends.
                if (layout_.kind != Layout::Kind::Grid) break;
                if (!shown_.empty()) {
                    const std::ptrdiff_t to = std::ptrdiff_t(highlight_) + (*key == KeyCode::ArrowLeft ? -1 : 1);
                    highlight_ = std::size_t(std::clamp<std::ptrdiff_t>(to, 0, std::ptrdiff_t(shown_.size()) - 1));
                    follow_highlight();
                }
                return KeyOutcome::Handled;
            default: break;
        }
    switch (filter_.key(key, character, mods)) {
        // Chosen is returned even when nothing is shown, in which case highlighted() is none.
        case text_field::FieldOutcome::Commit: return KeyOutcome::Chosen;
        case text_field::FieldOutcome::Cancel: return KeyOutcome::Cancelled;
        case text_field::FieldOutcome::Continue: break;
    }
    // Even an unchanged text: the highlight and the view go back to the top.
    refilter();
    return KeyOutcome::Handled;
}

std::optional<Rect> Picker::handle() const {
    if (!placed_ || rows_.size() <= visible_rows()) return std::nullopt;
    const float s = scale_;
    const float track = row_height() * float(body_rows()) * s - 10.0f * s;
    // The handle's share of the track is the visible share of the rows: 12 of 48 rows on a track
    // of 278 give 69.5. Long lists stop shrinking it at 16.
    const float length = std::max(track * float(visible_rows()) / float(rows_.size()), 16.0f * s);
    const float top = body_top() + 5.0f * s + (track - length) * scroll_.value / float(greatest_offset());
    return Rect{popover_.position.x + s * (style_.width - 9.0f), top, 4.0f * s, length};
}

std::optional<std::size_t> Picker::cell_at(float px, float py) const {
    if (!placed_) return std::nullopt;
    const float s = scale_, x = popover_.position.x, top = body_top(), h = row_height();
    if (px < x || px >= x + style_.width * s || py < top) return std::nullopt;
    // Uses the real row count, not body_rows, so the space kept for the empty message is no cell.
    if (py >= top + h * s * float(std::min(visible_rows(), rows_.size()))) return std::nullopt;
    // Reads the scroll value, not the target, to hit what is on screen. A point 60 below the top
    // with rows of 24 at scale 1 and a scroll of 3.5 is 2.5 + 3.5, row 6.
    const auto r = static_cast<std::ptrdiff_t>(std::floor((py - top) / (h * s) + scroll_.value));
    if (r < 0 || r >= std::ptrdiff_t(rows_.size())) return std::nullopt;
    const Row& row = rows_[std::size_t(r)];
    if (row.kind != Row::Kind::Cells) return std::nullopt;
    std::size_t column = 0;
    if (layout_.kind == Layout::Kind::Grid) {
        const float cx = (px - x) / s;
        if (cx < kGridInset || cx >= kGridInset + float(layout_.columns) * h) return std::nullopt;
        column = static_cast<std::size_t>(std::floor((cx - kGridInset) / h));
    }
    // The unfilled end of a short row is no cell.
    if (column >= row.count) return std::nullopt;
    return row.start + column;
}

std::optional<Rect> Picker::body() const {
    if (!placed_) return std::nullopt;
    return Rect{popover_.position.x, body_top(), width_px(), row_height() * float(body_rows()) * scale_};
}

bool Picker::contains(float x, float y) const {
    if (!placed_) return false;
    return Rect{popover_.position.x, popover_.position.y, width_px(), height_px()}.contains(x, y);
}

void Picker::pointer_moved(float x, float y) {
    if (dragging_) {
        const auto hr = handle();
        if (!hr) return;
        const float s = scale_;
        const float track = row_height() * float(body_rows()) * s - 10.0f * s;
        const float room = track - hr->h;
        if (room <= 0.0f) return;
        // Subtracting grab_ keeps the handle under the point where it was pressed; halfway along
        // its room shows half the greatest offset.
        const float u = std::clamp((y - grab_ - (body_top() + 5.0f * s)) / room, 0.0f, 1.0f);
        scroll_.value = scroll_.target = u * float(greatest_offset());
        scroll_.velocity = 0.0f;
        return;
    }
    const auto hr = handle();
    handle_hovered_ = hr && hr->contains(x, y);
    // pointer_ is left unchanged by a small move, so slow travel adds up: two moves of 0.3 the
    // same way count as 0.6 and take the highlight.
    if (pointer_seen_ && std::hypot(x - pointer_.x, y - pointer_.y) < kStillPointer) return;
    pointer_seen_ = true;
    pointer_ = {x, y};
    if (const auto at = cell_at(x, y)) highlight_ = *at;
}

PressOutcome Picker::press(float x, float y) {
    pointer_seen_ = true;
    pointer_ = {x, y};
    // The handle lies over the cells, so it is tested first.
    if (const auto hr = handle(); hr && hr->contains(x, y)) {
        dragging_ = true;
        grab_ = y - hr->y;
        return {PressOutcome::Kind::HandleGrabbed, 0};
    }
    if (const auto at = cell_at(x, y)) {
        highlight_ = *at;
        // The outcome carries a position in shown_, not a candidate index.
        return {PressOutcome::Kind::Cell, *at};
    }
    return {};
}

// ---- Drawing ----

bool Picker::draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float dt, float s,
                  CellPainter painter) {
    const std::optional<float> opacity = popover_.advance(dt);
    if (!opacity) return false;
    const float fade = *opacity;
    placed_ = true;
    scale_ = s;
    filter_.clock += dt;
    // Skips the spring once both speed and distance are under a thousandth of a row.
    const bool settled = std::fabs(scroll_.velocity) < 0.001f && std::fabs(scroll_.value - scroll_.target) < 0.001f;
    if (dt > 0.0f && !settled) utils::butter_spring::in_steps(dt, [&](float step) { scroll_.update(step); });

    const float width = style_.width * s, height = this->height() * s;
    // The height follows the number of rows, so the corner is recomputed each frame to keep the
    // bottom edge on the anchor.
    if (open_above_) {
        popover_.position = {anchor_.x, anchor_.y - height};
        popover_.attached = false;
    }
    const float window = g.viewport()[0];
    // The limit at zero is applied last, so a popover wider than the window keeps its left edge
    // visible.
    popover_.position.x = std::max(0.0f, std::min(popover_.position.x, window - width));
    const float x = popover_.position.x, y = popover_.position.y;
    const theme::Colors& c = theme.current;

    popover_.draw_surface(g, fade, width, height, theme, s, elevation::tokens::Level::Modal);
    popover::draw_filter(g, fonts, fade, theme, filter_, style_.placeholder,
                         fmt::format("{} / {}", shown_.size(), candidates_.size()), x, y, width, s);
    popover::draw_rule(g, fade, x, y + kFilterBand * s, width, theme, s);

    const float top = body_top(), h = row_height() * s;
    const float bottom = top + h * float(body_rows());
    if (shown_.empty()) {
        const auto block = fonts.layout_medium_uncached(style_.empty_message, 12, s);
        g.draw_raw_text_anchored(x + width / 2, top + h / 2, 2, c.muted.times_alpha(fade), block);
    }
    g.clipped_rounded(x, top, x + width, bottom, graphics::Corners{}, [&](surface::ScaledGraphics& in) {
        const float value = scroll_.value;
        const auto first = static_cast<std::size_t>(std::floor(std::max(value, 0.0f)));
        // One row more than fits is drawn, since a scroll of 3.5 shows parts of rows 3 and 15 in a
        // view of twelve; the clip cuts off the rest.
        for (std::size_t k = first; k <= first + visible_rows() && k < rows_.size(); ++k) {
            const Row& row = rows_[k];
            const float row_top = top + h * (float(k) - value);
            if (row.kind == Row::Kind::Header) {
                const auto block = fonts.layout_medium_uncached(sections_[row.section].title, 12, s);
                in.draw_raw_text_anchored(x + kGridInset * s, row_top + h / 2, 1, c.muted.times_alpha(fade), block);
                continue;
            }
            if (row.divider) popover::draw_rule(in, fade, x, row_top, width, theme, s);
            for (std::size_t i = 0; i < row.count; ++i) {
                const std::size_t position = row.start + i;
                const std::size_t candidate = shown_[position];
                const float inset = layout_.kind == Layout::Kind::Grid ? kGridInset : 0.0f;
                const float left = x + (float(i) * cell_width() + inset) * s;
                CellView view{candidate,
                              position,
                              position == highlight_,
                              Rect{left, row_top, cell_width() * s, h},
                              nullptr,
                              {},
                              fade,
                              s,
                              &theme};
                // The view points into this local block, so the painter may use the label only
                // during its call.
                std::optional<fonts::ScaledTextBlock> label;
                if (layout_.kind == Layout::Kind::List) {
                    const std::string& name = candidates_[candidate].name;
                    searcher_.emphasis(query_, tier_of(position), name, emphasis_);
                    label.emplace(fonts.layout_emphasised_uncached(name, emphasis_, 12, s));
                    view.label = &*label;
                    view.label_at = {left + label_offset() * s, row_top + (h - label->height() * s) / 2};
                }
                painter(in, view);
            }
        }
    });

    // Drawn after the rows and outside their clip, so it stays on top of them.
    if (const auto hr = handle()) {
        const float k = dragging_ ? 0.6f : handle_hovered_ ? 0.45f : 0.3f;
        const float radius = std::min(2.0f * s, std::min(hr->w, hr->h) / 2);
        g.draw_raw_rounded_rect(hr->x, hr->y, hr->right(), hr->bottom(), graphics::Corners::all(radius),
                                c.muted.times_alpha(k * fade));
    }
    popover::draw_rule(g, fade, x, bottom, width, theme, s);

    // The footer: Enter to apply at the left, Esc to cancel at the right.
    const float centre = bottom + s + 16.0f * s;
    const graphics::Color hint = c.muted.times_alpha(fade);
    const float enter = popover::draw_cap(g, fonts, fade, x + 13 * s, centre - 8 * s, "Enter", c.foreground, s);
    g.draw_raw_text_anchored(x + 13 * s + enter + 6 * s, centre, 1, hint, fonts.layout_medium_uncached("Apply", 12, s));
    const float esc_right = x + (style_.width - 13.0f) * s;
    // The right side is laid out from the edge inwards, so the cap's width is needed before it can
    // be placed.
    const float esc = popover::cap_width(fonts, "Esc", s);
    (void)popover::draw_cap(g, fonts, fade, esc_right - esc, centre - 8 * s, "Esc", c.foreground, s);
    g.draw_raw_text_anchored(esc_right - esc - 6 * s, centre, 3, hint, fonts.layout_medium_uncached("Cancel", 12, s));
    return true;
}

}  // namespace vantel::widgets::picker
