// The pattern editor's grid: its layout, hit tests and drawing. Cell texts go through the
// fixed-pitch glyph page, so a frame lays out no cell text; only rows and lanes on screen are
// written, so a pattern of thousands of rows costs what is shown.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vantel/fonts/embolden.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/display_view.hpp"
#include "vantel/widgets/editor_palette.hpp"
#include "vantel/widgets/panel_context.hpp"
#include "vantel/widgets/tracker_ink.hpp"
#include "vantel/widgets/tracker_pattern.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/formats/display.hpp"
#include "vantel_dsp/formats/highlight.hpp"

namespace vantel::widgets::tracker_pattern {

namespace {

namespace hl = vantel_dsp::formats::highlight;
namespace fmt_cell = vantel_dsp::formats::display;
using graphics::Color;
using graphics::Point;
using tracker_ink::TrackerInks;

constexpr std::string_view kCaptionFamily = "Inter Display";
constexpr int kCaptionWeight = 500;
constexpr float kCaptionSize = 10.0f;

// Offset and width count characters from the lane's left edge, not pixels. Callers multiply them
// by `glyph_width`.
struct Glyphs {
    float offset = 0.0f;
    float width = 0.0f;
};

// Places a sub-column within a full cell: note at 0 to 2, instrument at 4 and 5, volume at 7 and
// 8, effect at 11 to 13. A MOD cell has no volume, so its effect moves up to 7 to 9. The hit test,
// the cursor box and the texts from `write_lane` must agree on these offsets, so a change here
// needs the same change in `write_lane` and in the caption tables.
Glyphs glyphs_of(SubCol sub, TrackerFormat format) {
    const float t = format == TrackerFormat::MOD ? 7.0f : 11.0f;
    switch (sub) {
        case SubCol::Note: return {0, 3};
        case SubCol::InstHi: return {4, 1};
        case SubCol::InstLo: return {5, 1};
        case SubCol::VolHi: return {7, 1};
        case SubCol::VolLo: return {8, 1};
        case SubCol::FxCmd: return {t, 1};
        case SubCol::FxHi: return {t + 1, 1};
        case SubCol::FxLo: break;
    }
    return {t + 2, 1};
}

// Cell width in characters. A full cell ends with its three effect characters, so 11 + 3 = 14, or
// 7 + 3 = 10 for MOD. A compact cell has the note's three and one spare.
float cell_glyphs(bool compact, TrackerFormat format) {
    if (compact) return 4.0f;
    return format == TrackerFormat::MOD ? 10.0f : 14.0f;
}

// Opacity of a text of `pixels` device height: none below 7, full from 8.
float legibility(float pixels) { return std::clamp(pixels - 7.0f, 0.0f, 1.0f); }

// Writes spans from x on, each advancing by its characters.
float write_spans(fonts::MonoPage& page, const TrackerInks& inks, float x, float y, const hl::Spans& spans, float g,
                  bool play_row, float alpha) {
    // A span moves x by its character count, so the next one starts where it ended. On the play
    // row `ink_of` may replace the span's own ink, and the opacity is applied after that choice.
    for (const hl::Span& s : spans.view()) {
        page.write(x, y, s.text.view(), ink_of(inks, s, play_row).times_alpha(alpha));
        x += static_cast<float>(s.text.len) * g;
    }
    return x;
}

// The canvas span the graphics show, for skipping what lies outside; everything when unknown.
struct Visible {
    // Infinite bounds let `lane_seen` pass for all lanes, and an infinite `y0` tells `draw` to
    // keep the whole row window.
    float x0 = -std::numeric_limits<float>::infinity();
    float y0 = -std::numeric_limits<float>::infinity();
    float x1 = std::numeric_limits<float>::infinity();
    float y1 = std::numeric_limits<float>::infinity();

