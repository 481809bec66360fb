/*
 * Lays out a row of vertical sliders, finds the one under the pointer, and turns drags into
 * parameter writes. Hit testing, dragging and drawing each rebuild the row and its geometry from
 * the settings, so they agree as long as the settings do. A drag returns its writes rather than
 * applying them, and the drawing reads values back from the settings. Only a one-lane grip carries
 * a running value between drag steps.
 */
#include "vantel/widgets/slider_bank.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::slider_bank {

namespace {

using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

// A lane count from any value: a float clamped to 0..65535 and cut toward zero, an integer by its
// low 16 bits, text as none.
std::size_t count_of(const ParamValue& value) {
    return std::visit(
        [](const auto& v) -> std::size_t {
            using V = std::decay_t<decltype(v)>;
            // NaN passes through std::clamp and its conversion to an integer is undefined, so it
            // is caught first. A float of 3.9 counts 3 lanes.
            if constexpr (std::is_same_v<V, ParamValue::F32>)
                return std::isnan(v.value) ? 0 : static_cast<std::size_t>(std::clamp(v.value, 0.0f, 65535.0f));
            else if constexpr (std::is_same_v<V, ParamValue::Str>)
                return 0;
            else
                return static_cast<std::uint16_t>(v.value);
        },
        value.v);
}

float lane_value(const engine::ui_param_store::Settings& settings, std::size_t lane) {
    return settings.param(ParamId{4 + lane}).as_float();
}

}  // namespace

Row Row::of(const engine::ui_param_store::Settings& settings) {
    const std::optional<bool> wide = settings.switch_(vantel_core::param::ToggleId{1});
    VANTEL_ASSERT(wide.has_value(), "a bank's slider width is a setting");
    const auto* axis = settings.param(ParamId{0}).get_if<ParamValue::U8>();
    // Parameter 0 selects which parameter holds the lane count: a value of 2 selects parameter 3.
    // If it is not a U8 it counts as 0, which selects parameter 1.
    const std::uint64_t count_param = 1 + (axis ? axis->value : 0);
    return Row{!*wide, 16.0f, count_of(settings.param(ParamId{count_param}))};
}

Geometry Geometry::of(const SliderBank& bank, const Row& row) {
    Geometry g;
    g.x = bank.insets[0];
    g.y = bank.insets[1];
    g.width = std::max(bank.width - 2.0f * bank.insets[0], 0.0f);
    g.height = std::max(bank.height - 2.0f * bank.insets[1], 0.0f);
    g.lanes = row.lanes;
    // Leaving here avoids dividing by a lane count of 0; callers check lanes before using the
    // widths.
    if (row.lanes == 0) return g;
    const float n = static_cast<float>(row.lanes);
    // 8 lanes in 200 units, with gaps of 2, give floor(186 / 8) = 23, or 16 when capped; the
    // capped row is 142 wide and starts 29 in. The minimum of 8 can make the row wider than the
    // rectangle, and it then overhangs both sides evenly.
    g.slider = std::max(std::floor((g.width - 2.0f * (n - 1.0f)) / n), 8.0f);
    if (row.capped) g.slider = std::min(g.slider, row.max_width);
    g.total = 2.0f * (n - 1.0f) + n * g.slider;
    g.left = g.x + std::round((g.width - g.total) / 2.0f);
    return g;
}

std::optional<std::size_t> Geometry::lane_at(graphics::Point p) const {
    if (lanes == 0 || p.y < y || p.y > y + height || p.x < left || p.x > left + total) return std::nullopt;
    // A gap counts toward the slider on its left: with sliders of 16, an offset of 17 is still
    // lane 0.
    return std::min(static_cast<std::size_t>((p.x - left) / (slider + 2.0f)), lanes - 1);
}

