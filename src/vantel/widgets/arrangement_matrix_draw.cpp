// The matrix drawn in layers, back to front. Only what lies in the scroll window is visited, so
// a song of any length costs what is on screen; every text goes through a one-entry cache.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "vantel/icons/icon_art.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/arrangement_matrix.hpp"
#include "vantel/widgets/editor_palette.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::arrangement_matrix {

namespace arr = vantel_dsp::modules::arranger;
using graphics::Color;
using graphics::Point;
using theme::mix;

namespace {

// A cell is 20 wide in a pitch of 22, which leaves a gap of 2 between columns. The bridges in
// `cells_and_labels` cross that gap, and the name search in `section_band` subtracts it once per
// run of columns.
constexpr float kPitch = 22.0f;
constexpr float kCell = 20.0f;
constexpr std::string_view kDisplay = "Inter Display";
constexpr std::string_view kMono = "Iosevka";

// Two upper-case hexadecimal digits of a byte, for the column numbers.
constexpr std::array<std::array<char, 2>, 256> kHex = [] {
    std::array<std::array<char, 2>, 256> t{};
    constexpr char d[] = "0123456789ABCDEF";
    // The high half of the byte comes first, so 0x2F is stored as '2' then 'F'.
    for (int i = 0; i < 256; ++i) t[i] = {d[i >> 4], d[i & 15]};
    return t;
}();

// The view points into the static table, so it stays valid. Only the low byte is shown, so
// position 300 (0x12C) reads "2C", the same as position 44.
std::string_view hex_byte(std::uint16_t v) { return {kHex[v & 0xFF].data(), 2}; }

// Upper-case hexadecimal without leading zeros, into the caller's buffer.
std::string_view hex_number(std::uint16_t v, std::array<char, 4>& buf) {
    constexpr char d[] = "0123456789ABCDEF";
    std::size_t n = 0;
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int digit = (v >> shift) & 15;
        // Leading zeros are skipped until a digit has been written. The last digit is always
        // written, so 0 gives "0" and 0x00A3 gives "A3". Four digits fill the buffer exactly.
        if (digit != 0 || started || shift == 0) {
            buf[n++] = d[digit];
            started = true;
        }
    }
    // The view refers to the caller's buffer, which has to outlive its use.
    return {buf.data(), n};
}

// A raised cosine with period 1: 0 at phase 0, 1 at phase 0.5 and back to 0 at phase 1, with no
// jump where the phase wraps.
float pulse_wave(float phase) { return 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * phase); }

// A jump arc's (or the loop bracket's) polyline: up from the source at `low`, level at `high`,
// down at the target to `land`; the ends outside [left, right] are cut at the edge.
struct Arc {
    // The longest arc needs 14 points: one at each foot and six for each corner. `add` drops
    // whatever would not fit.
    std::array<Point, 24> points{};
    std::size_t n = 0;
    bool source_shown = false;
    bool target_shown = false;
    void add(Point p) {
        if (n < points.size()) points[n++] = p;
    }
    // Emits both end angles, so six points for five steps. Since y grows downward, an angle of 1.5
    // pi (or -0.5 pi) is the top of the circle.
    void corner(Point centre, float r, float from, float to) {
        constexpr int kSteps = 5;
        for (int i = 0; i <= kSteps; ++i) {
            const float a = from + (to - from) * float(i) / float(kSteps);
            add({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
        }
    }
};

Arc arc_between(float sx, float tx, float low, float high, float land, float left, float right) {
    Arc arc;
    const float dir = tx >= sx ? 1.0f : -1.0f;
    // Half the distance caps the radius so that the two corners cannot overlap. With both ends at
    // the same x the radius is 0 and the arc becomes a plain vertical line.
    const float r = std::min(std::fabs(tx - sx) / 2.0f, 4.0f);
    constexpr float pi = std::numbers::pi_v<float>;
    arc.source_shown = sx >= left && sx <= right;
    arc.target_shown = tx >= left && tx <= right;
    if (arc.source_shown) {
        arc.add({sx, low});
        // From pointing left (or right) of the corner's centre, round to its top.
        if (dir > 0)
            arc.corner({sx + r, high + r}, r, pi, 1.5f * pi);
        else
            arc.corner({sx - r, high + r}, r, 0.0f, -0.5f * pi);
    } else {
        // With the source outside the range there is no foot or corner: the line starts at the
        // edge on the upper level, so it looks as if it carries on beyond.
        arc.add({std::clamp(sx, left, right), high});
    }
    if (arc.target_shown) {
        if (dir > 0)
            arc.corner({tx - r, high + r}, r, -0.5f * pi, 0.0f);
        else
            arc.corner({tx + r, high + r}, r, 1.5f * pi, pi);
        // The target foot has to be the last point and the source foot the first, because
        // `draw_arc` finds its triangle tips there.
        arc.add({tx, land});
    } else {
        arc.add({std::clamp(tx, left, right), high});
    }
    return arc;
}

}  // namespace

// The frame's drawing: the widget, the view, the geometry and the colours in one place.
struct MatrixPainter {
    // The painter holds references only and lives for one `draw` call. The caches it fills belong
    // to the widget and carry over to the next frame.
    ArrangementMatrixWidget& w;
    surface::ScaledGraphics& g;
    const MatrixView& view;
    const ArrangementMatrixWidget::DrawInput& in;
    fonts::Fonts& fonts;
    const theme::Colors& c;
    Geometry geo;
    float scale;
    Color dim, muted, faint, surface, cursor, background, yellow, entry24, entry25;
    std::optional<ColumnHit> column_hit{};
    std::optional<CellHit> cell_hit{};
    std::optional<Slot> slot_hit{};
    // The visible window is [first_visible, end_visible). Per-column caches are indexed by the
    // distance from `first_visible`, not by song position.
    std::uint16_t first_visible = 0;
    std::uint16_t end_visible = 0;  // one past the last visible position that exists

