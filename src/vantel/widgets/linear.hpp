#pragma once
// What the linear controls (faders, sliders, ranges) share: the answer of one drag step, the draw
// of a randomised value, and a value's place along a track.
#include <cstdint>

namespace vantel::widgets::random {
class Random;
}

namespace vantel::widgets::linear {

// One drag step: whether the value moved, and the value to write when it did.
struct Step {
    bool changed = false;
    float value = 0.0f;
    bool operator==(const Step&) const = default;
};

// The open modes every value widget answers.
inline constexpr std::uint8_t kInitialise = 0;
inline constexpr std::uint8_t kRandomise = 1;
inline constexpr std::uint8_t kDoubleClickReset = 2;

// Uniform in [min, max], both ends included.
float drawn_between(random::Random& rng, float min, float max);

// Where `value` lies between min and max, clamped to 0..1: 0 when min = max, and for a value that
// is not finite (a hand-edited project can hold one), so that no NaN is ever drawn.
float fraction(float value, float min, float max);

// Stops with the clamp's own sentence when a declared range is inverted or not a number.
void check_range(float min, float max);

}  // namespace vantel::widgets::linear
