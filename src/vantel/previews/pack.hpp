#pragma once
// Placing preview tiles of different sizes in an area a whole number of cells wide: on shelves,
// left to right, a shelf as tall as its tallest tile; or compact, where a later tile may also
// drop into empty cells under a shorter tile of a shelf already laid. A tile that breaks starts
// a new block below everything placed so far. Lengths are in grid cells.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "vantel/config/preview_pack.hpp"

namespace vantel::previews::pack {

using config::previews::pack::Packing;

// Every comparison of the packer allows this much, so tiles that touch do not overlap.
inline constexpr float kEpsilon = 0.0001f;

struct Tile {
    std::uint16_t width = 0;
    // The fitted height and the caption rows above it.
    std::uint16_t height = 0;
    bool breaks = false;
    bool operator==(const Tile&) const = default;
};

// A placed tile grown by the spacing to the right and downwards.
struct Padded {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    bool operator==(const Padded&) const = default;
};

// One top-left corner per tile, in tile order, caption rows included.
std::vector<std::pair<float, float>> pack(std::span<const Tile> tiles, float width, float spacing, Packing packing);

}  // namespace vantel::previews::pack
