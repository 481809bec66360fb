#pragma once
// A damped spring stepped explicitly once per call: the drop preview, the folding sections, the
// pickers' scroll offsets, the view's zoom all glide with it.
#include <algorithm>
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

// One spring per axis, stepped together.
struct Spring2 {
    Spring x;
    Spring y;

    void update(float dt) {
        x.update(dt);
        y.update(dt);
    }
};

// The longest single step an animation takes: the stiffest springs (10 pi per second) stay stable
// with it at any frame rate.
inline constexpr float kMaxStep = 1.0f / 480.0f;

// Spends `dt` seconds in calls step(h), each h at most kMaxStep; nothing for dt <= 0. The time left
// is counted in double: in float, a frame after hours asleep would stop shrinking and never end.
template <class Step>
void in_steps(float dt, Step&& step) {
    for (double left = dt; left > 0.0; left -= kMaxStep) step(static_cast<float>(std::min<double>(left, kMaxStep)));
}

}  // namespace vantel::utils::butter_spring
