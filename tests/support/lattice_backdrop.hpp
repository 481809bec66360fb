#pragma once
// A canvas backdrop of every kind of mark the present pass draws, set off the grid so that the
// lattice itself is lopsided on a small target; a test turns the flags it shows on.
#include <algorithm>
#include <cstdint>

#include "vantel/present/backdrop.hpp"

namespace vantel_test_support {

inline vantel::present::BackdropUniform lattice_backdrop(float scale, std::uint32_t flags) {
    vantel::present::BackdropUniform u{};
    const float bg[4] = {0.12f, 0.14f, 0.2f, 1.0f}, ink[4] = {0.85f, 0.9f, 1.0f, 0.9f};
    std::copy(bg, bg + 4, u.bg);
    std::copy(ink, ink + 4, u.ink);
    u.camera[0] = -13.3f;
    u.camera[1] = 7.7f;
    u.scale = scale;
    u.pitch = 32.0f;
    u.origin = -4.0f;
    u.step = 1;
    u.stride = 1;
    u.line_half = 0.6f;
    u.line_opacity = 0.3f;
    u.dot_radius = 1.3f;
    u.dot_opacity = 0.7f;
    u.knockout_half = 2.9f;
    u.spot_radius = 120.0f;
    u.spot_centre[0] = 40.0f;
    u.spot_centre[1] = 30.0f;
    u.spot_falloff = 2.0f;
    u.flags = flags;
    return u;
}

}  // namespace vantel_test_support
