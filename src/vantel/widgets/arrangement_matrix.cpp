/*
 * Maps between a view of arranged pattern cells and the screen, and turns presses, drags,
 * scrolling and name edits into results a caller can act on. push_snapshot fills a MatrixView, the
 * widget's geometry() turns that view and a centre point into a Geometry, and the hit tests read
 * the Geometry. A press goes through press_target, or through press_slot and press_scroll, whose
 * SlotDrag or ScrollGrab later drag calls update and SlotDrag::release turns into an outcome. The
 * widget has two layouts, several track rows or a single row, chosen by whether a visible track
 * count was given. Scroll offsets and the name being edited live in the view, while track names,
 * section data and name spans live in the widget.
 */
#include "vantel/widgets/arrangement_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vantel/theme/theme.hpp"
#include "vantel/widgets/title.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::arrangement_matrix {

namespace arr = vantel_dsp::modules::arranger;

namespace {

// A column is 22 wide: a 20 wide cell, then a gap of 2.
constexpr float kPitch = 22.0f;
constexpr float kCell = 20.0f;
// Offsets from a column's left within a run: up to 5 is its left edge, from 15 on its right edge
// (the gap included), and between them the body.
constexpr float kEdge = 5.0f;
constexpr float kEndEdge = 15.0f;
constexpr float kLabelWidth = 60.0f;

// Null for a cell that holds no pattern; callers use that as their test for such a cell.
const arr::ArrangementCells::Pattern* pattern_of(const ArrangementCell& c) {
    return std::get_if<arr::ArrangementCells::Pattern>(&c);
}

// The clamp has to come before the cast, because converting a floating value outside the integer's
// range is undefined. So -3 becomes 0 and 70000 becomes 65535.
std::uint16_t to_u16(double v) { return static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0)); }

// Halves away from zero, as std::round does; the remainder goes back to the grab.
std::pair<std::uint16_t, float> rounded(float value) {
    const float r = std::round(value);
    // For 2.6 this gives 3 and about -0.4, so whole part and remainder still add up to the value.
    return {to_u16(r), value - r};
}

// The column under x: floor((x − X)/22), none left of the grid.
std::optional<std::uint16_t> grid_column(const Geometry& g, float x) {
    // The result counts from the first visible column, so callers add the scroll themselves. The
    // gap belongs to the column on its left: 43 past the grid's left edge is still column 1.
    const float a = x - g.grid_left;
    if (a < 0.0f) return std::nullopt;
    return to_u16(std::floor(a / kPitch));
}

// The run of a track holding position p, within the columns `row_tickets` scans; the same as
// searching that list, without making it, so a hit test allocates nothing.
std::optional<Ticket> run_through(const MatrixView& view, std::uint16_t track, std::uint16_t p,
                                  std::uint16_t visible_positions) {
    if (track >= view.cells.size() || view.cells[track].empty()) return std::nullopt;
    const auto& row = view.cells[track];
    // The view's scroll may be larger than a newer, shorter grid allows, so it is clamped here as
    // geometry() does. The subtraction is done in int, so fewer columns than the window holds
    // gives 0 and does not wrap.
    const std::uint16_t sx =
        std::min<std::uint16_t>(view.scroll_x, std::max(int(view.columns()) - int(visible_positions), 0));
    // One column on each side of the window is scanned too, so a run that continues past the
    // window's edge does not look as if it ended there. At scroll 4 with 8 visible columns the
    // window is 4 to 11 and the scan is 3 to 12. Runs are cut to that range, which must stay the
    // same as in row_tickets_into.
    const std::size_t from = sx == 0 ? 0 : std::size_t(sx) - 1;
    const std::size_t to = std::min(row.size() - 1, std::size_t(sx) + visible_positions);
    // This also keeps row[p] in bounds, since `to` is at most the row's last index.
    if (p < from || p > to) return std::nullopt;
    const auto* cell = pattern_of(row[p]);
    if (cell == nullptr) return std::nullopt;
    // Cells join a run by pattern alone; their fills are not compared.
    const auto same = [&](std::size_t q) {
        const auto* other = pattern_of(row[q]);
        return other != nullptr && other->pattern == cell->pattern;
    };
    std::size_t first = p, last = p;
    while (first > from && same(first - 1)) --first;
    while (last < to && same(last + 1)) ++last;
    return Ticket{cell->pattern, std::uint16_t(first), std::uint16_t(last)};
}

// The text editing methods take their view from here. It stays writable behind a const panel,
// which is how commit_text and cancel_text can clear the edit.
const text_edit::PanelView& panel_view_of(const text_edit::PanelView* view) {
    if (view == nullptr || view->matrix == nullptr) vantel_core::fatal("a matrix's panel has a matrix's view");
    return *view;
}

}  // namespace

// Returns the highest density itself; push_snapshot turns it into the factor. None when no cell
// holds notes.
std::optional<float> DensityScale::of(const CellGrid& cells) {
    std::optional<float> peak;
    for (const auto& row : cells)
        for (const auto& cell : row)
            if (const auto* p = pattern_of(cell))
                if (const auto* n = std::get_if<arr::CellFills::Notes>(&p->fill))
                    if (!std::isnan(n->density) && (!peak || n->density > *peak)) peak = n->density;
    return peak;
}