    static Visible of(const surface::ScaledGraphics& g) {
        const auto size = g.viewport();
        const float zoom = g.scale();
        // The negated comparisons also turn away NaN, and they keep the divisions below from
        // dividing by zero. With a viewport 800 wide, a zoom of 2 and the camera at 100, the span
        // is 100 to 500.
        if (!(size[0] > 0.0f) || !(size[1] > 0.0f) || !(zoom > 0.0f)) return {};
        const Point c = g.camera();
        return {c.x, c.y, c.x + size[0] / zoom, c.y + size[1] / zoom};
    }
};

// Start and width are in characters. The text is centred on start + width / 2, so "Vol" at 10 with
// width 2 is centred 11 characters from the origin.
struct Caption {
    std::string_view text;
    float start = 0.0f;
    float width = 0.0f;
};

// Starts count from the row number, and the lane begins three characters after it. Each start past
// "Row" is therefore the offset in `glyphs_of` plus 3, as in 3 + 11 = 14 for FX.
constexpr std::array<Caption, 5> kSingleCaptions{
    {{"Row", 0, 2}, {"Note", 3, 3}, {"Inst", 7, 2}, {"Vol", 10, 2}, {"FX", 14, 3}}};
constexpr std::array<Caption, 4> kSingleCaptionsMod{{{"Row", 0, 2}, {"Note", 3, 3}, {"Inst", 7, 2}, {"FX", 10, 3}}};
// Starts count from the lane's own left edge. "Note" must stay first, because a compact lane shows
// only the first entry, and four entries is the most that `draw` has cache slots for per lane.
constexpr std::array<Caption, 4> kLaneCaptions{{{"Note", 0, 3}, {"Inst", 4, 2}, {"Vol", 7, 2}, {"FX", 11, 3}}};
constexpr std::array<Caption, 3> kLaneCaptionsMod{{{"Note", 0, 3}, {"Inst", 4, 2}, {"FX", 7, 3}}};

}  // namespace

// Chooses a span's ink. The result may refer into `inks`, so `inks` must outlive it.
const Color& ink_of(const TrackerInks& inks, const hl::Span& span, bool play_row) {
    using K = hl::SpanKind;
    // Tested before the play row, so empty places keep their own ink there while all other text
    // takes the marked one.
    if (span.kind == K::Empty) return inks.empty;
    if (play_row) return inks.marked;
    // A span without a class uses class 0.
    const std::size_t cls = span.cls ? static_cast<std::size_t>(*span.cls) : 0;
    switch (span.kind) {
        case K::Plain: return inks.plain;
        case K::Empty: return inks.empty;
        case K::Note: return inks.note;
        case K::NoteAction: return inks.note_off;
        case K::Instrument: return inks.instrument;
        case K::Volume: return inks.volume;
        case K::Command:
        case K::Fine: return inks.command(cls);
        case K::Value: return inks.value(cls);
        case K::Recall: return inks.recall;
        case K::Inert: return inks.inert;
        case K::Invalid: break;
    }
    return inks.unplayed;
}

// Two-digit row numbers, built once on the first call and shared from then on. `draw` looks them
// up by row modulo 256, so row 260 shows as 04.
const std::array<std::string, 256>& hex_table() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (unsigned i = 0; i < 256; ++i)
            t[i] = std::string{vantel_dsp::formats::hex_digit(i >> 4), vantel_dsp::formats::hex_digit(i)};
        return t;
    }();
    return table;
}

// Writes one cell to the page, column by column, at the character offsets of `glyphs_of`. Nothing
// reaches the screen until `draw` hands over the page.
void write_lane(fonts::MonoPage& page, const TrackerInks& inks, float x, float y, const NoteEvent& cell, float g,
                TrackerFormat format, bool external_jumps, bool play_row, bool compact, bool dimmed) {
    const float alpha = dimmed ? 0.25f : 1.0f;
    write_spans(page, inks, x, y, hl::note_span(cell.note), g, play_row, alpha);
    if (compact) return;
    write_spans(page, inks, x + 4.0f * g, y, hl::instrument_span(cell.instrument), g, play_row, alpha);
    float fx = x + 7.0f * g;
    // MOD skips the volume, so the effect stays at character 7 and takes the place the volume has
    // in other formats.
    if (format != TrackerFormat::MOD) {
        write_spans(page, inks, fx, y, hl::volume_spans(cell, format), g, play_row, alpha);
        fx = x + 11.0f * g;
    }
    // The cell's own effect wins. Only when it is None does the global command appear in the same
    // column, so a cell holding both shows just its own effect.
    const bool global = cell.effect_cmd == EffectCode::None;
    const hl::Spans effect = global ? hl::effect_spans(cell.global_cmd, cell.global_val, format)
                                    : hl::effect_spans(cell.effect_cmd, cell.effect_val, format);
    // With external jumps on, the global command's column is written at half opacity. In a dimmed
    // lane that makes 0.25 * 0.5 = 0.125.
    write_spans(page, inks, fx, y, effect, g, play_row, global && external_jumps ? alpha * 0.5f : alpha);
}

