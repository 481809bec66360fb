#pragma once
// The gain badge of one cord into an input that attenuates its cords: the panel keeps one per
// cord and shows and edits the cord's coefficient through it.
#include <cstdint>
#include <optional>

#include "vantel_dsp/atten.hpp"
#include "vantel_dsp/module/input_policy.hpp"

namespace vantel::widgets::atten {

struct AttenWidget {
    enum class Mode : std::uint8_t { None = 0, Unipolar = 1, Bipolar = 2 };

    Mode mode = Mode::None;
    vantel_dsp::AttenReadout readout = vantel_dsp::AttenReadout::Plain;
    float max = 0.0f;
    vantel_dsp::AttenTaper taper{};
    float value = 0.0f;
    // What a reset brings the coefficient back to.
    std::optional<float> rest{};

    // A badge for a cord of coefficient `coef` on an input of that policy.
    static AttenWidget of(const vantel_dsp::module::InputPolicy& policy, float coef);
    // Takes a changed policy's attenuator and the cord's coefficient, keeping nothing else.
    void refresh(const vantel_dsp::module::InputPolicy& policy, float coef);

    // The bar's position for the current value: 0..1 unipolar, -1..1 bipolar, 0 without a mode.
    float travel() const;
    // The coefficient after moving the bar by `d` of its travel: a bipolar badge moves its
    // signed travel, a unipolar one its travel from 0; a badge without a mode keeps its value.
    float nudged(float d) const;
    // The coefficient a reset gives: the rest value, else 1.
    float reset_value() const { return rest.value_or(1.0f); }
};

}  // namespace vantel::widgets::atten
