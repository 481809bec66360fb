#pragma once
// The canvas zoom's range and the ladder of stops that keys, wheel steps and the title bar's zoom
// cells move along. A zoom is physical pixels per canvas unit.

namespace vantel::utils::zoom {

inline constexpr float kMin = 0.25f;
inline constexpr float kMax = 16.0f;
// ln kMin and ln kMax: the zoom spring works on the natural logarithm.
inline constexpr float kLnMin = -1.3862944f;
inline constexpr float kLnMax = 2.7725887f;

float clamp(float zoom);
float clamp_ln(float ln_zoom);

// `steps` stops up (positive) or down (negative) from the clamped zoom; a zoom between two stops
// goes to the next one in that direction, and the ends hold.
float step(float zoom, int steps);

}  // namespace vantel::utils::zoom