// Measures one "M" and uses its width for all characters, which holds because the face is
// fixed-pitch. The scale is 1, so the metrics are in canvas units and stay valid when the zoom
// changes. `text_drop` centres the text in `row_height` as it is at this moment; it is not worked
// out again while `metrics_ready` is set. The hit tests return nothing until this has run.
void TrackerPatternWidget::measure(fonts::Fonts& fonts) {
    if (metrics_ready) return;
    const fonts::ScaledTextBlock m = fonts.layout_scaled_text_uncached(fonts::kMonoFamily, 400, "M", kGridSize, 1.0f);
    glyph_width = m.width();
    text_drop = std::max(0.0f, (row_height - m.height()) * 0.5f);
    metrics_ready = true;
}

// Returns a fresh layout for the hit tests. The drawing code calls `layout_into` with a kept
// object, to reuse its storage from frame to frame.
GridLayout TrackerPatternWidget::layout(std::size_t n, float left) const {
    GridLayout out;
    layout_into(n, left, out);
    return out;
}

// Computes where the row numbers start and the left and right edge of each lane. `left` is the
// widget's left edge, not its centre. `glyph_width` must have been measured first.
void TrackerPatternWidget::layout_into(std::size_t n, float left, GridLayout& out) const {
    const float g = glyph_width;
    out.lanes.clear();
    // With fewer than two lanes the grid sits at a fixed margin of 10 and still gets one lane,
    // even for a count of 0. Three characters hold the two row digits and a gap.
    if (n < 2) {
        out.x0 = left + 10.0f;
        const float w = (compact_lanes_mask & 1u) != 0 ? 4.0f : cell_glyphs(false, song.format);
        out.lanes.push_back({out.x0 + 3.0f * g, out.x0 + 3.0f * g + w * g});
        return;
    }
    float cells = 0.0f;
    for (std::size_t lane = 0; lane < n; ++lane) cells += cell_glyphs(compact(lane, n), song.format);
    // Four characters for the row numbers, one gap between neighbouring lanes, then the cells. Two
    // full lanes outside MOD take 4 + 1 + 28 = 33 characters; at 6 units each that is 198, so a
    // widget 400 wide leaves a margin of 101. A grid too wide to centre starts 8 in and runs past
    // the right edge.
    const float total = (4.0f + static_cast<float>(n - 1) + cells) * g;
    out.x0 = left + std::max(8.0f, (width - total) / 2.0f);
    float start = out.x0 + 4.0f * g;
    for (std::size_t lane = 0; lane < n; ++lane) {
        const float end = start + cell_glyphs(compact(lane, n), song.format) * g;
        out.lanes.push_back({start, end});
        start = end + g;
    }
}

