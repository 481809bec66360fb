#pragma once
// The sample rate the tests run modules at, unless a test is about the rate itself.
namespace vantel_test_support {

inline constexpr float kRate = 44100.0f;
inline constexpr float kDt = 1.0f / kRate;

}  // namespace vantel_test_support