    MatrixPainter(ArrangementMatrixWidget& widget, surface::ScaledGraphics& graphics, const MatrixView& v,
                  const ArrangementMatrixWidget::DrawInput& input, graphics::Point centre, fonts::Fonts& f,
                  const theme::Theme& theme)
        : w(widget),
          g(graphics),
          view(v),
          in(input),
          fonts(f),
          c(theme.current),
          geo(widget.geometry(v, centre)),
          scale(graphics.scale()) {
        dim = c.surface_mid;
        muted = c.surface_high;
        faint = c.surface_low;
        surface = c.surface;
        cursor = c.cursor;
        background = c.background;
        yellow = c.yellow;
        entry24 = editor_palette::entry_24(c);
        entry25 = editor_palette::entry_25(c);
        first_visible = geo.scroll_x;
        // Summed as int so two 16-bit values cannot wrap. With scroll 60, 12 visible columns and
        // 64 positions the end is 64, not 72; an append column is therefore not part of this
        // range.
        end_visible = std::uint16_t(std::min<int>(int(geo.scroll_x) + geo.visible_positions, geo.positions));
        if (in.pointer) {
            column_hit = w.hit_at(v, centre, *in.pointer);
            cell_hit = w.cell_at(v, centre, *in.pointer);
            // No slot is looked up while a gesture runs, so hover fills, edge bars and seam
            // highlights stay off during a drag.
            if (in.gesture.slot_drag == nullptr && in.gesture.track_drag == nullptr && !in.gesture.scrolling)
                slot_hit = w.slot_at(v, centre, in.reads.selection, *in.pointer);
        }
    }

    // Tests the window, not the song: a column past the last position can pass. Callers that need
    // a real position also compare with `geo.positions`.
    bool visible(std::uint16_t p) const {
        return p >= first_visible && int(p) < int(geo.scroll_x) + geo.visible_positions;
    }
    // The middle of the band that `section_band` fills from 14 to 2 units above the rows, so
    // numbers and icons line up with it.
    float band_centre() const { return geo.rows_top - 8.0f; }

    void text_centred(const fonts::ScaledTextBlock& b, float cx, float cy, Color col) {
        g.draw_scaled_text(cx - b.width() / 2.0f, cy - b.height() / 2.0f, col, b);
    }

    // The track a visible row shows, in the order a track drag under way would leave.
    std::uint16_t track_of_row(std::uint16_t row) const {
        const std::uint16_t t = std::uint16_t(row + geo.scroll_y);
        // The tracks between the old and new place move over by one. Dragging track 1 to 3 shows
        // 0, 2, 3, 1; dragging 3 to 1 shows 0, 3, 1, 2. Nothing is changed in the view itself.
        if (in.gesture.track_drag == nullptr) return t;
        const auto [from, to] = std::pair{in.gesture.track_drag->from, in.gesture.track_drag->to};
        if (t == to) return from;
        if (from < to && t >= from && t < to) return std::uint16_t(t + 1);
        if (from > to && t > to && t <= from) return std::uint16_t(t - 1);
        return t;
    }
    std::uint16_t shown_rows() const {
        // Rows that have a track behind them. Five tracks scrolled by 3 in a four-row grid give 2;
        // the remaining rows are drawn as empty ones.
        return std::uint16_t(std::clamp<int>(int(geo.tracks) - int(geo.scroll_y), 0, geo.rows));
    }

    // Brings the widget's copies of names and sections up to date. It has to run before the
    // layers, which read `labels_` and `sections_` rather than the input.
    void inputs() {
        if (in.track_names != w.names_) {
            w.names_ = in.track_names;
            // Zero marks the labels as stale, so the scale comparison below refits them in the
            // same frame. New names and a new scale thus share one path.
            w.label_scale_ = 0.0f;
        }
        w.adopt_sections(in.sections);
        if (scale != w.label_scale_) {
            w.labels_ = fit_labels(w.names_, fonts, scale);
            w.label_scale_ = scale;
        }
    }

    void strip_background() {
        if (geo.tracks_mode) return;
        // The radius never exceeds half the shorter side, which keeps the corners from overlapping
        // on a very small strip.
        const float r = std::min(4.0f, std::min(geo.width, geo.height) / 2.0f);
        g.draw_rounded_rect(geo.left, geo.top, geo.left + geo.width, geo.top + geo.height,
                            graphics::Corners{r, r, r, r}, entry24);
    }

    // Reads the spans `section_band` recorded this frame, so that layer has to be drawn before the
    // column numbers.
    bool covered_by_name(std::uint16_t p) const {
        for (const NameSpan& s : w.name_spans_)
            if (p >= s.first && int(p) < int(s.first) + int(s.width)) return true;
        return false;
    }

