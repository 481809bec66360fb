/*
 * Measures a fixed template for the layout and draws the changing value centred on the same x.
 * Both use one family, weight and size, so the reserved room fits values no wider than the
 * template.
 */
#include "vantel/widgets/readout.hpp"

#include "vantel/fonts/embolden.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::widgets::readout {

namespace {
// Bold figures: the mono family has nothing heavier than medium, which serves, darkened as
// regular text is.
constexpr int kWeight = 700;
constexpr float kSize = 10.0f;
}  // namespace

float Readout::measure_template_width(fonts::Fonts& fonts, float scale) const {
    return fonts.layout_scaled_text_uncached(fonts::kMonoFamily, kWeight, template_, kSize, scale).width();
}

// A template 30 wide at x 100 reserves 85 to 115.
std::array<float, 2> Readout::reserved_span(float x, fonts::Fonts& fonts, float scale) const {
    const float t = measure_template_width(fonts, scale);
    return {x - t / 2.0f, x + t / 2.0f};
}

void Readout::draw(surface::ScaledGraphics& g, float x, float y, fonts::Fonts& fonts, const theme::Theme& theme,
                   std::string_view value) {
    const fonts::ScaledTextBlock& b =
        cache_.get_wrapped(fonts, fonts::kMonoFamily, kWeight, value, kSize, g.scale(), std::nullopt);
    // Nothing is clipped: a value wider than the template runs past the reserved span equally on
    // both sides.
    g.draw_scaled_text(x - b.width() / 2.0f, y - b.height() / 2.0f, theme.current.foreground, b);
}

}  // namespace vantel::widgets::readout
