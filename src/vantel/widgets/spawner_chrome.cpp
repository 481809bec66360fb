/*
 * Measures and paints the small parts of a panel: chips, tags, rows, headers, fields and
 * dropdowns. Fixed sizes are logical units multiplied by the scale s, while positions and most
 * widths passed in are already pixels. Colours come from the tone functions and are faded by the
 * opacity as they are drawn. Many drawing functions return the rectangle they covered, which lets
 * a caller place or hit-test by it. Labels keeps laid-out text between draws, for one scale at a
 * time.
 */
#include "vantel/widgets/spawner_chrome.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include "vantel/fonts/embolden.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/fit.hpp"
#include "vantel/widgets/text_field.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::spawner_chrome {

namespace {

using fonts::kDisplayFamily;

constexpr Color kNone{0.0f, 0.0f, 0.0f, 0.0f};

// A name absent from the catalogue stops the program, so the names written below must exist there.
vantel_icons::Icon named(std::string_view name) {
    const auto icon = vantel_icons::Icon::from_name(name);
    if (!icon) vantel_core::fatal(fmt::format("the icon catalogue holds \"{}\"", name));
    return *icon;
}

// Icons are 16 logical units square, their art's secondary shapes at 20 % of the ink.
void icon_at(Graphics& g, vantel_icons::Icon icon, float x, float y, Color ink, float s) {
    g.draw_raw_icon(icons::IconExt::art(icon), x, y, 16.0f * s, 16.0f * s, ink);
}

void fill(Graphics& g, Rect r, float radius, Color c) {
    if (c.a <= 0.0f) return;
    g.draw_raw_rounded_rect(r.x, r.y, r.right(), r.bottom(), graphics::Corners::all(radius), c);
}

// Block measures are logical, so they need the scale before they can be set against pixel widths.
float px(const fonts::ScaledTextBlock& b, float s) { return b.width() * s; }

// A label on a baseline `below` the top of a box.
void text_on(Graphics& g, const fonts::ScaledTextBlock& b, float x, float top, float below, Color c, float s) {
    // Placing by the baseline rather than the block's top keeps labels of different faces level:
    // at scale 2, a below of 13.9 puts the baseline 27.8 pixels down.
    g.draw_raw_text(x, top + below * s - b.baseline() * s, c, b);
}

fonts::ScaledTextBlock field_face(fonts::Fonts& fonts, std::string_view text, float s) {
    return fonts.layout_scaled_text_uncached(kDisplayFamily, 500, text, 12.0f, s);
}

}  // namespace

// Each call lays the text out anew; text drawn repeatedly is better taken from Labels. A face
// without a case here is set like Label.
fonts::ScaledTextBlock lay_out(Face face, fonts::Fonts& fonts, std::string_view text, float s) {
    switch (face) {
        case Face::Label: return fonts.layout_scaled_text_uncached(kDisplayFamily, 400, text, 12.0f, s);
        case Face::Value: return fonts.layout_with_tracking_uncached("Iosevka", 400, text, 12.0f, s, 0.1f);
        case Face::Small: return fonts.layout_scaled_text_uncached(kDisplayFamily, 400, text, 10.0f, s);
        case Face::SmallStrong: return fonts.layout_scaled_text_uncached(kDisplayFamily, 500, text, 10.0f, s);
    }
    return fonts.layout_scaled_text_uncached(kDisplayFamily, 400, text, 12.0f, s);
}

// Blocks already handed out stay valid, because their holders share ownership. The scale is kept.
void Labels::clear() {
    for (auto& m : faces_) m.clear();
    wrapped_.clear();
    fitted_.clear();
    blocks_ = 0;
}

void Labels::at_scale(float s) {
    if (has_scale_ && s == scale_) return;  // a NaN on either side never compares equal
    clear();
    scale_ = s;
    has_scale_ = true;
}

// When the limit would be passed, everything goes at once, not the oldest entries. A single
// addition larger than the limit is still let in afterwards.
void Labels::room_for(std::size_t n) {
    if (blocks_ + n > kMaxBlocks) clear();
}