    void section_band() {
        // Cleared before the early return, so a song that loses its sections does not keep old
        // spans that would hide column numbers.
        w.name_spans_.clear();
        if (!geo.tracks_mode || w.sections_.marks().empty()) return;
        const float y0 = geo.rows_top - 14.0f, y1 = geo.rows_top - 2.0f;
        std::uint16_t p = first_visible;
        while (p < end_visible) {
            // Neighbouring visible columns with the same holder become one rounded band. Columns
            // without a holder get none, and a section that began left of the window still gets
            // its visible part.
            const auto holder = w.sections_.holder_of(p);
            std::uint16_t q = p;
            while (q + 1 < end_visible && w.sections_.holder_of(std::uint16_t(q + 1)) == holder) ++q;
            if (holder) {
                // Even and odd sections take different shares, so two that touch can be told
                // apart.
                const float share = w.sections_.ordinal(*holder) % 2 == 0 ? 0.07f : 0.14f;
                g.draw_rounded_rect(geo.column_left(p), y0, geo.column_left(q) + kCell, y1,
                                    graphics::Corners{2.5f, 2.5f, 2.5f, 2.5f}, mix(cursor, dim, share));
            }
            p = std::uint16_t(q + 1);
        }
        for (const auto& [mark, m] : w.sections_.marks()) {
            const auto* start = std::get_if<arr::SectionMarks::Start>(&m);
            // Only a named start that is itself on screen gets its name drawn. Once the start has
            // scrolled off, the band remains but the name goes.
            if (start == nullptr || start->name.empty() || !visible(mark) || mark >= geo.positions) continue;
            const auto next = w.sections_.next_mark_after(mark);
            // A section runs up to the next mark of any kind, or to the end of the song if there
            // is none.
            const std::uint16_t end = next ? std::min<std::uint16_t>(*next, geo.positions) : geo.positions;
            const std::uint16_t length = std::uint16_t(std::max(int(end) - int(mark), 1));
            // While the name is being edited the whole section is reserved, so no column numbers
            // are drawn there, and the old name is left out.
            if (view.name_edit == NameEdit{NameEdit::Kind::Section, mark}) {
                w.name_spans_.push_back(NameSpan{mark, mark, length});
                continue;
            }
            // The `visible` check above keeps this index within the window.
            auto& cache = w.section_texts_[std::size_t(mark - first_visible)];
            const auto& block = cache.get_wrapped(fonts, kDisplay, 500, start->name, 10.0f, scale, 500.0f);
            // Two units of margin on each side of the text.
            const float need = block.width() + 4.0f;
            // The first run of unmarked columns, inside the section, wide enough for the name.
            std::optional<std::uint16_t> place;
            std::uint16_t run_start = mark, run = 0;
            for (std::uint16_t col = mark; col < end; ++col) {
                // A column carrying a jump or loop mark breaks the run, and counting starts again
                // after it, so a name never runs across a triangle.
                if (mark_stands_on(col, view.jumps, in.reads).stands) {
                    run = 0;
                    continue;
                }
                if (run == 0) run_start = col;
                ++run;
                // A run of n columns is n * 22 - 2 wide. A name needing 50 does not fit in two
                // columns (42) but does in three (64).
                if (float(run) * kPitch - 2.0f >= need) {
                    place = run_start;
                    break;
                }
            }
            // A name that fits nowhere is dropped without a span, which lets the column numbers
            // show instead.
            if (!place) continue;
            // A need of 50 takes ceil(50 / 22) = 3 columns, and the numbers of those columns are
            // left out.
            const auto columns = std::uint16_t(std::max(std::ceil(need / kPitch), 1.0f));
            w.name_spans_.push_back(NameSpan{mark, *place, columns});
            // The search runs to the section's end, so the place found can lie right of the
            // window. Its span is still recorded, but nothing is drawn.
            if (visible(*place))
                g.draw_scaled_text(geo.column_left(*place) + 2.0f, y0 + (12.0f - block.height()) / 2.0f, dim, block);
        }
    }

    void track_names() {
        if (!geo.tracks_mode) return;
        for (std::uint16_t row = 0; row < shown_rows(); ++row) {
            const std::uint16_t t = track_of_row(row);
            // A track beyond the list of labels stays unnamed, and the one being edited is left
            // out so its old label does not show with the field.
            if (t >= w.labels_.size() || view.name_edit == NameEdit{NameEdit::Kind::Track, t}) continue;
            const auto& block = w.row_texts_[row].get(fonts, kDisplay, 500, w.labels_[t], 12.0f, scale);
            g.draw_scaled_text(geo.left + 12.0f, geo.row_top(row) + (geo.row_height - block.height()) / 2.0f, dim,
                               block);
        }
    }

