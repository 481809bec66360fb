#pragma once
// The Bank's panel display: one vertical slider per lane, painted across lanes by a plain drag or
// turned one lane at a time by a drag begun with Shift or Control. The values live in the
// module's parameters (lane i is parameter 4 + i); the bank keeps only its rectangle.
#include <cstddef>
#include <optional>

#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/display.hpp"

namespace vantel::widgets::slider_bank {

// The row's inputs from the settings: whether sliders stay narrow, and the lane count.
struct Row {
    bool capped = true;
    float max_width = 16.0f;
    std::size_t lanes = 0;

    static Row of(const engine::ui_param_store::Settings& settings);
};

// Where the sliders stand, relative to the display's top-left corner.
struct Geometry {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;  // the bank's rectangle
    float slider = 0.0f;                                    // one slider's width
    float total = 0.0f;                                     // the row's
    float left = 0.0f;
    std::size_t lanes = 0;

    static Geometry of(const SliderBank& bank, const Row& row);
    float lane_left(std::size_t i) const { return left + static_cast<float>(i) * (slider + 2.0f); }
    // The lane under a point, when the point lies on the row.
    std::optional<std::size_t> lane_at(graphics::Point p) const;
};

std::optional<display::DisplayGrip> grip_at(const SliderBank& bank, graphics::Point point, graphics::Point origin,
                                            const engine::ui_param_store::Settings& settings, bool turn);
display::ParamWrites drag(const SliderBank& bank, display::DisplayGrip::Bank& grip, const display::GripMotion& motion,
                          graphics::Point origin, const engine::ui_param_store::Settings& settings);
void draw(const SliderBank& bank, const display::DisplayDrawCtx& ctx);

}  // namespace vantel::widgets::slider_bank
