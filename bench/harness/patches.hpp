#pragma once
// The standard patches the benchmark renders, written as the projects a user would save.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantel/files/project.hpp"

namespace vantel_bench {

enum class PatchName : std::uint8_t { Sines, Poly, Fx, Feedback, Idle };

// The patch a name and size stand for, or why they stand for none.
struct PatchChoice {
    PatchName name;
    std::uint32_t size;
};
std::optional<std::string> check_patch(std::string_view name, std::uint32_t size, PatchChoice& out);
std::string_view patch_label(PatchName name);

// The phasor pitches of `sines N`, shared with the hand-written reference loop.
float sine_pitch(std::size_t i);
// The level of every patched mixer input of `sines N`.
inline constexpr float kSineMixGain = 0.03125f;

vantel::project::Project sines(std::size_t n);
vantel::project::Project poly(std::size_t voices);
vantel::project::Project fx(std::size_t voices);
vantel::project::Project feedback(std::size_t ring);
vantel::project::Project of(const PatchChoice& choice);

}  // namespace vantel_bench