    void column_numbers() {
        const bool hover_outside_rows = in.pointer && !geo.in_rows(in.pointer->y);
        for (std::uint16_t p = first_visible; p < end_visible; ++p) {
            // The triangles and section names occupy the same band as the numbers, so a column
            // that has either shows no number.
            if (mark_stands_on(p, view.jumps, in.reads).stands || covered_by_name(p)) continue;
            // Over the cells the pointer lights no number; it does so only from above or below the
            // rows. The playing column is lit in any case.
            const bool lit =
                p == view.playing || (hover_outside_rows && column_hit &&
                                      column_hit->kind == ColumnHit::Kind::Position && column_hit->position == p);
            const auto& block =
                w.header_texts_[std::size_t(p - first_visible)].get(fonts, kDisplay, 500, hex_byte(p), 10.0f, scale);
            text_centred(block, geo.column_centre(p), band_centre(), lit ? dim : muted);
        }
        // The plus sign appears only while the pointer is on the append column. It borrows a
        // header cache by window index, hence the `visible` check.
        if (column_hit && column_hit->kind == ColumnHit::Kind::Append && visible(column_hit->position)) {
            const auto& block = w.header_texts_[std::size_t(column_hit->position - first_visible)].get(
                fonts, kDisplay, 500, "+", 10.0f, scale);
            text_centred(block, geo.column_centre(column_hit->position), band_centre(), dim);
        }
    }

    float grid_right() const { return geo.grid_left + geo.grid_width; }

    void draw_arc(const Arc& arc, float width, Color col, bool source_triangle) {
        g.draw_polyline(std::span<const Point>(arc.points.data(), arc.n), width, col);
        const float r = geo.rows_top;
        // The triangle's base is at the height where the arc lands, 9 above the rows, and its tip
        // is 4 above them.
        if (arc.target_shown) {
            const Point tip = arc.points[arc.n - 1];
            g.draw_triangle({tip.x - 4.0f, r - 9.0f}, {tip.x + 4.0f, r - 9.0f}, {tip.x, r - 4.0f}, col);
        }
        if (source_triangle && arc.source_shown) {
            const Point tip = arc.points[0];
            g.draw_triangle({tip.x - 4.0f, r - 9.0f}, {tip.x + 4.0f, r - 9.0f}, {tip.x, r - 4.0f}, col);
        }
    }

    void jump_arcs() {
        const float r = geo.rows_top;
        const bool looping = in.reads.looping();
        for (const ArrangementJump& j : view.jumps) {
            // While looping, a jump from inside the loop to a place outside it is drawn to the
            // loop's start. With a loop over 4 to 7, a jump from 6 to 12 is drawn from 6 to 4,
            // while one from 6 to 5 stays as it is.
            const bool leaves = looping && j.from >= in.reads.loop_start && j.from <= in.reads.loop_end &&
                                (j.to < in.reads.loop_start || j.to > in.reads.loop_end);
            const std::uint16_t to = leaves ? in.reads.loop_start : j.to;
            if (std::max(j.from, to) < first_visible &&
                int(std::min(j.from, to)) >= int(first_visible) + geo.visible_positions)
                continue;
            const Arc arc = arc_between(geo.column_centre(j.from), geo.column_centre(to), r - 4.0f, r - 15.0f, r - 9.0f,
                                        geo.grid_left, grid_right());
            if (arc.n >= 2) draw_arc(arc, 1.0f, dim, false);
        }
    }

    void loop_range() {
        if (!in.reads.looping()) return;
        // The pulse phase swings the colour between the text colour and the background. `cue_mark`
        // uses the same phase, so both beat together.
        const Color col = mix(dim, background, pulse_wave(view.pulse_phase));
        const std::uint16_t s = in.reads.loop_start, e = in.reads.loop_end;
        // A loop of one position would give an arc with no width, so an icon centred in the band
        // stands for it.
        if (s == e) {
            if (!visible(s)) return;
            const auto& art = icons::IconExt::art(vantel_icons::Icon(1144));
            g.draw_icon(art, geo.column_centre(s) - 5.5f, band_centre() - 5.5f, 11.0f, 11.0f, col);
            return;
        }
        const float r = geo.rows_top;
        const Arc arc = arc_between(geo.column_centre(s), geo.column_centre(e), r - 4.0f, r - 15.0f, r - 9.0f,
                                    geo.grid_left, grid_right());
        // Unlike a jump, the loop bracket has a triangle at both ends.
        if (arc.n >= 2) draw_arc(arc, 1.0f, col, true);
    }

    // `fill` can be empty, while `plain` is set whenever there is a pattern, so bridges and label
    // colours have something to use for an unfilled cell. `pattern` points into the view's
    // snapshot and is null for an empty cell.
    struct CellLook {
        std::optional<Color> fill;  // what the cell is filled with this frame
        Color plain;                // its fill without the playing and hover colours
        const arr::ArrangementCells::Pattern* pattern = nullptr;
    };