// Both ends of a ticket are inclusive, and the first ticket that holds the position is returned.
std::optional<Ticket> run_at(const std::vector<Ticket>& tickets, std::uint16_t position) {
    for (const Ticket& t : tickets)
        if (t.first <= position && position <= t.last) return t;
    return std::nullopt;
}

// ---- the view ----

std::uint16_t MatrixView::total_positions() const {
    // The first row sets the length for the grid. Code that indexes another row must check that
    // row's own size, as weigh_column and run_through do.
    return cells.empty() ? 0 : static_cast<std::uint16_t>(std::min<std::size_t>(cells.front().size(), 65535));
}

std::uint16_t MatrixView::track_count() const {
    return static_cast<std::uint16_t>(std::min<std::size_t>(cells.size(), 65535));
}

std::uint16_t MatrixView::columns() const {
    const std::uint16_t p = total_positions();
    // Outside the arranger there is one extra column after the last position, which hit_at reports
    // as Append: 12 positions give 13 columns. It is left out for an empty grid, and at 65535,
    // where adding one would wrap to 0.
    return !arranger && !cells.empty() && p < 65535 ? std::uint16_t(p + 1) : p;
}

// In the arranger a column weighs the mean over its tracks, with 1 for notes and 0.5 for events:
// two note cells and one event cell in 4 tracks make 2.5 / 4 = 0.625, so 2.5 is returned.
// Otherwise the first row's cell counts, its density scaled by the snapshot's peak, and the extra
// column falls to the minimum of 0.5.
float MatrixView::weigh_column(std::uint16_t column) const {
    float value = 0.0f;
    if (arranger) {
        float sum = 0.0f;
        for (const auto& row : cells) {
            if (column >= row.size()) continue;
            const auto* p = pattern_of(row[column]);
            if (p == nullptr) continue;
            if (std::holds_alternative<arr::CellFills::Notes>(p->fill))
                sum += 1.0f;
            else if (std::holds_alternative<arr::CellFills::Events>(p->fill))
                sum += 0.5f;
        }
        // Tracks without a pattern here, and rows too short to reach the column, still count in
        // the divisor.
        value = sum / float(std::max<std::size_t>(cells.size(), 1));
    } else if (!cells.empty() && column < cells.front().size()) {
        if (const auto* p = pattern_of(cells.front()[column])) {
            if (const auto* n = std::get_if<arr::CellFills::Notes>(&p->fill)) {
                if (!density_scale) vantel_core::fatal("a snapshot with notes in it has a peak");
                value = n->density * *density_scale;
            } else if (std::holds_alternative<arr::CellFills::Events>(p->fill)) {
                value = 0.15f;
            }
        }
    }
    return std::max(4.0f * value, 0.5f);
}

void MatrixView::rebuild_column_halves() {
    const std::uint16_t n = columns();
    column_weights.clear();
    column_weights.reserve(n);
    // One weight for each entry of columns(), so the extra column has one as well.
    for (std::uint16_t c = 0; c < n; ++c) column_weights.push_back(weigh_column(c));
}

void MatrixView::push_snapshot(CellGrid new_cells, std::vector<ArrangementJump> new_jumps) {
    // The peak has to be read before new_cells is moved from, and the weights rebuilt last,
    // because weigh_column reads both the cells and the scale.
    const std::optional<float> peak = DensityScale::of(new_cells);
    density_scale = peak && *peak > 0.0f ? std::optional(1.0f / *peak) : std::nullopt;
    cells = std::move(new_cells);
    jumps = std::move(new_jumps);
    rebuild_column_halves();
}

void MatrixView::take_pending(std::uint16_t presence, std::uint16_t position) {
    state = presence == 0 ? CueState::None : CueState::Pending;
    cue_position = position;
}

void MatrixView::step_pulse(float dt, bool loop_on) {
    if (loop_on || state == CueState::Pending) {
        // Taking off the whole part keeps the phase from 0 up to 1 even when a long frame spans
        // several cycles: 0.9 plus 0.35 wraps to 0.25. With no loop and nothing pending it goes
        // back to 0, so the next pulse starts from the beginning.
        const float p = pulse_phase + dt * pulse_rate;
        pulse_phase = p - std::floor(p);
    } else {
        pulse_phase = 0.0f;
    }
}

// ---- geometry ----

float Geometry::column_left(std::uint16_t position) const {
    // Positions scrolled out to the left land left of the grid: position 3 at scroll 5 is 44
    // before grid_left. Callers check visibility themselves.
    return grid_left + (float(position) - float(scroll_x)) * kPitch;
}

float Geometry::column_centre(std::uint16_t position) const { return column_left(position) + kCell / 2.0f; }

