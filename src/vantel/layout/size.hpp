#pragma once
// How many grid cells a widget spec needs and how large it looks at a size variant. Knobs and
// buttons come in four size variants, 0 to 3, of diameter 48, 44, 40 and 36 px.
#include <array>
#include <cstdint>
#include <optional>

#include "vantel/layout/cache.hpp"
#include "vantel/layout/widget_spec.hpp"

namespace vantel::layout::size {

struct Cells2 {
    std::uint16_t main = 1;
    std::uint16_t cross = 1;
    bool operator==(const Cells2&) const = default;
};
struct Size2 {
    float w = 0.0f;
    float h = 0.0f;
    bool operator==(const Size2&) const = default;
};
// Relative to the widget's centre.
using Box = graphics::Rect;

// 48, 44, 40, 36 for variants 0 to 3; later variants take the smallest.
float diameter(std::uint8_t variant) noexcept;
// The knob ring's radius plus half its stroke at a diameter.
float knob_extent_radius(float diameter) noexcept;

struct WidgetSized {
    static Cells2 cell_footprint(const widget_spec::WidgetSpec& spec);
    static Size2 visual_bounds(const widget_spec::WidgetSpec& spec, std::uint8_t variant);
    static std::optional<Box> part_bounds(const widget_spec::WidgetSpec& spec, std::uint8_t variant);

    static Cells2 cell_footprint(const widget_spec::KnobSpec& spec);
    static Size2 visual_bounds(const widget_spec::KnobSpec& spec, std::uint8_t variant);
    static Cells2 cell_footprint(const widget_spec::ButtonSpec& spec);
    static Size2 visual_bounds(const widget_spec::ButtonSpec& spec, std::uint8_t variant);
};

// A button's half extents at a size variant, as it is built.
Size2 button_half_extents(const widget_spec::ButtonSpec& spec, std::uint8_t variant);

}  // namespace vantel::layout::size