    // The track has to be a valid row of `view.cells`. A position past the row's end counts as an
    // empty cell.
    CellLook look(std::uint16_t track, std::uint16_t p) const {
        CellLook out;
        const auto& row = view.cells[track];
        if (p >= row.size()) return out;
        out.pattern = std::get_if<arr::ArrangementCells::Pattern>(&row[p]);
        if (out.pattern == nullptr) return out;
        const Color base = geo.tracks_mode ? cursor : entry24;
        const auto* notes = std::get_if<arr::CellFills::Notes>(&out.pattern->fill);
        const bool silent = std::holds_alternative<arr::CellFills::Silent>(out.pattern->fill);
        // Muting comes before the notes, so a muted cell shows a flat colour whatever its density.
        if (out.pattern->muted)
            out.plain = surface;
        else if (notes) {
            if (!view.density_scale) vantel_core::fatal("a snapshot with notes in it has a peak");
            // The scale is 1 over the peak, so this is a share of the densest cell. The square
            // root spreads the low end: a quarter of the peak is mixed at 0.5. Clamping lets a NaN
            // through, so the next line turns it into 0.
            const float d = std::clamp(notes->density * *view.density_scale, 0.0f, 1.0f);
            out.plain = mix(base, faint, std::sqrt(std::isnan(d) ? 0.0f : d));
        } else
            out.plain = base;
        const bool hovered =
            slot_hit && slot_hit->part == SlotPart::Body && slot_hit->track == track && slot_hit->position == p;
        // The playing position wins over the hover. A silent cell has no fill of its own and is
        // filled only in these two states.
        if (p == view.playing)
            out.fill = dim;
        else if (hovered)
            out.fill = muted;
        else if (!silent)
            out.fill = out.plain;
        return out;
    }

    // Each row is drawn in two passes: fills with their bridges, then labels. The list is scratch
    // space owned by the widget and is refilled for each row.
    void cells_and_labels(std::vector<Ticket>& tickets) {
        const float h = geo.row_height;
        const graphics::Corners corner{
            std::min(2.5f, std::min(h, kCell) / 2.0f), std::min(2.5f, std::min(h, kCell) / 2.0f),
            std::min(2.5f, std::min(h, kCell) / 2.0f), std::min(2.5f, std::min(h, kCell) / 2.0f)};
        // Goes through all rows of the grid, including those without a track, which show only the
        // dots of empty positions.
        for (std::uint16_t row = 0; row < geo.rows; ++row) {
            const std::uint16_t t = track_of_row(row);
            const float y0 = geo.row_top(row), y1 = y0 + h;
            const bool real = row < shown_rows();
            if (real)
                w.row_tickets_into(view, t, tickets);
            else
                tickets.clear();
            for (std::uint16_t p = first_visible; p < end_visible; ++p) {
                const float x0 = geo.column_left(p);
                const auto run = run_at(tickets, p);
                if (!run) {
                    g.draw_circle(x0 + kCell / 2.0f, y0 + h / 2.0f, 1.5f, faint);
                    continue;
                }
                // Being inside a run is what guarantees a pattern here, so `l.pattern` is used
                // below without a null check.
                const CellLook l = look(t, p);
                if (l.fill) g.draw_rounded_rect(x0, y0, x0 + kCell, y1, corner, *l.fill);
                const bool silent = std::holds_alternative<arr::CellFills::Silent>(l.pattern->fill);
                // The bridge goes from 19.5 to 22.5, overlapping the cells by half a unit on each
                // side of the gap. It keeps the plain colour even when its cell is lit as playing
                // or hovered.
                if (p < run->last && !silent) {
                    // A seam is named by the position on its right: a hit at position 5 colours
                    // the bridge drawn from position 4.
                    const bool seam = slot_hit && slot_hit->part == SlotPart::Seam && slot_hit->track == t &&
                                      slot_hit->position == p + 1;
                    g.draw_rounded_rect(x0 + kCell - 0.5f, y0 + 2.5f, x0 + kPitch + 0.5f, y1 - 2.5f,
                                        graphics::Corners{1.0f, 1.0f, 1.0f, 1.0f}, seam ? yellow : l.plain);
                }
            }
            // Marks and labels over every fill of the row.
            for (std::uint16_t p = first_visible; p < end_visible; ++p) {
                const auto run = run_at(tickets, p);
                if (!run) continue;
                label(t, row, p, *run);
            }
        }
    }

    void label(std::uint16_t t, std::uint16_t row, std::uint16_t p, const Ticket& run) {
        const CellLook l = look(t, p);
        const float h = geo.row_height;
        const float x0 = geo.column_left(p), y0 = geo.row_top(row);
        const bool hovered = slot_hit && slot_hit->track == t && slot_hit->position == p;
        Color text = p == view.playing || hovered ? cursor : dim;
        // The share by which the text fades into its cell. The first position of a run with notes
        // stays at 0, a repeat gets at least 0.45, and a repeat with events keeps its stronger
        // 0.55.
        float toward = 0.0f;
        if (std::holds_alternative<arr::CellFills::Events>(l.pattern->fill)) toward = 0.55f;
        if (std::holds_alternative<arr::CellFills::Silent>(l.pattern->fill)) toward = 0.85f;
        if (p > run.first) toward = std::max(toward, 0.45f);
        // A silent cell usually has no fill, so its plain colour serves as the one to fade toward.
        const Color fill = l.fill.value_or(l.plain);
        text = mix(text, fill, toward);
        if (slot_hit && slot_hit->track == t && slot_hit->position == p &&
            (slot_hit->part == SlotPart::StartEdge || slot_hit->part == SlotPart::EndEdge)) {
            // The bar leaves at least 2.5 units above and below: a row of 20 gives 13, while a row
            // of 10 gives 5 instead of 6.5. It is drawn before the mute cross, so muted cells show
            // it too.
            const float bar = std::min(0.65f * h, h - 5.0f);
            const float bx = slot_hit->part == SlotPart::StartEdge ? x0 : x0 + kCell - 2.5f;
            g.draw_rect(bx, y0 + (h - bar) / 2.0f, bx + 2.5f, y0 + (h + bar) / 2.0f, text);
        }
        const float cx = x0 + kCell / 2.0f, cy = y0 + h / 2.0f;
        // The cross replaces the icon or number, hence the return.
        if (l.pattern->muted) {
            const float half = std::min(h, kCell / 3.0f) / 2.0f;
            const Color stroke = mix(fill, text, 0.55f);
            g.stroke_line(cx - half, cy - half, cx + half, cy + half, 1.25f, graphics::Cap::Round, stroke);
            g.stroke_line(cx - half, cy + half, cx + half, cy - half, 1.25f, graphics::Cap::Round, stroke);
            return;
        }
        if (l.pattern->icon) {
            // An icon name that is not known falls through to the pattern number, so the cell is
            // never left without a label.
            if (const auto icon = vantel_icons::Icon::from_name(*l.pattern->icon)) {
                const float side = std::min(h, 16.0f);
                g.draw_icon(icons::IconExt::art(*icon), cx - side / 2.0f, cy - side / 2.0f, side, side, text);
                return;
            }
        }
        std::array<char, 4> buf{};
        // One cache per cell on screen, row by row. With 12 visible columns, row 2 and column 3
        // use entry 27.
        const std::size_t index = std::size_t(row) * geo.visible_positions + std::size_t(p - first_visible);
        const auto& block = w.cell_texts_[index].get_wrapped(fonts, kMono, 400, hex_number(l.pattern->pattern, buf),
                                                             14.0f, scale, 400.0f);
        text_centred(block, cx, cy, text);
    }