std::uint16_t Geometry::row_under(float y) const {
    if (!tracks_mode) return 0;
    // This is a visible row, not a track, so callers add scroll_y. Rows repeat every row_height +
    // 2, the gap counting with the row above it. A y above the rows gives row 0 and one below them
    // the last row; geometry() keeps visible_tracks at 1 or more, so the subtraction cannot wrap.
    const double r = std::floor((y - rows_top) / (row_height + 2.0f));
    return std::min<std::uint16_t>(to_u16(r), std::uint16_t(visible_tracks - 1));
}

std::pair<float, float> Geometry::thumb() const {
    const float t = float(std::max<std::uint16_t>(columns, 1));
    // The thumb takes the visible share of the columns: a 350 wide grid showing 16 of 64 gives
    // 87.5. It is at least 8 long, but never longer than the grid itself.
    const float l = std::min(grid_width, std::max(grid_width * std::min(t, float(visible_positions)) / t, 8.0f));
    // The second limit matters when the thumb was lengthened to its minimum: at the far end of the
    // scroll it would otherwise stick out past the grid.
    const float x = std::min(grid_left + float(scroll_x) * grid_width / t, grid_left + grid_width - l);
    return {x, l};
}

std::optional<graphics::Rect> Geometry::pill() const {
    // With every track in sight there is no pill. Returning here also means maxv below is at least
    // 1, so the division is sound.
    if (rows >= tracks) return std::nullopt;
    const float p = std::max(float(rows) * block / float(tracks), 8.0f);
    const std::uint16_t maxv = tracks - rows;
    // The pill's free travel is shared out over the scroll range. With 8 of 32 tracks in a block
    // of 238 the pill is 59.5 high, and scroll 12 of 24 puts it half of 178.5, or 89.25, below the
    // top. drag_scroll inverts this, so the two must change together.
    const float top_y = rows_top + (block - p) * float(std::min(maxv, scroll_y)) / float(maxv);
    return graphics::Rect{left + width - 8.0f, top_y, 4.0f, p};
}

ArrangementMatrixWidget ArrangementMatrixSpec::build(float width, float height) const {
    ArrangementMatrixWidget w(width, height, cue, visible_tracks, visible_positions);
    if (sections) w.adopt_sections(*sections);
    return w;
}

ArrangementMatrixWidget::ArrangementMatrixWidget(float width, float height, vantel_core::param::ParamId cue,
                                                 std::optional<std::uint16_t> visible_tracks,
                                                 std::uint16_t visible_positions)
    : width_(width),
      height_(height),
      cue_(cue),
      visible_tracks_(visible_tracks),
      visible_positions_(visible_positions) {
    // The same minimum of one row as in geometry(), so a visible track count of zero still has
    // text slots for the row that is laid out.
    const std::size_t rows = visible_tracks ? std::max<std::uint16_t>(*visible_tracks, 1) : 1;
    cell_texts_.resize(std::size_t(visible_positions) * rows);
    header_texts_.resize(std::size_t(visible_positions) + 1);
    row_texts_.resize(rows);
    section_texts_.resize(visible_positions);
}

// Computed afresh from the view on each call, with `centre` as the middle of the widget, so a
// result is valid just for the view and centre it was made from.
Geometry ArrangementMatrixWidget::geometry(const MatrixView& view, graphics::Point centre) const {
    Geometry g;
    g.left = centre.x - width_ / 2.0f;
    g.top = centre.y - height_ / 2.0f;
    g.width = width_;
    g.height = height_;
    g.tracks_mode = visible_tracks_.has_value();
    g.visible_tracks = g.tracks_mode ? std::max<std::uint16_t>(*visible_tracks_, 1) : 1;
    g.rows = g.visible_tracks;
    g.visible_positions = visible_positions_;
    g.band = g.tracks_mode ? 20.0f : 0.0f;
    g.rule = g.tracks_mode ? 1.0f : 0.0f;
    g.area = std::max(height_ - (g.tracks_mode ? 73.0f : 18.0f), 0.0f);
    g.pad = g.tracks_mode ? 12.0f : 2.0f;
    // Rows share the area after the gaps of 2 between them, up to 28 each. Eight rows in an area
    // of 200 get (200 - 14) / 8 = 23.25. In an area of 300 they stop at 28, the block is 238, and
    // the spare 62 is split above and below it.
    g.row_height = std::min((g.area - 2.0f * float(g.rows - 1)) / float(g.rows), 28.0f);
    g.block = float(g.rows) * (g.row_height + 2.0f) - 2.0f;
    g.rows_top = g.top + g.band + g.rule + 16.0f + (g.area - g.block) / 2.0f;
    g.grid_width = float(visible_positions_) * kPitch - 2.0f;
    // The grid is placed from the widget's right edge; what remains on its left is where
    // press_target looks for track names.
    g.grid_left = g.left + width_ - g.pad - g.grid_width;
    g.positions = view.total_positions();
    g.columns = view.columns();
    g.tracks = view.track_count();
    // The clamped scroll goes into the Geometry and the view is left alone, so hit tests stay
    // within the grid even after a shorter snapshot. The scroll range uses columns(), so the extra
    // column can be scrolled into sight.
    g.scroll_x = std::min<std::uint16_t>(view.scroll_x, std::max(int(g.columns) - int(visible_positions_), 0));
    g.scroll_y = std::min<std::uint16_t>(view.scroll_y, std::max(int(g.tracks) - int(g.rows), 0));
    return g;
}

