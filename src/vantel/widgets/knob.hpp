#pragma once
// A rotary knob: shows one numeric module parameter on a 270-degree ring and sets it by vertical
// drags. The value lives in the module's parameters; the knob reads it when it draws and answers
// parameter writes.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "vantel/engine/schedule/module_write.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel_core/param.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::widgets::random {
class Random;
}

namespace vantel::widgets::knob {

using vantel_core::param::KnobMode;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

// A randomised knob eases from the value it showed to the new one while progress runs to 1.
struct KnobSwing {
    float from = 0.0f;
    float progress = 0.0f;
    // The eased value between `from` and `to` (an ease-out cubic).
    float shown(float to) const;
    bool operator==(const KnobSwing&) const = default;
};
// The panel view's running swings, by parameter.
using SwingMap = std::map<ParamId, KnobSwing>;

// What a fine drag holds: Shift and Ctrl each make a drag ten times finer.
struct Fine {
    bool shift = false;
    bool ctrl = false;
};

class RotaryKnob {
public:
    std::string label;
    ParamId param{};
    float min = 0.0f;
    float max = 1.0f;
    float radius = 4.0f;        // R, the ring's radius
    float label_offset = 0.0f;  // down from the centre to the text's first baseline
    float ring_offset = 0.0f;   // the ring's centre sits this far above the centre
    float text_size = 12.0f;
    float default_value = 0.0f;
    bool bipolar = false;
    bool crossed = false;
    KnobMode mode = KnobMode::Linear;

    // Centred on the slot point (x, y). A range without length draws nothing; a stored value
    // that is not finite draws at the minimum.
    void draw(surface::ScaledGraphics& g, float x, float y, fonts::Fonts& fonts, const theme::Theme& theme,
              const ParamValue& value, std::optional<KnobSwing> swing, bool held, bool hovered);
    // Initialise and double-click reset give the default; randomise a uniform draw, and starts a
    // swing from the value shown now.
    engine::ModuleWrite open(std::uint8_t mode_byte, const ParamValue& current, SwingMap& swings,
                             random::Random& rng) const;
    // One step of a drag of dy pixels (down positive). A stored value outside the range (or not
    // finite), or a range without length, takes no write. Discrete knobs keep in `residual` the
    // travel not yet turned into a whole step.
    std::optional<engine::ModuleWrite> handle_mouse_delta(const ParamValue& current, float& residual, float dy,
                                                          float sensitivity, Fine fine) const;

    // The value as a float, after checking it is of the mode's form.
    float read(const ParamValue& value) const;
    // A float written in the mode's form: discrete modes rounded and clamped to their width.
    ParamValue written(float value) const;

private:
    fonts::TextCache label_cache_;
    std::string value_text_;
};

}  // namespace vantel::widgets::knob
