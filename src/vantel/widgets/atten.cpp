#include "vantel/widgets/atten.hpp"

#include <cmath>

namespace vantel::widgets::atten {

namespace {

AttenWidget::Mode mode_of(vantel_dsp::module::AttenKind k) {
    switch (k) {
        case vantel_dsp::module::AttenKind::Unipolar: return AttenWidget::Mode::Unipolar;
        case vantel_dsp::module::AttenKind::Bipolar: return AttenWidget::Mode::Bipolar;
        case vantel_dsp::module::AttenKind::Absent: break;
    }
    return AttenWidget::Mode::None;
}

}  // namespace

AttenWidget AttenWidget::of(const vantel_dsp::module::InputPolicy& policy, float coef) {
    AttenWidget w;
    w.refresh(policy, coef);
    return w;
}

void AttenWidget::refresh(const vantel_dsp::module::InputPolicy& policy, float coef) {
    mode = mode_of(policy.atten);
    readout = policy.readout;
    max = policy.max;
    taper = policy.taper;
    value = coef;
    rest = mode == Mode::None ? std::nullopt : std::optional<float>(policy.initial);
}

float AttenWidget::travel() const {
    switch (mode) {
        case Mode::Unipolar: return taper.travel(value, max);
        case Mode::Bipolar: return std::copysign(taper.travel(std::fabs(value), max), value);
        case Mode::None: break;
    }
    return 0.0f;
}

float AttenWidget::nudged(float d) const {
    switch (mode) {
        case Mode::Unipolar: return taper.magnitude(taper.travel(value, max) + d, max);
        case Mode::Bipolar: {
            const float t = travel() + d;
            return std::copysign(taper.magnitude(std::fabs(t), max), t);
        }
        case Mode::None: break;
    }
    return value;
}

}  // namespace vantel::widgets::atten