std::vector<Ticket> ArrangementMatrixWidget::row_tickets(const MatrixView& view, std::uint16_t track) const {
    std::vector<Ticket> out;
    row_tickets_into(view, track, out);
    return out;
}

void ArrangementMatrixWidget::row_tickets_into(const MatrixView& view, std::uint16_t track,
                                               std::vector<Ticket>& out) const {
    // The caller's vector is emptied and refilled, so its storage can serve again from row to row.
    out.clear();
    if (track >= view.cells.size() || view.cells[track].empty()) return;
    const auto& row = view.cells[track];
    const std::uint16_t sx =
        std::min<std::uint16_t>(view.scroll_x, std::max(int(view.columns()) - int(visible_positions_), 0));
    const std::size_t from = sx == 0 ? 0 : std::size_t(sx) - 1;
    const std::size_t to = std::min(row.size() - 1, std::size_t(sx) + visible_positions_);
    for (std::size_t p = from; p <= to; ++p) {
        const auto* cell = pattern_of(row[p]);
        if (cell == nullptr) continue;
        // The adjacency test is needed because cells without a pattern are skipped without leaving
        // a trace. The row A A, empty, A gives two tickets, 0 to 1 and 3 to 3, not one.
        if (!out.empty() && out.back().pattern == cell->pattern && out.back().last + 1u == p)
            out.back().last = std::uint16_t(p);
        else
            out.push_back(Ticket{cell->pattern, std::uint16_t(p), std::uint16_t(p)});
    }
}

std::optional<ColumnHit> ArrangementMatrixWidget::hit_at(const MatrixView& view, graphics::Point centre,
                                                         graphics::Point pt) const {
    const Geometry g = geometry(view, centre);
    // The header above the rows counts as a hit too, so a column can be hit without any cell being
    // hit.
    if (pt.y < g.top + g.band || pt.y > g.rows_top + g.block) return std::nullopt;
    const auto c = grid_column(g, pt.x);
    if (!c || *c >= visible_positions_) return std::nullopt;
    // The gap after a cell belongs to no column here: 43 from the grid's left edge is offset 21 in
    // column 1 and misses.
    if (pt.x - g.grid_left - kPitch * float(*c) > kCell) return std::nullopt;
    const int p = int(*c) + int(g.scroll_x);
    if (p < int(g.positions)) return ColumnHit{ColumnHit::Kind::Position, std::uint16_t(p)};
    if (p == int(g.positions) && g.columns > g.positions) return ColumnHit{ColumnHit::Kind::Append, std::uint16_t(p)};
    return std::nullopt;
}

std::optional<CellHit> ArrangementMatrixWidget::cell_at(const MatrixView& view, graphics::Point centre,
                                                        graphics::Point pt) const {
    const auto hit = hit_at(view, centre, pt);
    if (!hit || hit->kind == ColumnHit::Kind::Append) return std::nullopt;
    const Geometry g = geometry(view, centre);
    // Off the rows the hit names the whole column, and the track of 0 carries no meaning.
    if (!g.in_rows(pt.y)) return CellHit{CellHit::Kind::Column, 0, hit->position};
    return CellHit{CellHit::Kind::Cell, std::uint16_t(g.row_under(pt.y) + g.scroll_y), hit->position};
}

std::optional<Slot> ArrangementMatrixWidget::slot_at(const MatrixView& view, graphics::Point centre,
                                                     const std::optional<MatrixRect>& sel, graphics::Point pt) const {
    const Geometry g = geometry(view, centre);
    if (!g.in_rows(pt.y)) return std::nullopt;
    const int track = int(g.row_under(pt.y)) + int(g.scroll_y);
    const auto c = grid_column(g, pt.x);
    if (!c || *c >= visible_positions_) return std::nullopt;
    const int p = int(*c) + int(g.scroll_x);
    if (g.tracks == 0 || p >= int(g.positions)) return std::nullopt;
    const auto t = std::uint16_t(track), pos = std::uint16_t(p);
    // The selection is asked before the edges, so a press near a cell's border inside it still
    // counts as its body, and press_slot then takes the whole rectangle.
    if (sel && sel->holds(pos, t)) return Slot{t, pos, SlotPart::Body};
    const float o = pt.x - g.grid_left - kPitch * float(*c);
    // A seam carries the position to its right. In a run from 2 to 5, offset 3 in column 3 is the
    // seam at 3, offset 17 there is the seam at 4, and offset 17 in column 5 is the end edge.
    if (const auto run = run_through(view, t, pos, visible_positions_)) {
        if (o <= kEdge) return pos == run->first ? Slot{t, pos, SlotPart::StartEdge} : Slot{t, pos, SlotPart::Seam};
        if (o >= kEndEdge)
            return pos == run->last ? Slot{t, pos, SlotPart::EndEdge} : Slot{t, std::uint16_t(pos + 1), SlotPart::Seam};
        return Slot{t, pos, SlotPart::Body};
    }
    // Beside a cell without a pattern the gap belongs to nothing, whereas next to a run it is part
    // of the right edge.
    if (o <= kCell) return Slot{t, pos, SlotPart::Empty};
    return std::nullopt;
}