// Maps a point to the cell and sub-column under it. `origin` is the widget's centre here and in
// the other lookups that take one, while `draw` gets the top left corner in its context.
std::optional<Cursor> TrackerPatternWidget::cell_at_point(const TrackerView& view, float x, float y,
                                                          Point origin) const {
    if (!metrics_ready) return std::nullopt;
    const float dy = y - (origin.y - height / 2.0f + header_height);
    if (!(dy >= 0.0f)) return std::nullopt;
    const float screen = std::floor(dy / row_height);
    // Limited before the cast, because converting a float beyond the integer's range is undefined.
    const std::uint32_t screen_row = screen >= 65535.0f ? 65535u : static_cast<std::uint32_t>(screen);
    if (screen_row >= visible_rows) return std::nullopt;
    const Pattern* p = viewed_pattern(view);
    if (!p) return std::nullopt;
    const std::uint32_t row = screen_row + view.top_row;
    if (row >= p->num_rows) return std::nullopt;
    const std::size_t n = view.lane_count();
    const GridLayout grid = layout(n, origin.x - width / 2.0f);
    for (std::size_t lane = 0; lane < grid.lanes.size(); ++lane) {
        const auto [start, end] = grid.lanes[lane];
        // The right edge is excluded. A point in the gap between two lanes matches neither and
        // falls through to no result.
        if (!(x >= start && x < end)) continue;
        // The distance into the lane in characters. At 26 units with glyphs 6 wide it is 4.33,
        // which falls in `InstHi` at 4 to 5. The blanks between columns match no sub-column and
        // give no result.
        const float a = (x - start) / glyph_width;
        for (SubCol sub : sub_cols(lane, n)) {
            const Glyphs gl = glyphs_of(sub, song.format);
            if (a >= gl.offset && a < gl.offset + gl.width)
                return Cursor{static_cast<std::uint16_t>(row), static_cast<std::uint8_t>(lane), sub};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Finds the lane whose header is under the point; a single-lane grid has none to find. Edges are
// inclusive, so a point exactly on the header's lower edge counts here and as the first row in
// `cell_at_point`. The limit of 256 keeps the lane number within the returned byte.
std::optional<std::uint8_t> TrackerPatternWidget::lane_header_at(const TrackerView& view, float x, float y,
                                                                 Point origin) const {
    const std::size_t n = view.lane_count();
    if (n < 2 || !metrics_ready) return std::nullopt;
    const float top = origin.y - height / 2.0f;
    if (!(y >= top && y <= top + header_height)) return std::nullopt;
    const GridLayout grid = layout(n, origin.x - width / 2.0f);
    for (std::size_t lane = 0; lane < grid.lanes.size() && lane < 256; ++lane)
        if (x >= grid.lanes[lane][0] && x <= grid.lanes[lane][1]) return static_cast<std::uint8_t>(lane);
    return std::nullopt;
}

// The reverse of `cell_at_point`: the top left corner of the cursor's text. It gives nothing for a
// row outside the window or a lane the grid lacks. It does not compare the row with the pattern's
// length.
std::optional<Point> TrackerPatternWidget::cell_anchor(const TrackerView& view, Cursor cursor, Point origin) const {
    if (!metrics_ready) return std::nullopt;
    if (cursor.row < view.top_row || std::uint32_t{cursor.row} >= std::uint32_t{view.top_row} + visible_rows)
        return std::nullopt;
    const GridLayout grid = layout(view.lane_count(), origin.x - width / 2.0f);
    if (cursor.lane >= grid.lanes.size()) return std::nullopt;
    const float top = origin.y - height / 2.0f;
    return Point{grid.lanes[cursor.lane][0] + glyphs_of(cursor.sub, song.format).offset * glyph_width,
                 top + header_height + static_cast<float>(cursor.row - view.top_row) * row_height + text_drop};
}

// Fits a cursor to what the pattern has before drawing. Lane 5 of 4 lanes becomes lane 3, a
// sub-column the lane lacks becomes the note, and row 70 of 64 becomes 63. The window test comes
// after the clamping, so it judges the row that would really be drawn.
std::optional<CursorDrawInfo> TrackerPatternWidget::cursor_draw_info(const TrackerView& view, Cursor cursor) const {
    const Pattern* p = viewed_pattern(view);
    if (!p) return std::nullopt;
    const std::size_t n = view.lane_count();
    const auto lane = static_cast<std::uint8_t>(std::min<std::size_t>(cursor.lane, n - 1));
    const SubCol sub = tracker_edit::lane_has(sub_cols(lane, n), cursor.sub) ? cursor.sub : SubCol::Note;
    const std::uint16_t row = std::min<std::uint16_t>(cursor.row, p->num_rows - 1);
    if (row < view.top_row || std::uint32_t{row} >= std::uint32_t{view.top_row} + visible_rows) return std::nullopt;
    return CursorDrawInfo{lane, sub, row};
}

namespace {

// The cursor's characters: those of its sub-column in the cell's text, "." where none.
std::string cursor_chars(const NoteEvent& cell, SubCol sub, TrackerFormat format) {
    const auto nth = [](const vantel_dsp::formats::CellText& t, std::size_t i) {
        return std::string(1, i < t.len ? t.chars[i] : '.');
    };
    switch (sub) {
        case SubCol::Note: return std::string(fmt_cell::format_note(cell.note).view());
        case SubCol::InstHi: return nth(fmt_cell::format_instrument(cell.instrument), 0);
        case SubCol::InstLo: return nth(fmt_cell::format_instrument(cell.instrument), 1);
        case SubCol::VolHi:
        case SubCol::VolLo:
            return nth(fmt_cell::format_volume(cell.volume, cell.vol_cmd, cell.vol_val, format),
                       sub == SubCol::VolHi ? 0 : 1);
        case SubCol::FxCmd:
        case SubCol::FxHi:
        case SubCol::FxLo: break;
    }
    // The same choice as in `write_lane`, so the cursor repeats the character that the page shows
    // beneath it.
    const bool global = cell.effect_cmd == EffectCode::None;
    const auto text = global ? fmt_cell::format_effect(cell.global_cmd, cell.global_val, format)
                             : fmt_cell::format_effect(cell.effect_cmd, cell.effect_val, format);
    return nth(text, sub == SubCol::FxCmd ? 0 : (sub == SubCol::FxHi ? 1 : 2));
}

}  // namespace

// Draws the cursor's box, then its characters again on top, since the box lies over what the page
// wrote. `x` is the lane's left edge and `y` the row's top. The box reaches one unit past the
// characters on both sides, and its colour tells write mode from plain editing.
void TrackerPatternWidget::draw_cursor_overlay(const TrackerView& view, bool write_mode, surface::ScaledGraphics& g,
                                               fonts::Fonts& fonts, const theme::Colors& c, float x, float y,
                                               CursorDrawInfo at) {
    const Glyphs gl = glyphs_of(at.sub, song.format);
    const float gw = glyph_width;
    const float x0 = x + gl.offset * gw - 1.0f;
    const float x1 = x + (gl.offset + gl.width) * gw + 1.0f;
    g.draw_rounded_rect(x0, y, x1, y + row_height, graphics::Corners::all(2.0f),
                        write_mode ? c.at(3) : editor_palette::entry_25(c));
    // Stays a default cell when there is no pattern or the lane's column lies beyond its channels,
    // so the cursor still has text to draw.
    NoteEvent cell;
    if (const Pattern* p = viewed_pattern(view); p && lane_column(at.lane) < p->num_channels)
        cell = p->at(at.row, lane_column(at.lane));
    const std::string text = cursor_chars(cell, at.sub, song.format);
    const fonts::ScaledTextBlock& block = cursor_text.get(fonts, fonts::kMonoFamily, 400, text, kGridSize, g.scale());
    g.draw_scaled_text(x + gl.offset * gw, y + text_drop, c.cursor, block);
}

// Draws only the cursor, working out its own layout rather than taking one from `draw`. It needs
// the metrics, so it does nothing before the first `draw`.
void TrackerPatternWidget::redraw_cursor(const TrackerView& view, const display::DisplayDrawCtx& ctx) {
    const panel_context::TrackerShare* editor = ctx.editor;
    if (!editor || !metrics_ready) return;
    // The shared column is a plain number. Values from 8 up name no sub-column and are read as the
    // note.
    const Cursor cursor{editor->cursor.row, editor->cursor.lane,
                        editor->cursor.column < 8 ? static_cast<SubCol>(editor->cursor.column) : SubCol::Note};
    const auto at = cursor_draw_info(view, cursor);
    if (!at) return;
    thread_local GridLayout grid;
    layout_into(view.lane_count(), ctx.origin.x, grid);
    if (at->lane >= grid.lanes.size()) return;
    const float y = ctx.origin.y + header_height + static_cast<float>(at->row - view.top_row) * row_height;
    draw_cursor_overlay(view, editor->entry.write_mode != 0, ctx.g, ctx.fonts, ctx.theme.current,
                        grid.lanes[at->lane][0], y, *at);
}

// Paints back to front: header, row bands, the page of text, the block selection, then the cursor.
// The metrics must come before the layout, which is built from `glyph_width`.
void TrackerPatternWidget::draw(const display::DisplayDrawCtx& ctx) {
    const auto* kind = ctx.view;
    const TrackerView* view = kind ? std::get_if<TrackerView>(&kind->v) : nullptr;
    if (!view) vantel_core::fatal("a tracker's grid draws from a tracker's view");
    surface::ScaledGraphics& g = ctx.g;
    const theme::Colors& c = ctx.theme.current;
    measure(ctx.fonts);
    const TrackerInks inks = TrackerInks::resolve(c);
    const float zoom = g.scale();
    const float gw = glyph_width;
    const float left = ctx.origin.x;
    const float top = ctx.origin.y;
    const std::size_t n = view->lane_count();
    const bool single = n < 2;
    thread_local GridLayout grid;
    layout_into(n, left, grid);
    const Visible seen = Visible::of(g);
    const auto lane_seen = [&](std::size_t lane) {
        return grid.lanes[lane][1] >= seen.x0 && grid.lanes[lane][0] <= seen.x1;
    };
    const Color band = editor_palette::entry_24(c);

    // Header.
    const auto caption = [&](fonts::TextCache& cache, std::string_view text, float centre, float alpha) {
        // Each caption has a cache of its own, so its layout can be kept between frames. Small
        // captions fade by their height in device pixels and are not drawn at all once illegible.
        const fonts::ScaledTextBlock& block =
            cache.get(ctx.fonts, kCaptionFamily, kCaptionWeight, text, kCaptionSize, zoom);
        const float shown = legibility(block.height() * zoom);
        if (shown <= 0.0f) return;
        g.draw_scaled_text(centre - block.width() / 2.0f, top + (header_height - block.height()) / 2.0f,
                           c.surface_low.times_alpha(alpha * shown), block);
    };
    if (top + header_height >= seen.y0 && top <= seen.y1) {
        if (single) {
            const std::span<const Caption> captions =
                song.format == TrackerFormat::MOD ? std::span<const Caption>(kSingleCaptionsMod) : kSingleCaptions;
            if (column_captions.size() < captions.size()) column_captions.resize(captions.size());
            for (std::size_t i = 0; i < captions.size(); ++i)
                caption(column_captions[i], captions[i].text,
                        grid.x0 + (captions[i].start + captions[i].width / 2) * gw, 1.0f);
        } else {
            // Four slots per lane, addressed as lane * 4 + i. MOD fills three and leaves the
            // fourth unused. The list only grows, so a change in lane count keeps the slots
            // already there.
            if (lane_captions.size() < n * 4) lane_captions.resize(n * 4);
            for (std::size_t lane = 0; lane < n; ++lane) {
                if (!lane_seen(lane)) continue;
                const float start = grid.lanes[lane][0];
                const bool is_compact = compact(lane, n);
                // While any lane is soloed, the lanes without a bit in the mask go quiet: with
                // mask 5, lanes 0 and 2 stay at full strength. Lanes from 64 up have no bit and
                // are tested first, because shifting that far is undefined.
                const bool quiet = solo_lanes_mask != 0 && (lane >= 64 || ((solo_lanes_mask >> lane) & 1u) == 0);
                if (is_compact) g.draw_rect(start, top, grid.lanes[lane][1], top + header_height, band);
                std::span<const Caption> captions =
                    song.format == TrackerFormat::MOD ? std::span<const Caption>(kLaneCaptionsMod) : kLaneCaptions;
                if (is_compact) captions = captions.first(1);
                for (std::size_t i = 0; i < captions.size(); ++i)
                    caption(lane_captions[lane * 4 + i], captions[i].text,
                            start + (captions[i].start + captions[i].width / 2) * gw, quiet ? 0.5f : 1.0f);
            }
        }
    }

    // The glyph page: hidden below 7 device pixels, fading in up to 8.
    const float px = kGridSize * zoom;
    page.begin(ctx.fonts.grid_face(kGridSize, zoom), zoom, g.camera().x, g.camera().y, px >= 7.0f, legibility(px));

    // Rows.
    const Pattern* p = viewed_pattern(*view);
    std::uint16_t first = view->top_row;
    std::uint32_t rows = visible_rows;
    // A single lane stops at the pattern's last row, with the window pulled back so as not to run
    // past it. Several lanes draw the full window, and rows past the end come out as empty cells.
    if (single) {
        const std::uint16_t num = p ? p->num_rows : 0;
        first = pulled_back_top(first, visible_rows, num);
        rows = std::min<std::uint32_t>(visible_rows, num > first ? num - first : 0u);
    }
    // Only the window's rows on screen.
    const float body = top + header_height;
    std::uint32_t i0 = 0;
    std::uint32_t i1 = rows;
    if (std::isfinite(seen.y0)) {
        // Rounding down at the top and up at the bottom keeps rows that are only partly on screen.
        // With the body at 100, rows 24 high and a view from 150 to 300, this gives 2 and 9, so
        // rows 2 to 8 are drawn. Clamping comes before the cast because a negative float does not
        // fit an unsigned integer.
        i0 = static_cast<std::uint32_t>(std::clamp(std::floor((seen.y0 - body) / row_height), 0.0f, float(rows)));
        i1 = static_cast<std::uint32_t>(std::clamp(std::ceil((seen.y1 - body) / row_height), 0.0f, float(rows)));
    }
    for (std::uint32_t i = i0; i < i1; ++i) {
        const std::uint32_t r = first + i;
        const float y = body + row_height * static_cast<float>(i);
        // Counted from the pattern's first row, not the window's, so the bands scroll with the
        // text. An interval of 0 turns the band off and avoids a modulo by zero. A row that is
        // both bar and beat is painted as a bar.
        const bool bar = bar_rows != 0 && r % bar_rows == 0;
        const bool beat = beat_rows != 0 && r % beat_rows == 0;
        if (bar)
            g.draw_rect(left, y, left + width, y + row_height, theme::mix(c.surface, band, 0.5f));
        else if (beat)
            g.draw_rect(left, y, left + width, y + row_height, band);
        // A single lane marks the row only while the viewed position is the one playing. With
        // several lanes, a row is marked if any lane is on it, so more than one row can be marked
        // at once.
        const bool play_row =
            single ? view->viewed_position == view->play_position && r == view->play_row
                   : std::any_of(view->lanes.begin(), view->lanes.end(), [&](const LaneData& l) { return l.row == r; });
        if (play_row) g.draw_triangle({left, y + 6.0f}, {left + 6.0f, y + 12.0f}, {left, y + 18.0f}, inks.marked);
        const Color& number = play_row ? inks.marked : (beat ? inks.midtone : inks.plain);
        page.write(grid.x0, y + text_drop, hex_table()[r % 256], number);
        const bool in_pattern = p && r < p->num_rows;
        for (std::size_t lane = 0; lane < n; ++lane) {
            if (!lane_seen(lane)) continue;
            const std::uint64_t column = single ? 0 : lane_column(lane);
            // Rows past the pattern's end and columns past its channels read as an empty cell, so
            // `at` is never asked for them.
            const NoteEvent cell = in_pattern && column < p->num_channels ? p->at(r, column) : NoteEvent{};
            const bool dimmed =
                !single && solo_lanes_mask != 0 && (lane >= 64 || ((solo_lanes_mask >> lane) & 1u) == 0);
            write_lane(page, inks, grid.lanes[lane][0], y + text_drop, cell, gw, song.format, view->external_jumps,
                       play_row, !single && compact(lane, n), dimmed);
        }
    }
    // Puts all the row numbers and cells on screen at once, over the bands drawn in the loop.
    g.draw_mono_page(page);

    // The block selection, over the text.
    const panel_context::TrackerShare* editor = ctx.editor;
    if (editor && editor->block && p) {
        const auto& b = *editor->block;
        // The block's ends are inclusive and may reach past the pattern or the lanes, so each is
        // clamped first.
        const std::uint16_t last_row = p->num_rows - 1;
        const std::uint16_t r0 = std::min(b.first_row, last_row);
        const std::uint16_t r1 = std::min(b.last_row, last_row);
        const std::size_t l0 = std::min<std::size_t>(b.first_lane, n - 1);
        const std::size_t l1 = std::min<std::size_t>(b.last_lane, n - 1);
        const std::uint32_t window_end = std::uint32_t{view->top_row} + visible_rows;
        if (r1 >= view->top_row && r0 < window_end && l1 < grid.lanes.size()) {
            // Trims the block to the window. With the top at 16, 32 rows visible and a block from
            // 10 to 20, `v0` is 0 and `v1` is 4; the + 1 below takes in the whole last row, so
            // five rows are covered.
            const std::uint32_t v0 = std::max(r0, view->top_row) - view->top_row;
            const std::uint32_t v1 = std::min<std::uint32_t>(r1, window_end - 1) - view->top_row;
            g.draw_rect(grid.lanes[l0][0] - 1.0f, body + row_height * static_cast<float>(v0), grid.lanes[l1][1] + 1.0f,
                        body + row_height * static_cast<float>(v1 + 1), editor_palette::entry_25(c).times_alpha(0.8f));
        }
    }
    redraw_cursor(*view, ctx);
}

}  // namespace vantel::widgets::tracker_pattern
