#pragma once
// The font files linked into the program.
#include <cstddef>
#include <span>

namespace vantel::fonts {

inline constexpr std::size_t kEmbeddedFaces = 8;

// Face `i`: Iosevka at 200, 300, 400, 500 (0..3), then Inter Display at the same weights (4..7).
std::span<const unsigned char> embedded_face(std::size_t i);

}  // namespace vantel::fonts
