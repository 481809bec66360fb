#pragma once
// A damped spring stepped explicitly once per call: the drop preview, the folding sections, the
// pickers' scroll offsets all glide with it.
#include <cmath>
#include <optional>

namespace vantel::utils::butter_spring {

struct Spring {
    float value = 0.0f;
    float velocity = 0.0f;
    float target = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    // A positive limit bends the acceleration smoothly towards it instead of cutting it off.
    std::optional<float> max_accel{};

    void update(float dt) {
        float a = (target - value) * stiffness - velocity * damping;
        if (max_accel && *max_accel > 0.0f) a = *max_accel * std::tanh(a / *max_accel);
        velocity += a * dt;
        value += velocity * dt;
    }
};

}  // namespace vantel::utils::butter_spring