Block Labels::set_in(Face face, fonts::Fonts& fonts, std::string_view text, float s) {
    // The scale must be settled before the lookup, or a block laid out for another scale could be
    // returned.
    at_scale(s);
    auto& map = faces_[static_cast<std::size_t>(face)];
    if (const auto it = map.find(std::string(text)); it != map.end()) return it->second;
    // Making room may empty the maps, so it comes before the insertion and the count; the other
    // way round, the new block could be dropped at once.
    room_for(1);
    Block b = std::make_shared<const fonts::ScaledTextBlock>(lay_out(face, fonts, text, s));
    faces_[static_cast<std::size_t>(face)].emplace(std::string(text), b);
    ++blocks_;
    return b;
}

Block Labels::fitted(Face face, fonts::Fonts& fonts, std::string_view text, float width, float s) {
    at_scale(s);
    // Cutting the width to whole logical units lets nearby widths share an entry: 181 pixels at
    // scale 2 become 90 units, and the text is fitted to 180 pixels. A width that is not finite
    // becomes 0.
    const float logical = std::trunc(width / s);
    const std::int64_t units = std::isfinite(logical) ? static_cast<std::int64_t>(logical) : 0;
    auto key = std::make_tuple(face, std::string(text), units);
    if (const auto it = fitted_.find(key); it != fitted_.end()) return it->second;
    // Measuring lays out every candidate text afresh, a cost paid when the key is not yet stored.
    const std::string shown = fit_measured(text, static_cast<float>(units) * s,
                                           [&](std::string_view t) { return px(lay_out(face, fonts, t, s), s); });
    room_for(1);
    Block b = std::make_shared<const fonts::ScaledTextBlock>(lay_out(face, fonts, shown, s));
    fitted_.insert_or_assign(std::move(key), b);
    ++blocks_;
    return b;
}

// A lookup at another scale returns null and leaves the cache alone; the caller then wraps the
// text and stores it with set_wrapped. The width has to match exactly here, with no rounding to
// units.
Labels::Wrapped Labels::wrapped_at(const std::string& text, float width, float s) const {
    if (!has_scale_ || s != scale_) return nullptr;
    const auto it = wrapped_.find({text, width});
    return it == wrapped_.end() ? nullptr : it->second;
}

void Labels::set_wrapped(std::string text, float width, float s, Wrapped lines) {
    at_scale(s);
    const std::size_t n = lines ? lines->size() : 0;
    auto key = std::make_pair(std::move(text), width);
    if (const auto it = wrapped_.find(key); it != wrapped_.end()) {
        // The replaced lines leave the count before room is made, so they cannot force a clear by
        // being counted twice: with 10 blocks held, replacing 3 lines by 5 leaves 12.
        blocks_ -= it->second ? it->second->size() : 0;
        wrapped_.erase(it);
    }
    room_for(n);
    wrapped_.emplace(std::move(key), std::move(lines));
    blocks_ += n;
}

fonts::ScaledTextBlock label(fonts::Fonts& fonts, std::string_view text, float s) {
    return lay_out(Face::Label, fonts, text, s);
}

fonts::ScaledTextBlock value(fonts::Fonts& fonts, std::string_view text, float s) {
    return lay_out(Face::Value, fonts, text, s);
}

// The padding is 8 units a side and has to match the width draw_chip_of gives its chip.
float chip_width(fonts::Fonts& fonts, std::string_view text, float s) {
    return px(label(fonts, text, s), s) + 16.0f * s;
}

float chip_field_width(fonts::Fonts& fonts, const text_field::TextField& field, std::optional<std::string_view> prefix,
                       float minimum, float s) {
    const float p = prefix ? px(field_face(fonts, *prefix, s), s) : 0.0f;
    // The minimum is logical: at scale 2, 30 pixels of text with padding make 62, and a minimum of
    // 40 units raises that to 80.
    return std::max(p + px(field_face(fonts, field.text(), s), s) + 16.0f * s, minimum * s);
}

