/*
 * Lays pads out in a grid, draws it and tells what a point on it hits. Pointer tests and drawing
 * share scroll_of, cell_width, cell_height and button_side, so a press lands on what was drawn;
 * the chevron offsets are written out in both press_target and draw and must stay equal. Scroll
 * and play positions come from the caller's MachineView, where push_positions feeds the lanes that
 * draw reads. waveforms_, labels_ and names_ run parallel to pads_ and are indexed by pad, not by
 * visible cell.
 */
#include "vantel/widgets/machine.hpp"

#include <algorithm>
#include <string>

#include "vantel/fonts/embolden.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/fit.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/sample/data.hpp"

namespace vantel::widgets::machine {

namespace {

constexpr float kChevron = 16.0f;

// An unknown name stops at the assertion. draw keeps the results in function statics, so each name
// is looked up once and not every frame.
const icons::IconArt& art_named(std::string_view name) {
    const auto icon = vantel_icons::Icon::from_name(name);
    VANTEL_ASSERT(icon.has_value(), "the pad grid's icons are in the catalogue");
    return icons::IconExt::art(*icon);
}

// All four edges count as inside, so a point on the border between two touching boxes is in both.
bool inside(graphics::Point p, float left, float top, float w, float h) {
    return p.x >= left && p.x <= left + w && p.y >= top && p.y <= top + h;
}

}  // namespace

void MachineView::push_positions(const vantel_dsp::BlockRows<std::optional<float>>& rows) {
    VANTEL_ASSERT(rows.width != 0, "a Machine's row holds one position a pad");
    const std::vector<std::optional<float>>& values = rows.rows.buf();
    const auto width = static_cast<std::size_t>(rows.width);
    // Only whole rows are pushed: 10 values at width 4 give two rows, and the last two values are
    // dropped. Row k carries the k-th instant of the span.
    for (std::size_t k = 0; (k + 1) * width <= values.size(); ++k)
        playheads.push(std::span<const std::optional<float>>(values).subspan(k * width, width),
                       rows.span.at(static_cast<std::uint32_t>(k)));
}

MachineWidget::MachineWidget(std::vector<PadDisplayInfo> pads, float width, float height, std::uint8_t group_display,
                             std::uint8_t group_count, std::uint16_t columns, std::uint16_t rows)
    : pads_(std::move(pads)),
      waveforms_(pads_.size()),
      labels_(pads_.size()),
      width_(width),
      height_(height),
      group_display_(group_display),
      group_count_(group_count),
      // A grid of no columns or rows would divide by zero.
      columns_(std::max<std::uint16_t>(columns, 1)),
      rows_(std::max<std::uint16_t>(rows, 1)) {
    names_.reserve(pads_.size());
    // label_room reads width_, columns_ and group_display_, so names are cut here, after the
    // initialisers have set them. The size 10 must match the one draw uses for labels, or the cut
    // names would not fit their room.
    for (std::size_t p = 0; p < pads_.size(); ++p) names_.push_back(truncate_to(pads_[p].name, label_room(p), 10.0f));
}

float MachineWidget::full_room(std::size_t pad) const {
    const std::size_t column = pad % columns_;
    // The outer columns keep 32 units free at the panel's edge, other sides 6. With width 400 and
    // 4 columns a cell is 100 wide: the first column has 100 - 32 - 6 = 62 units, a middle one 88.
    // A lone column gives up 32 on both sides.
    const float left = column == 0 ? 32.0f : 6.0f, right = column + 1 == columns_ ? 32.0f : 6.0f;
    return std::max(cell_width() - left - right, 1.0f);
}

float MachineWidget::label_room(std::size_t pad) const {
    // A group number takes the label's last 18 units.
    return group_display_ == 2 ? std::max(full_room(pad) - 18.0f, 1.0f) : full_room(pad);
}

// Rounds up so that a part-filled last row counts: 10 pads in 4 columns give 13 / 4 = 3 rows.
std::size_t MachineWidget::total_rows() const { return (pads_.size() + columns_ - 1) / columns_; }
std::size_t MachineWidget::max_scroll() const { return total_rows() > rows_ ? total_rows() - rows_ : 0; }
// The view outlives the widget, so its scroll may come from a taller kit. It is limited on each
// read, without changing the view.
std::size_t MachineWidget::scroll_of(const MachineView& view) const { return std::min(view.scroll, max_scroll()); }
// The floor of 1 keeps the cell size above zero, since cell_at divides by it.
float MachineWidget::cell_width() const { return std::max(width_, 1.0f) / static_cast<float>(columns_); }
float MachineWidget::cell_height() const { return std::max(height_, 1.0f) / static_cast<float>(rows_); }
float MachineWidget::button_side() const { return std::min({cell_width(), cell_height(), 40.0f}); }

std::optional<std::size_t> MachineWidget::cell_at(graphics::Point point, graphics::Point origin,
                                                  const MachineView& view) const {
    const float lx = point.x - origin.x, ly = point.y - origin.y;
    // Must come before the casts: converting a negative float to an unsigned type is undefined
    // from -1 down, and -0.5 would land in cell 0.
    if (lx < 0.0f || ly < 0.0f) return std::nullopt;
    const auto column = static_cast<std::size_t>(lx / cell_width());
    const auto row = static_cast<std::size_t>(ly / cell_height());
    if (column >= columns_ || row >= rows_) return std::nullopt;
    return (scroll_of(view) + row) * columns_ + column;
}

std::optional<PressTarget> MachineWidget::press_target(graphics::Point point, graphics::Point origin,
                                                       const MachineView& view) const {
    const std::size_t s = scroll_of(view);
    // The chevrons are tested before the pads, so where they lie over a play button the press
    // scrolls.
    if (total_rows() > rows_) {
        const float left = origin.x + width_ - 18.0f;
        if (s > 0 && inside(point, left, origin.y + height_ / 2.0f - 18.0f, kChevron, kChevron))
            return PressTarget{PressTarget::Earlier{}};
        if (view.scroll < max_scroll() && inside(point, left, origin.y + height_ / 2.0f + 2.0f, kChevron, kChevron))
            return PressTarget{PressTarget::Later{}};
    }
    const std::optional<std::size_t> pad = cell_at(point, origin, view);
    // A free cell past the last pad has nothing to strike.
    if (!pad || *pad >= pads_.size()) return std::nullopt;
    // The pad's place among the visible cells: with 4 columns and scroll 1, pad 9 is local 5,
    // which is column 1 of visible row 1.
    const std::size_t local = *pad - s * columns_;
    const float cw = cell_width(), ch = cell_height(), b = button_side();
    const float bx = origin.x + static_cast<float>(local % columns_) * cw + (cw - b) / 2.0f;
    const float by = origin.y + static_cast<float>(local / columns_) * ch + (ch - b) / 2.0f;
    // The rest of the cell does not answer a press; the square here is the one draw gives the play
    // button, corners included.
    if (!inside(point, bx, by, b, b)) return std::nullopt;
    return PressTarget{PressTarget::Pad{*pad}};
}

void MachineWidget::scroll_by(MachineView& view, std::int64_t rows) const {
    // Counts from the limited scroll, so a stale value does not swallow steps: stored 9 with a
    // maximum of 3, one row back gives 2.
    const auto from = static_cast<std::int64_t>(scroll_of(view));
    view.scroll =
        static_cast<std::size_t>(std::clamp<std::int64_t>(from + rows, 0, static_cast<std::int64_t>(max_scroll())));
}

void draw_reveal_button(surface::ScaledGraphics& g, float left, float top, float width, float height,
                        const icons::IconArt& icon, float icon_size, std::uint8_t state, const theme::Theme& theme) {
    if (state == 0) return;
    const theme::Colors& c = theme.current;
    const float r = std::min(width, height) / 2.0f, cx = left + width / 2.0f, cy = top + height / 2.0f;
    graphics::Color ink = c.muted;
    if (state == 2) {
        g.draw_circle(cx, cy, r, c.foreground.times_alpha(0.1f));
        ink = c.foreground;
    } else if (state == 3) {
        g.draw_circle(cx, cy, r, c.foreground);
        ink = c.background;
    }
    // The icon may not be larger than the disc's diameter, which matters in small cells.
    const float size = std::min(icon_size, 2.0f * r);
    g.draw_icon(icon, cx - size / 2.0f, cy - size / 2.0f, size, size, ink);
}

void MachineWidget::draw(const MachineDrawCtx& ctx) {
    const theme::Colors& c = ctx.theme.current;
    surface::ScaledGraphics& g = ctx.g;
    const float x0 = ctx.origin.x, y0 = ctx.origin.y, scale = g.scale();
    if (ctx.drop) sampler::draw_drop_frame(g, x0, y0, width_, height_, c.bright_cyan);
    if (pads_.empty()) {
        const auto& t = prompt_.get_medium(ctx.fonts, "Drop samples", 12.0f, scale);
        g.draw_scaled_text(x0 + (width_ - t.width()) / 2.0f, y0 + (height_ - t.height()) / 2.0f, c.surface_mid, t);
        return;
    }
    const float cw = cell_width(), ch = cell_height(), b = button_side();
    const graphics::Color grid = c.surface_mid.times_alpha(0.5f);
    // Lines run between cells and not along the outer border, hence the start at 1.
    for (std::uint16_t k = 1; k < columns_; ++k) g.draw_line(x0 + k * cw, y0, x0 + k * cw, y0 + rows_ * ch, 1.0f, grid);
    for (std::uint16_t k = 1; k < rows_; ++k) g.draw_line(x0, y0 + k * ch, x0 + columns_ * cw, y0 + k * ch, 1.0f, grid);

    const bool any_solo = std::any_of(pads_.begin(), pads_.end(), [](const PadDisplayInfo& p) { return p.soloed; });
    const std::optional<std::size_t> hovered = ctx.pointer ? cell_at(*ctx.pointer, ctx.origin, ctx.view) : std::nullopt;
    const std::size_t s = scroll_of(ctx.view);
    const std::span<const std::optional<float>> positions = ctx.view.positions();
    static const icons::IconArt& play = art_named("play");
    for (std::uint16_t r = 0; r < rows_; ++r)
        for (std::uint16_t col = 0; col < columns_; ++col) {
            const std::size_t p = (s + r) * columns_ + col;
            if (p >= pads_.size()) continue;
            const PadDisplayInfo& pad = pads_[p];
            const float cx = x0 + col * cw, cy = y0 + r * ch;
            // Once any pad is soloed, solo alone decides: a pad both soloed and muted is drawn as
            // sounding, and an unmuted one without solo is dimmed.
            const bool silenced = any_solo ? !pad.soloed : pad.muted;
            if (pad.sample) {
                // The positions may hold fewer lanes than there are pads, for example before a
                // first report; such pads draw without a playhead.
                const std::optional<float> at = p < positions.size() ? positions[p] : std::nullopt;
                const graphics::Color glow = silenced ? c.muted.times_alpha(0.3f) : c.muted;
                waveforms_[p].draw(g, cx, cy, cw, ch, *pad.sample,
                                   at ? std::span<const float>(&*at, 1) : std::span<const float>(), glow, ctx.theme);
            } else {
                const auto t = ctx.fonts.layout_scaled_text_uncached(fonts::kDisplayFamily, 300, "Empty", 10.0f, scale);
                g.draw_scaled_text(cx + (cw - t.width()) / 2.0f, cy + (ch - t.height()) / 2.0f, c.surface_mid, t);
            }
            const float li = col == 0 ? 32.0f : 6.0f, full = full_room(p);
            // The cache goes with the pad, so scrolling does not make one cache alternate between
            // names.
            const auto& t = labels_[p].get_medium(ctx.fonts, names_[p], 10.0f, scale);
            g.draw_scaled_text(cx + li, cy + ch - t.height() - 6.0f,
                               pad.sample && !silenced ? c.foreground : c.surface_mid, t);
            // The number is stored from 0 and shown from 1. It is aligned to the right end of the
            // full room, in the 18 units label_room kept free.
            if (group_display_ == 2 && pad.choke) {
                const auto n = ctx.fonts.layout_scaled_text_uncached(fonts::kDisplayFamily, 300,
                                                                     std::to_string(*pad.choke + 1), 10.0f, scale);
                g.draw_scaled_text(cx + li + full - n.width(), cy + ch - n.height() - 6.0f, c.surface_high, n);
            }
            const float bx = cx + (cw - b) / 2.0f, by = cy + (ch - b) / 2.0f;
            std::uint8_t state = 0;
            // A held pad keeps its full disc even when the pointer has left it. An empty optional
            // equals no index, so without a press or a hover the state stays 0.
            if (ctx.held_pad == p)
                state = 3;
            else if (hovered == p)
                state = ctx.pointer && inside(*ctx.pointer, bx, by, b, b) ? 2 : 1;
            draw_reveal_button(g, bx, by, b, b, play, 18.0f, state, ctx.theme);
        }

    // Drawn after the pads so that the chevrons lie on top of them, as press_target ranks them.
    // They show only while the pointer is over the panel.
    if (ctx.pointer && inside(*ctx.pointer, x0, y0, width_, height_) && total_rows() > rows_) {
        static const icons::IconArt& up = art_named("chevron-up");
        static const icons::IconArt& down = art_named("chevron-down");
        const float left = x0 + width_ - 18.0f;
        const auto chevron = [&](const icons::IconArt& art, float top) {
            const std::uint8_t state = inside(*ctx.pointer, left, top, kChevron, kChevron) ? 2 : 1;
            draw_reveal_button(g, left, top, kChevron, kChevron, art, 12.0f, state, ctx.theme);
        };
        if (s > 0) chevron(up, y0 + height_ / 2.0f - 18.0f);
        if (s < max_scroll()) chevron(down, y0 + height_ / 2.0f + 2.0f);
    }
    // The mark is skipped when its pad is scrolled out of view. With 4 columns, 2 rows and scroll
    // 1, pads 4 to 11 are visible. The lower test also keeps the unsigned subtraction below from
    // wrapping.
    if (ctx.drop && ctx.drop->pad && *ctx.drop->pad >= s * columns_ && *ctx.drop->pad < (s + rows_) * columns_) {
        const std::size_t local = *ctx.drop->pad - s * columns_;
        const float cx = x0 + static_cast<float>(local % columns_) * cw;
        const float cy = y0 + static_cast<float>(local / columns_) * ch;
        g.draw_rounded_rectangle_outline(cx, cy, cx + cw, cy + ch, std::min(2.0f, std::min(cw, ch) / 2.0f), 2.0f,
                                         c.bright_cyan);
    }
}

}  // namespace vantel::widgets::machine
