#pragma once
// A band of two handles, low and high, over two parameters of one range, horizontal or vertical
// (bottom to top). The handles may meet but never cross.
#include <cstdint>
#include <optional>
#include <utility>

#include "vantel/widgets/linear.hpp"
#include "vantel_core/param.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::engine::ui_param_store {
class Settings;
}

namespace vantel::widgets::range {

using vantel_core::param::ParamId;

enum class Handle : std::uint8_t { Low = 0, High = 1 };
// "Low", "High".
const char* handle_name(Handle h) noexcept;

struct Range {
    float width = 0.0f;
    float height = 0.0f;
    ParamId low{};
    ParamId high{};
    float min = 0.0f;
    float max = 1.0f;
    bool vertical = false;

    // Centred on the logical point (x, y): the track, the span between the handles, the level
    // marker when there is a level, and both thumbs. A band stored inverted, or with an end that
    // is not finite, shows no span; such an end's thumb sits at the start.
    void draw(surface::ScaledGraphics& g, float x, float y, const theme::Theme& theme, float low_value,
              float high_value, std::optional<float> level, bool hovered) const;
    // Which handle a press at (px, py) on the range centred on (cx, cy) takes: the high one from
    // the handles' midpoint on.
    Handle nearest_handle(float low_value, float high_value, float px, float py, float cx, float cy) const;
    // One drag step of `handle`, bounded by the other; dx and dy are the pointer travel (down
    // positive) times the slider sensitivity. A band whose handle bounds would invert, or with an
    // end that is not finite, takes no step.
    linear::Step handle_mouse_delta(float low_value, float high_value, Handle handle, float dx, float dy) const;
    // The two values as floats.
    std::pair<float, float> band(const engine::ui_param_store::Settings& settings) const;
};

}  // namespace vantel::widgets::range
