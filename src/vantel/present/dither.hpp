#pragma once
// The last step of every frame on its way to the screen: the renderer's picture laid over the
// canvas backdrop and quantised to 8 bits through an ordered threshold tile. This header holds
// the CPU side (the tiles and the fragment stage's reference); presenter.hpp the GL side.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "vantel/config/dither.hpp"
#include "vantel/present/backdrop.hpp"

namespace vantel::graphics {
struct Pixel;
}

namespace vantel::present {

using DitherPattern = config::present::DitherPattern;

// A square of side × side threshold bytes, row by row; byte b stands for the threshold b / 256.
struct Tile {
    std::uint32_t side = 0;
    std::vector<std::uint8_t> bytes;
};

// Off: one byte, 128 (plain rounding). Bayer: the 8 × 8 ordered matrix. BlueNoise: a 64 × 64
// void-and-cluster ranking, made afresh at each call (it takes a while: build it once).
Tile tile(DitherPattern pattern);

// n ranks, each 0 <= r < n, spread evenly over the bytes: floor((r + 0.5) * 256 / n), clamped to 255.
std::vector<std::uint8_t> thresholds(std::span<const std::uint32_t> ranks);

// What the fragment stage writes at target pixel (x, y) (top-left origin): the backdrop at the
// pixel centre under the frame's premultiplied texel, each channel quantised once through
// `tile` (which must hold side × side bytes, side a power of two). Alpha is always 255.
std::array<std::uint8_t, 4> fs_main(const BackdropUniform& u, graphics::Pixel frame, const Tile& tile, std::uint32_t x,
                                    std::uint32_t y);

// The steps of the blue-noise tile, open to the tests.
namespace blue_noise {
inline constexpr std::uint32_t kSide = 64, kSeeds = 409;
struct KernelEntry {
    std::int32_t dx, dy;
    float w;
};
// The Gaussian splat, row by row, without its negligible corners.
std::vector<KernelEntry> kernel();
// The cells (y * 64 + x) the ranking starts from, in the order drawn.
std::vector<std::uint32_t> seeds();
// Each cell's rank, 0 .. 4095, each once.
std::vector<std::uint32_t> ranks();
}  // namespace blue_noise

}  // namespace vantel::present
