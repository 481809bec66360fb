#pragma once
// A picture of widgets for the goldens: a w x h logical canvas at a scale, filled with the
// default theme's surface, with the frame's text batch lent to its drawing surface.
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/text.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::test {

class WidgetPicture {
public:
    WidgetPicture(float width, float height, float scale)
        : w_(static_cast<int>(width * scale)),
          h_(static_cast<int>(height * scale)),
          g_(scene_, shadows_, scale, static_cast<float>(w_), static_cast<float>(h_)) {
        g_.set_text(batch_, settings_);
        g_.draw_raw_rect(0, 0, static_cast<float>(w_), static_cast<float>(h_), theme_.current.surface);
    }

    surface::ScaledGraphics& g() { return g_; }
    const theme::Theme& theme() const { return theme_; }
    // What was drawn, rasterised.
    graphics::Image image() const {
        graphics::Image img(w_, h_);
        graphics::rasterize(scene_, img);
        return img;
    }

private:
    theme::Theme theme_;
    int w_, h_;
    elevation::ShadowRenderer shadows_;
    graphics::Scene scene_;
    fonts::TextBatch batch_;
    fonts::TextSettings settings_;
    surface::ScaledGraphics g_;
};

}  // namespace vantel::test