// This is the width of the text alone, and 0 for no labels. draw_dropdown keeps 32 units of its
// own width free of text, which a caller has to add.
float dropdown_width(fonts::Fonts& fonts, std::span<const std::string> labels, float s) {
    float widest = 0.0f;
    for (const std::string& l : labels) widest = std::max(widest, px(label(fonts, l, s), s));
    return widest;
}

void Scroller::advance(float dt) {
    utils::butter_spring::in_steps(dt, [&](float h) { spring.update(h); });
}

// Both the target and the current value are held to the extent, and a negative extent counts as 0.
// If a list shrinks from 300 to 100 while scrolled to 250, the value jumps to 100 and loses its
// velocity, so the spring does not carry it past the end again.
float Scroller::clamped(float extent) {
    const float hi = std::max(extent, 0.0f);
    spring.target = std::clamp(spring.target, 0.0f, hi);
    if (spring.value < 0.0f || spring.value > hi) {
        spring.value = std::clamp(spring.value, 0.0f, hi);
        spring.velocity = 0.0f;
    }
    return spring.value;
}

// Dimming halves the fill of Lifted and Muted and leaves the other tones and the inks as they are.
Tone chip_tone(const theme::Theme& theme, ChipTone tone, bool dim) {
    const theme::Colors& c = theme.current;
    switch (tone) {
        case ChipTone::Solid: return {c.foreground, c.background, {}};
        case ChipTone::Faint: return {c.foreground.times_alpha(0.3f), c.muted, {}};
        case ChipTone::Lifted: return {c.surface_high.times_alpha(dim ? 0.5f : 1.0f), c.muted, {}};
        case ChipTone::Muted: return {c.surface_mid.times_alpha(dim ? 0.5f : 1.0f), c.muted, {}};
    }
    return {};
}

Tone tag_tone(const theme::Theme& theme, ChipTone tone) {
    const theme::Colors& c = theme.current;
    // Tags write in foreground at 60 % where chips use the muted colour; Solid is the same in
    // both.
    const Color ink = c.foreground.times_alpha(0.6f);
    switch (tone) {
        case ChipTone::Solid: return {c.foreground, c.background, {}};
        case ChipTone::Faint: return {c.foreground.times_alpha(0.3f), ink, {}};
        case ChipTone::Lifted: return {c.surface_high, ink, {}};
        case ChipTone::Muted: return {c.surface_mid, ink, {}};
    }
    return {};
}

Tone disc_tone(const theme::Theme& theme, DiscTone tone) {
    const theme::Colors& c = theme.current;
    switch (tone) {
        case DiscTone::Solid: return {c.foreground, c.background, {}};
        case DiscTone::Lifted: return {c.surface_high, c.muted, {}};
        case DiscTone::Muted: return {c.surface_mid, c.muted, {}};
        case DiscTone::Bare: return {kNone, c.muted, {}};
    }
    return {};
}

// The third colour is for the trailing text. A Solid row swaps foreground and background, so its
// trailing text takes the background colour as well.
Tone row_tone(const theme::Theme& theme, RowState state) {
    const theme::Colors& c = theme.current;
    switch (state) {
        case RowState::Solid: return {c.foreground, c.background, c.background};
        case RowState::Lifted: return {c.surface_high, c.foreground, c.muted};
        case RowState::Faint: return {c.foreground.times_alpha(0.3f), c.foreground, c.muted};
        case RowState::Bare: return {kNone, c.foreground, c.muted};
    }
    return {};
}

Color dropdown_fill(const theme::Theme& theme, std::uint8_t tone) {
    // surface_mid is the 20th colour of the list; past the last, the last.
    constexpr std::size_t kSurfaceMid = 19;
    return theme.current.at(std::min<std::size_t>(kSurfaceMid + tone, theme::Colors::kCount - 1));
}