std::optional<ScrollControl> ArrangementMatrixWidget::scroll_grab_at(const MatrixView& view, graphics::Point centre,
                                                                     graphics::Point pt) const {
    const Geometry g = geometry(view, centre);
    if (const auto pill = g.pill();
        pill && pt.x >= pill->x && pt.x <= pill->x + pill->w && pt.y >= pill->y && pt.y <= pill->y + pill->h)
        return ScrollControl::Pill;
    // The strip is a band from 4 to 12 below the rows, present just in the layout with tracks.
    const float strip = g.rows_top + g.block;
    if (g.tracks_mode && pt.y >= strip + 4.0f && pt.y <= strip + 12.0f && pt.x >= g.grid_left &&
        pt.x <= g.grid_left + g.grid_width)
        return ScrollControl::Strip;
    return std::nullopt;
}

MatrixTarget ArrangementMatrixWidget::press_target(const MatrixView& view, graphics::Point centre, graphics::Point pt,
                                                   const MatrixReads& reads) const {
    // The order of the tests settles overlaps: loop markers, section labels, track names, scroll
    // controls, then the grid. Markers and labels share the band above the rows, where a marker
    // wins.
    const Geometry g = geometry(view, centre);
    const auto visible = [&](std::uint16_t p) {
        return p >= g.scroll_x && int(p) < int(g.scroll_x) + visible_positions_;
    };
    if (reads.looping() && pt.y >= g.rows_top - 14.0f && pt.y <= g.rows_top) {
        const auto near = [&](std::uint16_t p) { return visible(p) && std::fabs(pt.x - g.column_centre(p)) <= 6.0f; };
        // The grabbed end comes first and the other end second. When the loop is a single column
        // long, both ends match and the start is taken.
        if (near(reads.loop_start)) return {MatrixTarget::LoopMarker{reads.loop_start, reads.loop_end}};
        if (near(reads.loop_end)) return {MatrixTarget::LoopMarker{reads.loop_end, reads.loop_start}};
    }
    const auto grid = [&]() -> std::optional<GridPress> {
        const auto slot = slot_at(view, centre, reads.selection, pt);
        const auto column = hit_at(view, centre, pt);
        if (g.tracks_mode) {
            if (slot) return GridPress{GridPress::OnSlot{*slot}};
            if (column) return GridPress{GridPress::Header{*column}};
            return std::nullopt;
        }
        // In the single row one press can mean both the column and the slot, so both are handed
        // on. A slot comes without a column in the gap beside a run, and a column without a slot
        // on the header or the extra column.
        if (slot && column) return GridPress{GridPress::Position{column->position, *slot}};
        if (slot) return GridPress{GridPress::OnSlot{*slot}};
        if (column) return GridPress{GridPress::Header{*column}};
        return std::nullopt;
    };
    if (g.tracks_mode && pt.y >= g.rows_top - 14.0f && pt.y <= g.rows_top - 2.0f) {
        if (const auto c = grid_column(g, pt.x); c && *c < visible_positions_) {
            const int p = int(*c) + int(g.scroll_x);
            // Spans are in grid positions, not window columns, hence the scroll added to p. The
            // label also carries the grid press beneath it, so the caller can still treat the
            // press as one on the column.
            for (const NameSpan& s : name_spans_)
                if (int(s.first) <= p && p < int(s.first) + int(s.width))
                    return {MatrixTarget::Label{s.section, grid()}};
        }
    }
    if (g.tracks_mode && pt.x >= g.left + 12.0f && pt.x <= g.grid_left - 8.0f && g.in_rows(pt.y)) {
        const int track = int(g.row_under(pt.y)) + int(g.scroll_y);
        // With fewer tracks than rows, the blank rows have no name to press and fall through to
        // the later tests.
        if (track < int(g.tracks)) return {MatrixTarget::TrackName{std::uint16_t(track)}};
    }
    if (const auto control = scroll_grab_at(view, centre, pt)) return {MatrixTarget::Scroll{*control}};
    if (const auto press = grid()) return {MatrixTarget::Grid{*press}};
    return {MatrixTarget::Nothing{}};
}

std::optional<Slot> GridPress::slot() const {
    if (const auto* p = std::get_if<Position>(&v)) return p->slot;
    if (const auto* s = std::get_if<OnSlot>(&v)) return s->slot;
    // A header press has a column but no slot.
    return std::nullopt;
}