std::optional<display::DisplayGrip> grip_at(const SliderBank& bank, graphics::Point point, graphics::Point origin,
                                            const engine::ui_param_store::Settings& settings, bool turn) {
    const Geometry g = Geometry::of(bank, Row::of(settings));
    const auto lane = g.lane_at({point.x - origin.x, point.y - origin.y});
    if (!lane) return std::nullopt;
    // A turn starts from the lane's present value, since its drag moves relative to it. Painting
    // takes its value from the pointer, so 0 stands here.
    const float v = turn ? lane_value(settings, *lane) : 0.0f;
    return display::DisplayGrip{
        display::DisplayGrip::Bank{static_cast<std::uint16_t>(*lane), turn, v, g.y + g.height * (1.0f - v)}};
}

display::ParamWrites drag(const SliderBank& bank, display::DisplayGrip::Bank& grip, const display::GripMotion& motion,
                          graphics::Point origin, const engine::ui_param_store::Settings& settings) {
    const Geometry g = Geometry::of(bank, Row::of(settings));
    display::ParamWrites writes;
    if (g.lanes == 0 || !(g.height > 0.0f)) return writes;
    const auto* to = std::get_if<display::GripMotion::To>(&motion.v);
    const auto* by = std::get_if<display::GripMotion::By>(&motion.v);
    if (!grip.one_lane && to) {
        // Clamping x keeps an end lane painted when the pointer leaves the row sideways. In a bank
        // 100 high, a pointer 25 below the top writes 0.75.
        const graphics::Point p{std::clamp(to->point.x - origin.x, g.left, g.left + g.total), to->point.y - origin.y};
        const std::size_t lane = std::min(static_cast<std::size_t>((p.x - g.left) / (g.slider + 2.0f)), g.lanes - 1);
        const float value = std::clamp(1.0f - (p.y - g.y) / g.height, 0.0f, 1.0f);
        writes.emplace_back(ParamId{4 + lane}, ParamValue::F32{value});
    } else if (grip.one_lane && by) {
        // The sum is kept in the grip, not read back from the settings. Clamping at each step
        // discards overshoot, so reversing at a limit acts at once.
        grip.value = std::clamp(grip.value - by->offset.y / g.height, 0.0f, 1.0f);
        grip.height = g.y + (1.0f - grip.value) * g.height;
        writes.emplace_back(ParamId{4 + std::size_t{grip.lane}}, ParamValue::F32{grip.value});
    } else {
        // Painting needs a position and turning needs an offset; the other pairings stop the
        // program.
        vantel_core::fatal(
            fmt::format("a bank {} is not moved {}", grip.one_lane ? "Turn" : "Paint", to ? "To" : "By"));
    }
    return writes;
}

void draw(const SliderBank& bank, const display::DisplayDrawCtx& ctx) {
    const Geometry g = Geometry::of(bank, Row::of(ctx.settings));
    if (g.lanes == 0) return;
    const std::optional<bool> bipolar = ctx.settings.switch_(vantel_core::param::ToggleId{0});
    VANTEL_ASSERT(bipolar.has_value(), "a bank's polarity is a setting");
    std::optional<std::size_t> lit;
    // A held grip hides the hover: while painting, no lane is lit.
    if (ctx.held) {
        if (const auto* b = std::get_if<display::DisplayGrip::Bank>(&ctx.held->v); b && b->one_lane) lit = b->lane;
    } else if (ctx.hovered && ctx.hovered->family == 1) {
        lit = ctx.hovered->index;
    }
    const theme::Colors& c = ctx.theme.current;
    const float ox = ctx.origin.x, oy = ctx.origin.y;
    const float zero = g.y + (*bipolar ? g.height * 0.5f : g.height);
    for (std::size_t i = 0; i < g.lanes; ++i) {
        // The fill spans from the value to the zero line, so a bipolar value of 0.5 has none; the
        // 1.5 unit line still marks its place.
        const float e = g.y + (1.0f - lane_value(ctx.settings, i)) * g.height;
        const float x0 = ox + g.lane_left(i), x1 = x0 + g.slider;
        ctx.g.draw_rect(x0, oy + std::min(e, zero), x1, oy + std::max(e, zero), lit == i ? c.muted : c.surface_high);
        ctx.g.draw_rect(x0, oy + e - 0.75f, x1, oy + e + 0.75f, c.foreground);
    }
}

}  // namespace vantel::widgets::slider_bank