field::Layout draw_field_well(Graphics& g, float opacity, const Theme& theme, fonts::Fonts& fonts,
                              const text_field::TextField& field, std::string_view placeholder, Rect rect,
                              bool dim_fill, bool inactive, float s) {
    const theme::Colors& c = theme.current;
    field::FieldStyle style;
    // An inactive field loses its border, and its selection and caret are made fully transparent
    // further down.
    style.border = !inactive;
    style.border_colour = c.foreground.times_alpha(0.3f * opacity);
    style.background = field::Background::Box;
    style.background_colour = c.surface_mid.times_alpha((dim_fill ? 0.5f : 1.0f) * opacity);
    style.size = 12.0f;
    style.scale = s;
    style.selection_colour = c.foreground.times_alpha(inactive ? 0.0f : 0.3f * opacity);
    style.caret_colour = c.foreground.times_alpha(inactive ? 0.0f : opacity);
    style.radius = 4.0f * s;
    style.padding_x = 8.0f * s;
    style.font = field::FieldFont::Display;
    std::string shown = field.text();
    if (shown.empty()) {
        style.text_colour = c.muted.times_alpha(0.7f * opacity);
        // The placeholder is shortened to the space between the 8 unit paddings. Typed text is
        // handed on whole.
        shown = fit_measured(placeholder, rect.w - 16.0f * s, [&](std::string_view t) {
            return px(fonts.layout_scaled_text_uncached(kDisplayFamily, 400, t, 12.0f, s), s);
        });
    } else {
        style.text_colour = c.foreground.times_alpha(opacity);
    }
    return field::draw(g, fonts, field, shown, rect, style);
}

FieldDrawn draw_field(Graphics& g, float opacity, const Theme& theme, fonts::Fonts& fonts,
                      const text_field::TextField& field, std::string_view placeholder, std::string_view hint,
                      Rect rect, bool dim_fill, bool inactive, bool clear_hot, float s) {
    FieldDrawn out{draw_field_well(g, opacity, theme, fonts, field, placeholder, rect, dim_fill, inactive, s)};
    // With no text there is no clear button, and out.clear stays unset, so a caller must test it
    // before use.
    if (field.text().empty()) return out;
    const theme::Colors& c = theme.current;
    // The button ends 6 units short of the right edge and is 16 wide; the hint ends 28 units in,
    // another 6 to its left.
    const Rect clear{rect.right() - 22.0f * s, rect.y + rect.h / 2.0f - 8.0f * s, 16.0f * s, 16.0f * s};
    icon_at(g, named("backspace"), clear.x, clear.y, (clear_hot ? c.foreground : c.muted).times_alpha(opacity), s);
    if (!hint.empty()) {
        const auto b = fonts.layout_scaled_text_uncached(kDisplayFamily, 400, hint, 12.0f, s);
        g.draw_raw_text(rect.right() - 28.0f * s - px(b, s), rect.y + (rect.h - b.height() * s) / 2.0f,
                        c.muted.times_alpha(0.7f * opacity), b);
    }
    out.clear = clear;
    return out;
}

Rect draw_chip_of(Graphics& g, float opacity, const Theme& theme, const fonts::ScaledTextBlock& block, float x, float y,
                  float height, ChipTone tone, bool dim, float s) {
    const Tone t = chip_tone(theme, tone, dim);
    const Rect r{x, y, px(block, s) + 16.0f * s, height * s};
    fill(g, r, 4.0f * s, t.fill.times_alpha(opacity));
    // The block is centred by its own height here, whereas the tags below sit on a fixed baseline.
    g.draw_raw_text(x + (r.w - px(block, s)) / 2.0f, y + (r.h - block.height() * s) / 2.0f, t.ink.times_alpha(opacity),
                    block);
    return r;
}

Rect draw_chip(Graphics& g, float opacity, const Theme& theme, fonts::Fonts& fonts, std::string_view text, float x,
               float y, float height, ChipTone tone, bool dim, float s) {
    return draw_chip_of(g, opacity, theme, label(fonts, text, s), x, y, height, tone, dim, s);
}

