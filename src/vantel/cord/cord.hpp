#pragma once
// One cord as the canvas shows it: its ends, the eased route and how visible it is.
#include <optional>

#include "vantel/cord/animation.hpp"
#include "vantel/graphics/path.hpp"

namespace vantel::surface {
class ScaledGraphics;
}

namespace vantel::theme {
struct Theme;
}

namespace vantel::cord {

struct RouteTuning;

// Canvas units: minimum x, minimum y, maximum x, maximum y.
struct ViewRect {
    float min_x = 0.0f, min_y = 0.0f, max_x = 0.0f, max_y = 0.0f;
};

struct Cord {
    CordPort start;  // the source end (the out end of a side-channel cord)
    CordPort end;
    float fade = 1.0f;
    CordAnimState anim;

    static Cord make(const CordPort& start, const CordPort& end, const RouteTuning& tuning);

    void update(float dt_seconds, const std::optional<ViewRect>& view, const RouteTuning& tuning);

    // Where the cord's debug label is centred: the middle of its route.
    Point label_anchor() const { return anim.current.points[3]; }

    // `signal`: a signal cord (else voice hold or song data); `middle`: the opacity factor at the
    // middle of the cord, the square of the cord opacity setting.
    void draw(surface::ScaledGraphics& g, const theme::Theme& theme, bool signal, float middle,
              const std::optional<ViewRect>& view, const std::optional<graphics::Color>& color) const;
};

}  // namespace vantel::cord