    // The outline of the visible part of a block of cells; nothing when none of it shows.
    void marquee(const MatrixRect& r, Color col) {
        // Works in int because a block can start above the window. Tracks 2 to 5 with a scroll of
        // 3 and four rows become rows 0 to 2; a block wholly outside ends with first above last.
        const int first_row = std::max(int(r.first_track) - int(geo.scroll_y), 0);
        const int last_row = std::min(int(r.last_track) - int(geo.scroll_y), int(geo.rows) - 1);
        const int first_col = std::max<int>(r.first_position, first_visible);
        const int last_col = std::min<int>(r.last_position, int(geo.scroll_x) + geo.visible_positions - 1);
        if (first_row > last_row || first_col > last_col) return;
        const float x0 = geo.column_left(std::uint16_t(first_col)),
                    x1 = geo.column_left(std::uint16_t(last_col)) + kCell;
        const float y0 = geo.row_top(std::uint16_t(first_row)),
                    y1 = geo.row_top(std::uint16_t(last_row)) + geo.row_height;
        // Moved in by half the stroke so the line stays within the block.
        g.draw_rounded_rectangle_outline(x0 + 0.75f, y0 + 0.75f, x1 - 0.75f, y1 - 0.75f, 1.75f, 1.5f, col);
    }

    void previews() {
        if (in.reads.selection) marquee(*in.reads.selection, entry25);
        if (const SlotDrag* d = in.gesture.slot_drag) {
            // The order is first and last position, then first and last track.
            MatrixRect r{d->first, d->last, d->first_track, d->last_track};
            if (d->part == SlotPart::Body && d->current != d->origin && geo.positions > 0) {
                // The shift keeps the block inside the song.
                const int lo = -int(d->first), hi = int(geo.positions) - 1 - int(d->last);
                // A block at 2 to 4 in a song of 10, dragged from 3 to 9, asks for a shift of 6
                // but gets 5 and lands on 7 to 9. Including 0 in both bounds keeps them in order,
                // as `std::clamp` requires, even if the block reaches past the song's end.
                const int shift = std::clamp(int(d->current) - int(d->origin), std::min(lo, 0), std::max(hi, 0));
                r.first_position = std::uint16_t(int(d->first) + shift);
                r.last_position = std::uint16_t(int(d->last) + shift);
                marquee(r, dim);
            } else if (d->part == SlotPart::StartEdge) {
                // The start cannot pass the run's last position: dragging the start of 3 to 6 onto
                // 8 previews 6 to 6. The end edge below mirrors this.
                r.first_position = std::min(d->last, d->current);
                marquee(r, dim);
            } else if (d->part == SlotPart::EndEdge) {
                r.last_position = std::max(d->first, d->current);
                marquee(r, dim);
            }
        }
        if (const TrackDrag* d = in.gesture.track_drag) {
            const auto last = std::uint16_t(std::max(int(geo.scroll_x) + geo.visible_positions - 1, 0));
            // Frames the row at `to`, where `track_of_row` already shows the dragged track.
            marquee(MatrixRect{geo.scroll_x, last, d->to, d->to}, entry25);
        }
    }

    void cell_outline(std::uint16_t row, std::uint16_t p, float stroke, float radius, Color col) {
        const float x0 = geo.column_left(p), y0 = geo.row_top(row);
        const float in_by = stroke / 2.0f;
        g.draw_rounded_rectangle_outline(x0 + in_by, y0 + in_by, x0 + kCell - in_by, y0 + geo.row_height - in_by,
                                         radius, stroke, col);
    }