Rect draw_tag_chip(Graphics& g, float opacity, const Theme& theme, const fonts::ScaledTextBlock& block, float x,
                   float y, ChipTone tone, float s) {
    const Tone t = tag_tone(theme, tone);
    const Rect r{x, y, px(block, s) + 16.0f * s, 20.0f * s};
    fill(g, r, 4.0f * s, t.fill.times_alpha(opacity));
    text_on(g, block, x + 8.0f * s, y, 13.9f, t.ink.times_alpha(opacity), s);
    return r;
}

Rect draw_matched_tag(Graphics& g, float opacity, const Theme& theme, const fonts::ScaledTextBlock& block, Rect tile,
                      float s) {
    const theme::Colors& c = theme.current;
    // The 24 units up from the tile's bottom are the tag's height of 20 and a margin of 4.
    const Rect r{tile.x + 4.0f * s, tile.bottom() - 24.0f * s, px(block, s) + 16.0f * s, 20.0f * s};
    fill(g, r, 4.0f * s, c.surface_mid.times_alpha(opacity));
    text_on(g, block, r.x + 8.0f * s, r.y, 13.9f, c.foreground.times_alpha(0.6f * opacity), s);
    return r;
}

std::pair<Rect, Rect> draw_removable_chip(Graphics& g, float opacity, const Theme& theme,
                                          const fonts::ScaledTextBlock& block, float x, float y, bool hovered,
                                          float s) {
    const theme::Colors& c = theme.current;
    // The 28 units are 8 before the text, a gap of 2, the mark's 16 and 2 after it. The mark lies
    // inside the chip, so a point on it hits both returned rectangles; test the mark first.
    const Rect chip{x, y, px(block, s) + 28.0f * s, 20.0f * s};
    fill(g, chip, 4.0f * s, c.surface_mid.times_alpha(opacity));
    text_on(g, block, x + 8.0f * s, y, 13.9f, c.foreground.times_alpha(0.6f * opacity), s);
    const Rect mark{chip.right() - 18.0f * s, y + 2.0f * s, 16.0f * s, 16.0f * s};
    icon_at(g, named("x"), mark.x, mark.y, c.foreground.times_alpha((hovered ? 1.0f : 0.6f) * opacity), s);
    return {chip, mark};
}

// x is the left end for alignment 0, the centre for 1 and the right end for other values. The
// opacity is applied here, so a colour passed in already faded would fade twice.
Rect draw_on_baseline(Graphics& g, float opacity, const fonts::ScaledTextBlock& block, float x, float baseline,
                      std::uint8_t alignment, Color colour, float s) {
    const float w = px(block, s);
    const float left = alignment == 0 ? x : alignment == 1 ? x - w / 2.0f : x - w;
    const float top = baseline - s * block.baseline();
    g.draw_raw_text(left, top, colour.times_alpha(opacity), block);
    return {left, top, w, block.height() * s};
}

Rect draw_list_row(Graphics& g, float opacity, const Theme& theme, Rect row, std::optional<vantel_icons::Icon> icon,
                   const fonts::ScaledTextBlock& label_block, const fonts::ScaledTextBlock* trailing, float inset,
                   RowState state, float s) {
    const Tone t = row_tone(theme, state);
    if (t.fill.a > 0.0f) g.draw_raw_rect(row.x, row.y, row.right(), row.bottom(), t.fill.times_alpha(opacity));
    // A baseline 3.9 units under the middle lands at 15.9 in a row 24 high, level with the section
    // headers.
    const float mid = row.y + row.h / 2.0f, baseline = mid + 3.9f * s;
    float x = row.x + inset * s;
    if (icon) {
        // The icon covers 2 units before the inset to 14 after it, and the label starts at 23,
        // which leaves 9 between them.
        icon_at(g, *icon, x - 2.0f * s, mid - 8.0f * s, t.ink.times_alpha(opacity), s);
        x += 23.0f * s;
    }
    // Neither text is shortened to the row, so a caller with long text has to fit it beforehand or
    // the two can overlap.
    draw_on_baseline(g, opacity, label_block, x, baseline, 0, t.ink, s);
    if (trailing) draw_on_baseline(g, opacity, *trailing, row.right() - inset * s, baseline, 2, t.trailing, s);
    return row;
}