Mark mark_stands_on(std::uint16_t column, const std::vector<ArrangementJump>& jumps, const MatrixReads& reads) {
    const bool looping = reads.looping();
    const auto in_loop = [&](std::uint16_t p) { return p >= reads.loop_start && p <= reads.loop_end; };
    Mark m;
    m.loop_start = looping && column == reads.loop_start;
    if (looping && (column == reads.loop_start || column == reads.loop_end)) m.stands = true;
    for (const ArrangementJump& j : jumps) {
        // While looping, a jump from inside the loop to outside it counts as landing on the loop's
        // start. With a loop from 4 to 7, a jump from 7 to 12 marks columns 7 and 4, not 12; a
        // jump from 2 to 12 still marks 12.
        const std::uint16_t to = looping && in_loop(j.from) && !in_loop(j.to) ? reads.loop_start : j.to;
        if (j.from == column || to == column) m.stands = true;
    }
    return m;
}

void ArrangementMatrixWidget::follow(MatrixView& view, std::uint16_t position) const {
    // Acts once for each new position, so a scroll made by hand holds until the position changes
    // again.
    if (view.followed == position) return;
    view.followed = position;
    const std::uint16_t sx =
        std::min<std::uint16_t>(view.scroll_x, std::max(int(view.columns()) - int(visible_positions_), 0));
    // Scrolls no further than needed: a position on the left becomes the first visible column, one
    // on the right the last. Position 20 with 16 visible columns gives scroll 5, which shows 5 to
    // 20. A position already in sight changes nothing.
    if (position < sx)
        view.scroll_x = position;
    else if (int(position) >= int(sx) + int(visible_positions_))
        view.scroll_x = std::uint16_t(int(position) + 1 - int(visible_positions_));
}

void ArrangementMatrixWidget::adopt_sections(std::string_view text) {
    // The text last parsed is kept so that the same text again costs a comparison and no parsing.
    // adopted_ and sections_ must be set together for that to hold.
    if (text == adopted_) return;
    adopted_ = std::string(text);
    sections_ = Sections::from_wire(text);
}

// ---- scrolling ----

ScrollGrab ArrangementMatrixWidget::press_scroll(MatrixView& view, graphics::Point centre, graphics::Point pt) const {
    const auto control = scroll_grab_at(view, centre, pt);
    if (!control) vantel_core::fatal("a scroll press lands on a scroll control");
    ScrollGrab grab{*control, 0.0f, 0.0f};
    if (*control != ScrollControl::Strip) return grab;
    const Geometry g = geometry(view, centre);
    const auto [thumb_x, thumb_len] = g.thumb();
    // A press on the thumb moves nothing; the drag starts from where it is.
    if (pt.x >= thumb_x && pt.x <= thumb_x + thumb_len) return grab;
    const float u = g.grid_width / float(std::max<std::uint16_t>(g.columns, 1));
    if (u <= 0.0f) return grab;
    const float maxh = float(std::max(int(g.columns) - int(visible_positions_), 0));
    // A press beside the thumb centres the window on the pressed column. In a 350 wide strip of 64
    // columns each takes about 5.47, so a press at 175 is column 32, and with 16 visible the
    // scroll becomes 24.
    const float h = std::clamp((pt.x - g.grid_left) / u - float(visible_positions_) / 2.0f, 0.0f, maxh);
    const auto [hx, rx] = rounded(h);
    const auto [vy, ry] = rounded(float(g.scroll_y));
    view.scroll_x = hx;
    view.scroll_y = vy;
    grab.rest_x = rx;
    grab.rest_y = ry;
    return grab;
}

void ArrangementMatrixWidget::drag_scroll(MatrixView& view, graphics::Point centre, ScrollGrab& grab, float dx,
                                          float dy) const {
    const Geometry g = geometry(view, centre);
    if (grab.control == ScrollControl::Pill) {
        const auto pill = g.pill();
        // A pill as tall as its block has no travel, and the division below would be by zero.
        if (!pill || g.block - pill->h <= 0.0f) return;
        const float maxv = float(g.tracks - g.rows);
        // `dy` is the movement since the last call, not since the press, because it is added to
        // the scroll already reached. The factor turns pill travel into tracks: 24 tracks over
        // 178.5 is one for about each 7.4.
        const float v = std::clamp(float(g.scroll_y) + grab.rest_y + dy * maxv / (g.block - pill->h), 0.0f, maxv);
        const auto [vy, ry] = rounded(v);
        view.scroll_y = vy;
        view.scroll_x = g.scroll_x;
        grab.rest_y = ry;
        return;
    }
    const float u = g.grid_width / float(std::max<std::uint16_t>(g.columns, 1));
    if (u <= 0.0f) return;
    const float maxh = float(std::max(int(g.columns) - int(visible_positions_), 0));
    // The remainder kept in the grab lets slow drags add up. At 5.47 a column, a step of 2 is 0.37
    // of a column and rounds to nothing; a second one reaches 0.73, which moves one column and
    // leaves -0.27.
    const float h = std::clamp(float(g.scroll_x) + grab.rest_x + dx / u, 0.0f, maxh);
    const auto [hx, rx] = rounded(h);
    view.scroll_x = hx;
    view.scroll_y = g.scroll_y;
    grab.rest_x = rx;
}

