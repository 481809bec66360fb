#pragma once
// What is drawn under the panels: the drop preview's ghost outlines gliding to where dragged
// panels will land, and the canvas backdrop (background, lattice lines and dots thinned out in
// powers of two as the view zooms out, an optional spotlight around the pointer).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "vantel/canvas/placement.hpp"
#include "vantel/graphics/path.hpp"
#include "vantel/present/backdrop.hpp"
#include "vantel/utils/butter_spring.hpp"

namespace vantel::config {
struct Canvas;
struct PanelCorners;
}  // namespace vantel::config
namespace vantel::surface {
class ScaledGraphics;
}

namespace vantel::canvas::render {

using graphics::Color;
using placement::GridSize;
using placement::ModuleId;

struct Mark {
    utils::butter_spring::Spring x;
    utils::butter_spring::Spring y;
    std::uint16_t w = 0;
    std::uint16_t h = 0;
    bool displaced = false;
};

// A critically damped glide with a 0.2 s response.
inline constexpr float kMarkStiffness = 986.96044f;  // (2 pi / 0.2)^2
inline constexpr float kMarkDamping = 62.831853f;    // 4 pi / 0.2

class DropPreview {
public:
    using FootprintOf = std::function<std::optional<GridSize>(ModuleId)>;

    // Brings the marks in line with the plan: new marks start on their cell, moved ones glide,
    // marks of modules the plan no longer holds (or whose panel has gone) are removed.
    void retarget(const placement::DropPlan& plan, const FootprintOf& footprint);
    void advance(float dt);
    // Dropped panels in `dropped` (the theme's cyan), displaced ones in `displaced` (its yellow).
    void draw(surface::ScaledGraphics& g, Color dropped, Color displaced, const config::PanelCorners& corners) const;

    const std::map<ModuleId, Mark>& marks() const noexcept { return marks_; }

private:
    std::map<ModuleId, Mark> marks_;
};

using present::BackdropUniform;
using present::kDots;
using present::kKnockout;
using present::kLines;
using present::kRound;
using present::kSpotlight;

// The frame's backdrop decisions.
struct Backdrop {
    struct Lines {
        float half = 0.0f;
        float opacity = 0.0f;
    };
    struct Dots {
        bool knockout = false;
        float knockout_half = 0.0f;
        float radius = 0.0f;
        float opacity = 0.0f;
        bool round = false;
    };
    struct Spotlight {
        float x = 0.0f;
        float y = 0.0f;
        float radius = 0.0f;
        float falloff = 0.0f;
    };
    bool marks = false;  // false: plain background
    std::optional<Lines> lines{};
    std::optional<Spotlight> spotlight{};
    std::optional<Dots> dots{};
    Color ink{};
    Color background{};
    float camera_x = 0.0f;
    float camera_y = 0.0f;
    float scale = 1.0f;
    std::uint32_t step = 1;
    float fine_alpha = 0.0f;

    // `ink` is the theme's foreground, `background` its background; the pointer is in canvas
    // units; `window_scale` is physical pixels per logical pixel. A setting that is not a finite
    // number gives a plain background.
    static Backdrop make(Color ink, Color background, const config::Canvas& settings, float camera_x, float camera_y,
                         float scale, float pointer_x, float pointer_y, float window_scale);
    BackdropUniform uniform() const;
};

using present::backdrop_at;

}  // namespace vantel::canvas::render
