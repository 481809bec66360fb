#pragma once
// A module panel's name, centred on its place on the panel. An editable title is bound to a text
// layout parameter of its module and shows a fallback while that text is empty; the window
// handler edits it through the text-entry interface.
#include <array>
#include <optional>
#include <string>

#include "vantel/fonts/fonts.hpp"
#include "vantel/widgets/text_edit.hpp"

namespace vantel::surface {
class ScaledGraphics;
}

namespace vantel::widgets::title {

using vantel_core::param::LayoutParamId;

class Title final : public text_edit::TextEntry {
public:
    Title() = default;
    // An editable title: bound to `binding`, showing `fallback` while the text is empty.
    Title(std::string text, std::optional<LayoutParamId> binding, std::string fallback = {});

    const std::string& text() const { return text_; }
    const std::string& fallback() const { return fallback_; }
    std::optional<LayoutParamId> binding() const { return binding_; }
    // The text, or the fallback while it is empty.
    const std::string& displayed() const { return text_.empty() ? fallback_ : text_; }

    // Centred on the logical point (x, y), in the theme's muted colour.
    void draw(surface::ScaledGraphics& g, float x, float y, fonts::Fonts& fonts, const theme::Theme& theme);
    bool is_point_inside(float px, float py, float x, float y, fonts::Fonts& fonts, float scale) const;
    // Logical width of the displayed text; 0 when there is nothing to display.
    float measure_text_width(fonts::Fonts& fonts, float scale) const;
    // Left and right of the drawn text around the centre x.
    std::array<float, 2> rendered_text_span(float x, fonts::Fonts& fonts, float scale) const;
    // The text an edit starts from (never the fallback); none when the title is fixed.
    std::optional<std::string> begin_edit() const;

    std::optional<graphics::Rect> field_rect(float x, float y, const text_edit::PanelView* view) const override;
    field::FieldStyle field_style(const text_edit::PanelView* view, const theme::Theme& theme,
                                  float scale) const override;
    std::optional<menu::WidgetRequest> commit_text(const text_edit::PanelView* view, std::string_view text) override;
    void cancel_text(const text_edit::PanelView* view) override;

    const fonts::TextCache& cache() const { return cache_; }

private:
    std::optional<LayoutParamId> binding_;
    std::string text_;
    std::string fallback_;
    fonts::TextCache cache_;
};

// Both ends' white space removed.
std::string_view trimmed(std::string_view text);

}  // namespace vantel::widgets::title
