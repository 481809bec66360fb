#pragma once
// The last step before sound leaves the program: what no ear or file should get is mended.
// Samples that are not numbers (NaN, infinities) become silence; on the way to the device,
// samples beyond full scale are clipped to ±1. What was mended is told once per run.
#include <span>
#include <string>
#include <vector>

namespace vantel::audio {

// Mends `stereo` in place; with `limit`, clips to [-1, 1] too. Real-time safe: it only marks
// what it found, for `guard_notices` to tell.
void guard_output(std::span<float> stereo, bool limit) noexcept;

// The sentences of what the guard mended that were not told yet: each is told only the first
// time in the run.
std::vector<std::string> guard_notices();

// Forgets what was seen and told, as at the start of a run (for tests that count the notices).
void forget_guard_notices() noexcept;

inline constexpr const char* kNotANumberNotice = "The output held samples that were not numbers; they became silence";
inline constexpr const char* kLimitedNotice =
    "The output went past full scale; what reaches the device is limited to ±1";

}  // namespace vantel::audio
