/*
 * Answers two separate questions about a widget spec: how many grid cells it claims, and how many
 * pixels it covers at a size variant. The WidgetSpec overloads visit the variant and hand knobs
 * and buttons to their own overloads, while the other types are answered in place. Cell footprints
 * take no size variant, so choosing a smaller knob or button changes its look but not its cells.
 * The pixel formulas for knobs and buttons are tied to those the builders use, and must stay in
 * step with them.
 */
#include "vantel/layout/size.hpp"

#include <algorithm>

#include "vantel_panel_decl/grid.hpp"

namespace vantel::layout::size {

using namespace widget_spec;
using vantel_panel_decl::grid::cells_for_px;
using Spinner = vantel_panel_decl::decl::SlotControl::Spinner;

float diameter(std::uint8_t variant) noexcept {
    constexpr float d[] = {48.0f, 44.0f, 40.0f, 36.0f};
    // The index is clamped to the last entry, so variant 7 also reads 36 instead of running past
    // the array.
    return d[std::min<std::uint8_t>(variant, 3)];
}

float knob_extent_radius(float d) noexcept {
    // KnobSpec::build's ring radius with 0.75 added: 19.92 at 48 px, 12.89 at 36 px.
    return std::max(std::min((d - 14.0f) / 1.7071068f, d / 2.0f) - 0.75f, 4.0f) + 0.75f;
}

Cells2 WidgetSized::cell_footprint(const KnobSpec&) { return {2, 2}; }

Size2 WidgetSized::visual_bounds(const KnobSpec& spec, std::uint8_t variant) {
    const float d = diameter(variant);
    const float r = knob_extent_radius(d);
    // With the ring off centre the full diameter counts as height: 39.83 by 48 at variant 0,
    // against 39.83 square when centred.
    return spec.ring_centred ? Size2{2.0f * r, 2.0f * r} : Size2{2.0f * r, d};
}

// The shape plays no part here; only `size` decides, and pixel sizes are converted to cells for
// Explicit alone.
Cells2 WidgetSized::cell_footprint(const ButtonSpec& spec) {
    switch (spec.size) {
        case ButtonSpec::Size::Square: return {2, 2};
        case ButtonSpec::Size::Wide: return {2, 1};
        case ButtonSpec::Size::Explicit: return {cells_for_px(spec.width), cells_for_px(spec.height)};
    }
    return {2, 2};
}

Size2 WidgetSized::visual_bounds(const ButtonSpec& spec, std::uint8_t variant) {
    const Size2 half = button_half_extents(spec, variant);
    return {2.0f * half.w, 2.0f * half.h};
}

Size2 button_half_extents(const ButtonSpec& spec, std::uint8_t variant) {
    // Tested before anything else, so a round button is 40 px across at every variant, whatever
    // its `size` says.
    if (spec.shape == ButtonShape::Round) return {20.0f, 20.0f};
    const float d = diameter(variant);
    switch (spec.size) {
        case ButtonSpec::Size::Explicit: return {spec.width / 2.0f, spec.height / 2.0f};
        // Half as high as it is wide: 24 by 12 at variant 0, a button of 48 by 24 px.
        case ButtonSpec::Size::Wide: return {d / 2.0f, d / 4.0f};
        case ButtonSpec::Size::Square: break;
    }
    return {d / 2.0f, d / 2.0f};
}

namespace {
// The three fixed forms must be sorted out first, because the estimate ends in a fatal error for a
// hex form. The estimate's third value, the font size, is dropped.
Size2 spinner_visual(const NumberSpinnerSpec& s) {
    if (std::holds_alternative<Spinner::HexU16>(s.form)) return {48.0f, 18.0f};
    if (std::holds_alternative<Spinner::CaptionedHexU16>(s.form)) return {40.0f, 38.0f};
    if (std::holds_alternative<Spinner::IndexU16>(s.form)) return {36.0f, 13.0f};
    const auto e = s.estimate_decimal_dimensions();
    return {e[0], e[1]};
}
}  // namespace

Cells2 WidgetSized::cell_footprint(const WidgetSpec& spec) {
    return std::visit(
        [](const auto& s) -> Cells2 {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, KnobSpec> || std::is_same_v<T, ButtonSpec>) {
                return WidgetSized::cell_footprint(s);
            } else if constexpr (std::is_same_v<T, CycleSelectorSpec>) {
                return {cells_for_px(s.width), cells_for_px(s.height)};
            } else if constexpr (std::is_same_v<T, FaderSpec>) {
                // The 8 px added to the width are added in visual_bounds too; keep the two equal.
                return {cells_for_px(s.width + 8.0f), cells_for_px(s.travel)};
            } else if constexpr (std::is_same_v<T, IconSpec>) {
                return {cells_for_px(s.size), cells_for_px(s.size)};
            } else if constexpr (std::is_same_v<T, NumberSpinnerSpec>) {
                if (std::holds_alternative<Spinner::HexU16>(s.form) ||
                    std::holds_alternative<Spinner::IndexU16>(s.form))
                    return {2, 1};
                if (std::holds_alternative<Spinner::CaptionedHexU16>(s.form)) return {2, 2};
                const auto e = s.estimate_decimal_dimensions();
                return {cells_for_px(e[0]), cells_for_px(e[1])};
            } else if constexpr (std::is_same_v<T, RangeSpec> || std::is_same_v<T, SliderSpec>) {
                return {cells_for_px(s.width), cells_for_px(s.height)};
            } else {
                // Titles, LEDs, readouts and the displays claim a single cell from here.
                return {1, 1};
            }
        },
        spec.v);
}

Size2 WidgetSized::visual_bounds(const WidgetSpec& spec, std::uint8_t variant) {
    return std::visit(
        [variant](const auto& s) -> Size2 {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, KnobSpec> || std::is_same_v<T, ButtonSpec>) {
                return WidgetSized::visual_bounds(s, variant);
            } else if constexpr (std::is_same_v<T, CycleSelectorSpec>) {
                return {s.width, s.height};
            } else if constexpr (std::is_same_v<T, FaderSpec>) {
                return {s.width + 8.0f, s.travel};
            } else if constexpr (std::is_same_v<T, IconSpec>) {
                return {s.size, s.size};
            } else if constexpr (std::is_same_v<T, LedSpec>) {
                // `radius` is half the size of a round LED, so the default 3 gives 6 by 6 px;
                // otherwise it has no effect on the bounds.
                return s.round ? Size2{2.0f * s.radius, 2.0f * s.radius} : Size2{s.width, s.height};
            } else if constexpr (std::is_same_v<T, NumberSpinnerSpec>) {
                return spinner_visual(s);
            } else if constexpr (std::is_same_v<T, RangeSpec> || std::is_same_v<T, SliderSpec>) {
                return {s.width, s.height};
            } else {
                return {0.0f, 0.0f};
            }
        },
        spec.v);
}

// The box of the knob's ring alone, relative to the widget's centre; other widgets have none. At
// variant 0 with the ring off centre, y0 is -4.08 and the box runs from -24 to 15.83, so its top
// lies d / 2 above the centre. A centred ring gives -19.92 to 19.92.
std::optional<Box> WidgetSized::part_bounds(const WidgetSpec& spec, std::uint8_t variant) {
    const auto* k = spec.get_if<KnobSpec>();
    if (k == nullptr) return std::nullopt;
    const float d = diameter(variant);
    const float r = knob_extent_radius(d);
    const float y0 = k->ring_centred ? 0.0f : -(d - 2.0f * r) / 2.0f;
    return Box{-r, y0 - r, 2.0f * r, 2.0f * r};
}

}  // namespace vantel::layout::size
