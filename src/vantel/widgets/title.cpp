/*
 * Draws a title centred on a point, tests hits against a box around it, and supplies the place,
 * look and result of an in-place edit. The binding decides whether the title can be edited:
 * without one, begin_edit, field_rect and commit_text all return none. Drawing fills the text
 * cache, from which field_rect later takes its width, whereas measuring and hit testing lay the
 * text out anew.
 */
#include "vantel/widgets/title.hpp"

#include <algorithm>

#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::widgets::title {

namespace {

constexpr float kSize = 12.0f;
constexpr float kNarrowest = 56.0f;
constexpr float kHalfHeight = 7.0f;

// Six units of room on each side, but never below 56: a text 30 wide gets 56, one 100 wide gets
// 112.
float box_width(float text_width, bool empty) { return empty ? kNarrowest : std::max(text_width + 12.0f, kNarrowest); }

}  // namespace

// A fixed title drops its fallback, so with an empty text it displays nothing.
Title::Title(std::string text, std::optional<LayoutParamId> binding, std::string fallback)
    : binding_(binding), text_(std::move(text)), fallback_(binding ? std::move(fallback) : std::string()) {}

void Title::draw(surface::ScaledGraphics& g, float x, float y, fonts::Fonts& fonts, const theme::Theme& theme) {
    const std::string& shown = displayed();
    if (shown.empty()) return;
    const fonts::ScaledTextBlock& b = cache_.get_medium(fonts, shown, kSize, g.scale());
    g.draw_scaled_text(x - b.width() / 2.0f, y - b.height() / 2.0f, theme.current.muted, b);
}

float Title::measure_text_width(fonts::Fonts& fonts, float scale) const {
    const std::string& shown = displayed();
    if (shown.empty()) return 0.0f;
    return fonts.layout_medium_uncached(shown, kSize, scale).width();
}

// Left and top edges count as inside, right and bottom do not. An empty title still has a box 56
// wide to hit.
bool Title::is_point_inside(float px, float py, float x, float y, fonts::Fonts& fonts, float scale) const {
    const float b = box_width(measure_text_width(fonts, scale), displayed().empty());
    return px >= x - b / 2.0f && px < x + b / 2.0f && py >= y - kHalfHeight && py < y + kHalfHeight;
}

std::array<float, 2> Title::rendered_text_span(float x, fonts::Fonts& fonts, float scale) const {
    const float w = measure_text_width(fonts, scale);
    return {x - w / 2.0f, x + w / 2.0f};
}

std::optional<std::string> Title::begin_edit() const {
    if (!binding_) return std::nullopt;
    return text_;
}

std::optional<graphics::Rect> Title::field_rect(float x, float y, const text_edit::PanelView*) const {
    if (!binding_) return std::nullopt;
    // The cached block's logical width holds at any zoom; before the first draw there is none.
    const auto& block = cache_.block();
    // No fonts are at hand here to measure with, hence the cached block; a text 100 wide gives a
    // field from x - 56 to x + 56.
    const float b = block ? box_width(block->width(), false) : kNarrowest;
    return graphics::Rect{x - b / 2.0f, y - kHalfHeight, b, 2.0f * kHalfHeight};
}

field::FieldStyle Title::field_style(const text_edit::PanelView*, const theme::Theme& theme, float scale) const {
    const auto& c = theme.current;
    field::FieldStyle s;
    s.border = true;
    s.border_colour = c.foreground.times_alpha(0.3f);
    s.background = field::Background::Box;
    s.background_colour = c.surface_mid;
    // The same size as the drawn title, so the text keeps its size when the edit opens.
    s.size = kSize;
    s.scale = scale;
    s.text_colour = c.foreground;
    s.selection_colour = c.foreground.times_alpha(0.25f);
    s.caret_colour = c.foreground;
    s.radius = 3.0f;
    s.padding_x = 4.0f;
    s.padding_y = 0.0f;
    s.centred = true;
    s.scaled = true;
    s.font = field::FieldFont::Display;
    return s;
}

// Leaves text_ as it is: the new text travels only in the request. Blank input is sent as an empty
// string, not refused.
std::optional<menu::WidgetRequest> Title::commit_text(const text_edit::PanelView*, std::string_view text) {
    if (!binding_) return std::nullopt;
    return menu::WidgetRequest{
        menu::request::SetLayout{*binding_, vantel_core::param::ParamValue::Str{std::string(trimmed(text))}}};
}

// Nothing to undo, since an edit works on the copy from begin_edit.
void Title::cancel_text(const text_edit::PanelView*) {}

// The result is a view into the caller's characters and must not outlive them. For two spaces,
// Lead and one space, first is 2 and the last match 5, giving length 4.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace vantel::widgets::title
