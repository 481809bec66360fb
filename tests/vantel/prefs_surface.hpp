#pragma once
// A drawing surface for the preferences dock's pieces: the theme, the shadow renderer, the scene
// and its text batch, as a frame gives them.
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/text.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::test {

struct PrefsSurface {
    theme::Theme theme;
    elevation::ShadowRenderer shadows;
    graphics::Scene scene;
    fonts::TextBatch batch;
    const fonts::TextSettings text_settings;
    surface::ScaledGraphics g;

    explicit PrefsSurface(float s, float w = 1600, float h = 1200) : g(scene, shadows, s, w, h) {
        g.set_text(batch, text_settings);
        shadows.begin_frame({}, theme, s, w, h);
    }
};

}  // namespace vantel::test
