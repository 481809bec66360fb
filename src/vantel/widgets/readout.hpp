#pragma once
// A short value text on a module panel. Its room in the layout is that of a fixed template
// text, so the layout stays put while the value changes.
#include <array>
#include <string>
#include <string_view>

#include "vantel/fonts/fonts.hpp"
#include "vantel_core/param.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}

namespace vantel::widgets::readout {

class Readout {
public:
    Readout() = default;
    explicit Readout(std::string template_text, vantel_core::param::ReadoutId id = {})
        : template_(std::move(template_text)), id_(id) {}

    const std::string& template_text() const { return template_; }
    // Which of the module's readout texts the readout shows.
    vantel_core::param::ReadoutId id() const { return id_; }
    // The template's logical width in the readout's face at `scale`.
    float measure_template_width(fonts::Fonts& fonts, float scale) const;
    // The room the readout takes around its centre x.
    std::array<float, 2> reserved_span(float x, fonts::Fonts& fonts, float scale) const;
    // `value` centred on the logical point (x, y), in the theme's foreground colour.
    void draw(surface::ScaledGraphics& g, float x, float y, fonts::Fonts& fonts, const theme::Theme& theme,
              std::string_view value);

private:
    fonts::TextCache cache_;
    std::string template_;
    vantel_core::param::ReadoutId id_{};
};

}  // namespace vantel::widgets::readout