    void cue_mark() {
        if (view.state == CueState::None || !visible(view.cue_position)) return;
        const bool pending = view.state == CueState::Pending;
        const float stroke = pending ? 1.5f : 1.0f;
        const Color col = pending ? mix(dim, muted, pulse_wave(view.pulse_phase)) : entry25;
        // The cue belongs to the column, so it is drawn on every row, with or without a track. The
        // radius shrinks with the stroke to follow the cell's rounding of 2.5.
        for (std::uint16_t row = 0; row < geo.rows; ++row)
            cell_outline(row, view.cue_position, stroke, std::max(2.5f - stroke / 2.0f, 0.0f), col);
    }

    void cursor_mark() {
        const auto& cur = in.reads.cursor;
        if (!cur || !visible(cur->position)) return;
        const Color col = in.reads.write ? yellow : dim;
        if (cur->on_track) {
            // A cursor on a track outside the window is not drawn. The check also keeps the
            // subtraction below from wrapping around.
            if (cur->track < geo.scroll_y || cur->track >= int(geo.scroll_y) + int(geo.rows)) return;
            cell_outline(std::uint16_t(cur->track - geo.scroll_y), cur->position, 1.5f, 1.75f, col);
            return;
        }
        for (std::uint16_t row = 0; row < geo.rows; ++row) cell_outline(row, cur->position, 1.5f, 1.75f, col);
    }

    float hover_level(bool dragged, bool over_control) const {
        // Tested first because the pointer can leave the control, or the widget, in the middle of
        // a drag.
        if (dragged) return 1.0f;
        if (over_control) return 0.75f;
        if (in.pointer && in.pointer->x >= geo.left && in.pointer->x <= geo.left + geo.width &&
            in.pointer->y >= geo.top && in.pointer->y <= geo.top + geo.height)
            return 0.55f;
        return 0.35f;
    }

    void ribbon(std::vector<RibbonPiece>& pieces, std::vector<Point>& outline) {
        if (!geo.tracks_mode) return;
        const float mid = geo.rows_top + geo.block + 8.0f;
        ribbon_pieces_into(view.column_weights, geo.grid_left, geo.grid_width, mid, pieces);
        const auto [tx, tl] = geo.thumb();
        const float strip_y = geo.rows_top + geo.block;
        const bool over_thumb = in.pointer && in.pointer->y >= strip_y + 4.0f && in.pointer->y <= strip_y + 12.0f &&
                                in.pointer->x >= tx && in.pointer->x <= tx + tl;
        const float t = hover_level(in.gesture.scrolling == ScrollControl::Strip, over_thumb);
        const auto fill = [&](float x0, float x1, Color col) {
            // All three fills share one outline list that is overwritten each time, so each part
            // is drawn at once. A part with no width gives an empty outline and is skipped.
            fill_ribbon_into(pieces, x0, x1, mid, outline);
            if (outline.size() >= 3) g.draw_polygon(outline, 0.0f, 0.0f, col);
        };
        fill(geo.grid_left, tx, faint);
        fill(tx, tx + tl, mix(faint, dim, t));
        fill(tx + tl, grid_right(), faint);
    }

    void pill() {
        const auto p = geo.pill();
        if (!p) return;
        const bool over = in.pointer && in.pointer->x >= p->x && in.pointer->x <= p->x + p->w &&
                          in.pointer->y >= p->y && in.pointer->y <= p->y + p->h;
        const float t = hover_level(in.gesture.scrolling == ScrollControl::Pill, over);
        const float r = p->w / 2.0f;
        g.draw_rounded_rect(p->x, p->y, p->x + p->w, p->y + p->h, graphics::Corners{r, r, r, r}, mix(faint, dim, t));
    }