// ---- slot and track drags ----

std::optional<SlotDrag> ArrangementMatrixWidget::press_slot(const MatrixView& view, const Slot& slot,
                                                            const MatrixReads& reads) const {
    // A cell without a pattern has nothing to drag.
    if (slot.part == SlotPart::Empty) return std::nullopt;
    SlotDrag d;
    d.origin = d.current = slot.position;
    d.part = slot.part;
    // A press on the body inside the selection drags the whole rectangle, with all its tracks;
    // other presses take the one run under them.
    if (reads.selection && slot.part == SlotPart::Body && reads.selection->holds(slot.position, slot.track)) {
        const MatrixRect& r = *reads.selection;
        d.first_track = r.first_track;
        d.last_track = r.last_track;
        d.first = r.first_position;
        d.last = r.last_position;
        d.marquee = true;
        return d;
    }
    d.first_track = d.last_track = slot.track;
    // A seam names the position after it, which may lie past the run; the run is its left one.
    const std::uint16_t in_run = slot.part == SlotPart::Seam && slot.position > 0 ? slot.position - 1 : slot.position;
    const auto run =
        run_through(view, slot.track, slot.part == SlotPart::Seam ? in_run : slot.position, visible_positions_);
    // Without a run at that place, the drag spans just the pressed position.
    d.first = run ? run->first : slot.position;
    d.last = run ? run->last : slot.position;
    return d;
}

std::uint16_t ArrangementMatrixWidget::column_under(const MatrixView& view, graphics::Point centre, float x) const {
    const Geometry g = geometry(view, centre);
    // Unlike hit_at, this never misses: a drag beyond the grid still names a position, including
    // ones scrolled out of sight. At scroll 5, a point 30 left of the grid is floor(-1.36) + 5 =
    // 3. The clamp keeps it on existing positions, so the extra column is not reachable.
    const double c = std::floor((x - g.grid_left) / kPitch) + double(g.scroll_x);
    return to_u16(std::clamp(c, 0.0, double(std::max(int(g.positions) - 1, 0))));
}

void ArrangementMatrixWidget::drag_slot(const MatrixView& view, graphics::Point centre, SlotDrag& drag, float x) const {
    drag.current = column_under(view, centre, x);
}

void ArrangementMatrixWidget::drag_label(const MatrixView& view, graphics::Point centre, TrackDrag& drag,
                                         float y) const {
    const Geometry g = geometry(view, centre);
    // Returns before the clamp below, whose upper bound would be -1 without tracks. The target may
    // be a track outside the visible rows, as columns are in column_under.
    if (g.tracks == 0) return;
    const double t = std::floor((y - g.rows_top) / (g.row_height + 2.0f)) + double(g.scroll_y);
    drag.to = to_u16(std::clamp(t, 0.0, double(g.tracks - 1)));
}

std::optional<SlotOutcome> SlotDrag::release() const {
    // The numeric values of SlotPart matter here: 4 and above mean a split, and for a stretch the
    // low bit tells the end from the start. Reordering that enum changes what a release does.
    const auto part_byte = static_cast<std::uint8_t>(part);
    SlotOutcome out;
    out.first_track = first_track;
    out.last_track = last_track;
    out.from = origin;
    out.to = current;
    if (part_byte >= 4) {
        if (current != origin && current != origin + 1) return std::nullopt;
        out.kind = SlotOutcome::Kind::Split;
        out.to = origin;
        return out;
    }
    // Releasing on the pressed position is no change, so a plain click yields no outcome.
    if (current == origin) return std::nullopt;
    if (part == SlotPart::Body) {
        out.kind = marquee ? SlotOutcome::Kind::Carry : SlotOutcome::Kind::Move;
        // The span is where the cells stand before the move; `from` and `to` are the pressed and
        // the released positions, not the span's new ends.
        out.span_first = first;
        out.span_last = last;
        return out;
    }
    out.kind = SlotOutcome::Kind::Stretch;
    out.end = (part_byte & 1u) != 0;
    return out;
}

// ---- labels ----

std::vector<std::string> fit_labels(const std::vector<std::string>& names, fonts::Fonts& fonts, float scale) {
    // One label for each name, in the same order, so the two lists can share an index.
    std::vector<std::string> out;
    out.reserve(names.size());
    const auto width = [&](std::string_view s) {
        return fonts.layout_scaled_text_uncached("Inter Display", 500, s, 12.0f, scale).width();
    };
    for (const std::string& name : names) {
        if (width(name) <= kLabelWidth) {
            out.push_back(name);
            continue;
        }
        // Whole UTF-8 characters only: cut before a continuation byte never.
        std::size_t end = name.size();
        std::string fitted;
        while (end > 0) {
            // Steps back over continuation bytes (binary 10xxxxxx) to the start of a character, so
            // the prefix before it holds whole characters. A name ending in a two-byte letter
            // loses both bytes in one step.
            do --end;
            while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0u) == 0x80u);
            if (width(std::string_view(name).substr(0, end)) <= kLabelWidth) {
                fitted = name.substr(0, end);
                break;
            }
        }
        out.push_back(std::move(fitted));
    }
    return out;
}

