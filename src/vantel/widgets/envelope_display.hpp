#pragma once
// The AD and ADSR panels' envelope display: the shape from the module's settings, the voices'
// shapes and where each voice stands, and handles that set a stage's time (its end point) or its
// bend (the middle of its curve). The settings are the only truth for the shape: every hit test,
// drag and draw reads them afresh. Stage widths follow the time knobs' travel, not the times.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/display_ctx.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/modules/envelope/handle.hpp"
#include "vantel_dsp/view_readings.hpp"

namespace vantel::widgets::envelope_display {

using display::EnvelopeGrip;
using Handle = vantel_dsp::modules::envelope::Handle;

// The stage values of one envelope shape; AD uses two stages and no sustain.
struct StageValues {
    std::array<float, 3> time{};
    std::array<float, 3> bend{};
    float sustain = 0.0f;
};

// Where each stage of one shape lies on the display, relative to its top-left corner.
struct Timeline {
    bool adsr = false;
    StageValues values{};
    float w = 0.0f;  // the plot's width and height
    float h = 0.0f;
    float unit = 0.0f;  // a stage's full width: half the plot (AD), the plot over 3.5 (ADSR)
    std::array<float, 3> start{};
    std::array<float, 3> width{};

    static Timeline of(bool adsr, const StageValues& values, float display_width, float display_height);
    std::size_t stages() const { return adsr ? 3 : 2; }
    float start_level(std::size_t stage) const;
    float end_level(std::size_t stage) const;
    bool falling(std::size_t stage) const { return stage != 0; }
    // The point at fraction t of a stage.
    graphics::Point point(std::size_t stage, float t) const;
    graphics::Point centre(EnvelopeGrip::Part part, std::size_t stage) const;
    float y_of(float level) const { return 24.0f + h - level * h; }
    // The level at x (relative to the display) along the shape.
    float level_at(float x) const;
    // The shape from the plot's bottom-left corner, `step` units a point.
    void trace(float step, graphics::Point origin, std::vector<graphics::Point>& out) const;
};

struct EnvelopeDisplay {
    float width = 0.0f;
    float height = 0.0f;
    std::uint8_t form = 0;  // 0 AD, 1 ADSR
    std::vector<Handle> controls;
    // Where a voice stands on the plot, canvas units.
    struct Marker {
        float x, y;
    };
    // Reused between draws.
    std::vector<Timeline> voices{};
    std::vector<Marker> markers{};
    std::vector<graphics::Point> points{};
    std::vector<graphics::Point> lower{};

    bool adsr() const { return form == 1; }
    StageValues read(const engine::ui_param_store::Settings& settings) const;
    std::optional<EnvelopeGrip> grip_at(graphics::Point point, graphics::Point origin,
                                        const engine::ui_param_store::Settings& settings) const;
    std::vector<std::pair<vantel_core::param::ParamId, vantel_core::param::ParamValue>> drag(
        EnvelopeGrip& grip, const display::GripMotion& motion, const engine::ui_param_store::Settings& settings) const;
    void draw(const display::DisplayDrawCtx& ctx);
};

// The write that straightens a bend handle's stage; none for an end point.
std::optional<std::pair<vantel_core::param::ParamId, vantel_core::param::ParamValue>> neutral(
    const EnvelopeGrip& grip, std::span<const Handle> controls);

}  // namespace vantel::widgets::envelope_display