    void eclipse() {
        if (!view.eclipsed) return;
        // In tracks mode 20 units at the top and at the bottom stay uncovered; the strip is
        // covered whole.
        const float band = geo.tracks_mode ? 20.0f : 0.0f;
        const float y0 = geo.top + band, y1 = geo.top + geo.height - band;
        g.draw_rect(geo.left, y0, geo.left + geo.width, y1, cursor.times_alpha(0.75f));
        const auto& block = w.notice_text_.get(fonts, kDisplay, 500, "Another Arranger runs this song", 12.0f, scale);
        text_centred(block, geo.left + geo.width / 2.0f, (y0 + y1) / 2.0f, dim);
    }
};

void ArrangementMatrixWidget::draw(surface::ScaledGraphics& g, const MatrixView& view, const DrawInput& in,
                                   graphics::Point centre, fonts::Fonts& fonts, const theme::Theme& theme) {
    drawn_centre_ = centre;
    MatrixPainter p(*this, g, view, in, centre, fonts, theme);
    // The order matters: inputs are refreshed first, section names are placed before the column
    // numbers that give way to them, and outlines come after the cells they surround. The eclipse
    // is last because it covers the rest.
    p.inputs();
    p.strip_background();
    p.section_band();
    p.track_names();
    p.column_numbers();
    p.jump_arcs();
    p.loop_range();
    p.cells_and_labels(tickets_);
    p.previews();
    p.cue_mark();
    p.cursor_mark();
    p.ribbon(ribbon_, outline_);
    p.pill();
    p.eclipse();
}

// ---- the ribbon ----

void ribbon_pieces_into(const std::vector<float>& weights, float x0, float width, float mid,
                        std::vector<RibbonPiece>& out) {
    out.clear();
    if (weights.empty() || width <= 0.0f) return;
    const float u = width / float(weights.size());
    const float first = weights.front(), last = weights.back();
    // The caps' radii are the first and last weights, and their centres are moved in by that much
    // so the ribbon stays within its width. For weights 4 and 6 over 0 to 100, lo is 4, hi is 94
    // and the column centres are 25 and 75. If the caps do not fit, both centres meet at lo.
    const float lo = x0 + first, hi = std::max(x0 + width - last, lo);
    const auto centre = [&](std::size_t i) { return std::clamp(x0 + (float(i) + 0.5f) * u, lo, hi); };
    // A cap stores its centre in a and b and its radius in c. A flat piece runs from a to b at
    // height c, and a step goes from height c to height d.
    out.push_back(RibbonPiece{RibbonPiece::Kind::Cap, 0, lo, mid, first, 0.0f});
    if (centre(0) > lo) out.push_back(RibbonPiece{RibbonPiece::Kind::Flat, 0, lo, centre(0), mid - first, 0.0f});
    for (std::size_t i = 0; i + 1 < weights.size(); ++i) {
        const float a = centre(i), b = centre(i + 1);
        // Centres held at lo or hi by the clamp can coincide, and such a pair has no width to
        // draw.
        if (b <= a) continue;
        if (weights[i] == weights[i + 1])
            out.push_back(RibbonPiece{RibbonPiece::Kind::Flat, 0, a, b, mid - weights[i], 0.0f});
        else
            out.push_back(RibbonPiece{RibbonPiece::Kind::Step, 0, a, b, mid - weights[i], mid - weights[i + 1]});
    }
    if (hi > centre(weights.size() - 1))
        out.push_back(RibbonPiece{RibbonPiece::Kind::Flat, 0, centre(weights.size() - 1), hi, mid - last, 0.0f});
    out.push_back(RibbonPiece{RibbonPiece::Kind::Cap, 1, hi, mid, last, 0.0f});
}

std::vector<RibbonPiece> ribbon_pieces(const std::vector<float>& weights, float x0, float width, float mid) {
    std::vector<RibbonPiece> out;
    ribbon_pieces_into(weights, x0, width, mid, out);
    return out;
}

namespace {

// The upper edge's height at x within a piece.
float edge_at(const RibbonPiece& p, float x) {
    switch (p.kind) {
        case RibbonPiece::Kind::Cap: {
            // The upper half of a circle. The max keeps rounding just outside the radius from
            // putting a negative number under the root.
            const float dx = x - p.a;
            return p.b - std::sqrt(std::max(p.c * p.c - dx * dx, 0.0f));
        }
        case RibbonPiece::Kind::Flat: return p.c;
        case RibbonPiece::Kind::Step: {
            // A cubic whose control points sit a third of the way in at the two end heights:
            // in x it is linear, in y the smoothstep 3s² − 2s³.
            const float s = std::clamp((x - p.a) / std::max(p.b - p.a, 1e-6f), 0.0f, 1.0f);
            const float k = s * s * (3.0f - 2.0f * s);
            return p.c + (p.d - p.c) * k;
        }
    }
    return p.c;
}

std::pair<float, float> extent(const RibbonPiece& p) {
    // A left cap covers the radius before its centre, a right cap the radius after it.
    if (p.kind == RibbonPiece::Kind::Cap) return p.side == 0 ? std::pair{p.a - p.c, p.a} : std::pair{p.a, p.a + p.c};
    return {p.a, p.b};
}

}  // namespace

void fill_ribbon_into(const std::vector<RibbonPiece>& pieces, float x0, float x1, float mid,
                      std::vector<graphics::Point>& out) {
    out.clear();
    if (x1 <= x0) return;
    // A long song packs many columns into a unit: points closer than half a unit merge, keeping
    // the higher edge, so the outline's size follows the strip's width, not the song's length.
    constexpr float kFinest = 0.5f;
    const auto add = [&](graphics::Point q) {
        if (out.size() >= 2 && q.x - out.back().x < kFinest) {
            out.back() = {q.x, std::min(out.back().y, q.y)};
            return;
        }
        out.push_back(q);
    };
    for (const RibbonPiece& p : pieces) {
        const auto [a, b] = extent(p);
        // Each piece is cut to the requested range, which lets the same pieces serve the parts
        // before, under and after the thumb.
        const float from = std::max(a, x0), to = std::min(b, x1);
        if (to < from) continue;
        const int steps = p.kind == RibbonPiece::Kind::Flat || to - from < 2.0f * kFinest ? 1 : 8;
        for (int i = 0; i <= steps; ++i) {
            const float x = from + (to - from) * float(i) / float(steps);
            add({x, edge_at(p, x)});
        }
    }
    // Taken before mirroring, since the loop below appends to the same list.
    const std::size_t upper = out.size();
    // Walks back from right to left so the lower edge continues where the upper one ended and the
    // outline closes. With `mid` at 100, a point at 96 is mirrored to 104.
    for (std::size_t i = upper; i-- > 0;) out.push_back({out[i].x, 2.0f * mid - out[i].y});
}

std::vector<graphics::Point> fill_ribbon(const std::vector<RibbonPiece>& pieces, float x0, float x1, float mid) {
    std::vector<graphics::Point> out;
    fill_ribbon_into(pieces, x0, x1, mid, out);
    return out;
}

}  // namespace vantel::widgets::arrangement_matrix