// ---- name editing ----

std::optional<std::string> ArrangementMatrixWidget::begin_track_name(MatrixView& view, std::uint16_t index) const {
    // On success the view records which name is being edited, and the current name is returned for
    // the editor to start from. An unknown index leaves any edit as it was.
    if (index >= names_.size()) return std::nullopt;
    view.name_edit = NameEdit{NameEdit::Kind::Track, index};
    return names_[index];
}

std::optional<std::string> ArrangementMatrixWidget::begin_section_name(MatrixView& view, std::string_view text,
                                                                       std::uint16_t position) {
    // The sections must be brought up to date first, because the checks below read them. A name
    // can be edited just from the position where its section starts.
    adopt_sections(text);
    if (!sections_.starts_at(position)) return std::nullopt;
    auto name = sections_.name_at(position);
    if (!name) return std::nullopt;
    view.name_edit = NameEdit{NameEdit::Kind::Section, position};
    return name;
}

std::optional<graphics::Rect> ArrangementMatrixWidget::field_rect(float x, float y,
                                                                  const text_edit::PanelView* panel) const {
    const MatrixView& view = *panel_view_of(panel).matrix;
    const Geometry g = geometry(view, {x, y});
    const NameEdit& e = view.name_edit;
    if (e.kind == NameEdit::Kind::Track) {
        // No rectangle while the edited track is scrolled out of sight; the edit itself stays in
        // the view.
        if (e.index < g.scroll_y || e.index >= int(g.scroll_y) + int(g.rows)) return std::nullopt;
        return graphics::Rect{g.left + 6.0f, g.row_top(std::uint16_t(e.index - g.scroll_y)), 72.0f, g.row_height};
    }
    if (e.kind == NameEdit::Kind::Section) {
        const int last = int(g.scroll_x) + int(visible_positions_);
        if (e.index < g.scroll_x || int(e.index) >= last) return std::nullopt;
        // The field runs to the next mark or the window's end, whichever comes first. A section at
        // 4 with the next mark at 8 gets 4 * 22 - 2 = 86, which leaves out the last gap.
        const auto next = sections_.next_mark_after(e.index);
        const int end = next ? std::min(int(*next), last) : last;
        return graphics::Rect{g.column_left(e.index), g.rows_top - 14.0f, float(end - int(e.index)) * kPitch - 2.0f,
                              12.0f};
    }
    return std::nullopt;
}

field::FieldStyle ArrangementMatrixWidget::field_style(const text_edit::PanelView* panel, const theme::Theme& theme,
                                                       float scale) const {
    const bool track = panel_view_of(panel).matrix->name_edit.kind == NameEdit::Kind::Track;
    // Starts from the title's style, so whatever is not set below follows the title.
    field::FieldStyle s = title::Title().field_style(nullptr, theme, scale);
    s.size = track ? 12.0f : 10.0f;
    s.centred = false;
    s.padding_x = track ? 6.0f : 2.0f;
    s.radius = 2.5f;
    return s;
}

std::optional<menu::WidgetRequest> ArrangementMatrixWidget::commit_text(const text_edit::PanelView* panel,
                                                                        std::string_view text) {
    MatrixView& view = *panel_view_of(panel).matrix;
    const std::string name(title::trimmed(text));
    // Reads the edit and clears it in one step, so the view is out of editing on each path from
    // here, and a second commit finds nothing to write.
    const NameEdit edit = std::exchange(view.name_edit, NameEdit{});
    using vantel_core::param::LayoutParamId;
    using vantel_core::param::ParamValue;
    if (edit.kind == NameEdit::Kind::Section) {
        // The rename goes into a copy and is sent as the whole text. sections_ stays as it is
        // until adopt_sections is given the new text; changing it here would put it out of step
        // with adopted_.
        Sections renamed = sections_;
        renamed.rename(edit.index, name);
        return menu::WidgetRequest{menu::request::SetLayout{LayoutParamId{6}, ParamValue::Str{renamed.to_wire()}}};
    }
    if (edit.kind == NameEdit::Kind::Track) {
        menu::WidgetRequest write{menu::request::SetLayout{LayoutParamId{3}, ParamValue::Str{name}}};
        if (!view.arranger) return write;
        // In the arranger the edited index picks the row whose module takes the write, so the
        // write travels wrapped with that index. Elsewhere it is returned unwrapped.
        return menu::WidgetRequest{
            menu::request::OnRowModule{edit.index, std::make_shared<const menu::WidgetRequest>(std::move(write))}};
    }
    return std::nullopt;
}

void ArrangementMatrixWidget::cancel_text(const text_edit::PanelView* panel) {
    // Drops the edit without a request, so the stored name stays as it was.
    panel_view_of(panel).matrix->name_edit = NameEdit{};
}

}  // namespace vantel::widgets::arrangement_matrix