// The ink comes back without the opacity, which the caller applies, as draw_icon_slot does. The
// disc is 12 units in radius whatever the rectangle's size.
Color draw_slot_disc(Graphics& g, float opacity, const Theme& theme, Rect rect, DiscTone tone, float s) {
    const Tone t = disc_tone(theme, tone);
    if (t.fill.a > 0.0f)
        g.draw_raw_circle(rect.x + rect.w / 2.0f, rect.y + rect.h / 2.0f, 12.0f * s, t.fill.times_alpha(opacity));
    return t.ink;
}

Rect draw_icon_slot(Graphics& g, float opacity, const Theme& theme, vantel_icons::Icon icon, float x, float y,
                    DiscTone tone, float s) {
    const Rect r{x, y, 24.0f * s, 24.0f * s};
    const Color ink = draw_slot_disc(g, opacity, theme, r, tone, s);
    icon_at(g, icon, x + 4.0f * s, y + 4.0f * s, ink.times_alpha(opacity), s);
    return r;
}

Rect draw_section_header(Graphics& g, float opacity, const Theme& theme, std::optional<vantel_icons::Icon> icon,
                         const fonts::ScaledTextBlock* title, float x, float width, float y, float inset,
                         std::uint8_t chevron, std::uint8_t emphasis, float s) {
    const theme::Colors& c = theme.current;
    // Emphasis 0 mutes everything, 2 mutes the chevron alone, and other values leave it all in the
    // foreground colour.
    const Color ink = (emphasis == 0 ? c.muted : c.foreground).times_alpha(opacity);
    if (icon) icon_at(g, *icon, x + (inset - 2.0f) * s, y + 4.0f * s, ink, s);
    // The title starts at the same place with or without an icon, so headers of both kinds line
    // up.
    if (title) text_on(g, *title, x + (inset + 23.0f) * s, y, 15.9f, ink, s);
    // 0 points down and 1 points right; a larger value draws no chevron.
    if (chevron <= 1)
        icon_at(g, named(chevron == 0 ? "chevron-down" : "chevron-right"), x + width - 30.0f * s, y + 4.0f * s,
                emphasis == 2 ? c.muted.times_alpha(opacity) : ink, s);
    return {x, y, width, 24.0f * s};
}

Rect draw_dropdown(Graphics& g, float opacity, const Theme& theme, fonts::Fonts& fonts, std::string_view text,
                   Face face, float x, float y, float width, std::uint8_t tone, bool dim, float s) {
    const theme::Colors& c = theme.current;
    const Rect r{x, y, width, 24.0f * s};
    fill(g, r, 4.0f * s, dropdown_fill(theme, tone).times_alpha((dim ? 0.5f : 1.0f) * opacity));
    const std::string shown =
        fit_measured(text, width - 32.0f * s, [&](std::string_view t) { return px(lay_out(face, fonts, t, s), s); });
    text_on(g, lay_out(face, fonts, shown, s), x + 8.0f * s, y, 15.9f, c.foreground.times_alpha(opacity), s);
    icon_at(g, named("chevron-down"), x + width - 20.0f * s, y + 4.0f * s, c.muted.times_alpha(opacity), s);
    return r;
}

Rect draw_tile_label(Graphics& g, float opacity, const Theme& theme, Labels& labels, fonts::Fonts& fonts,
                     std::string_view text, float x, float y, float width, float s) {
    const Block b = labels.fitted(Face::Small, fonts, text, width, s);
    // y is below the text: the baseline stands 5 units above it. The width is in pixels, as
    // Labels::fitted divides it by the scale.
    return draw_on_baseline(g, opacity, *b, x, y - 5.0f * s, 0, theme.current.muted, s);
}

}  // namespace vantel::widgets::spawner_chrome
