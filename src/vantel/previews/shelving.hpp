#pragma once
// How a host lays its tiles out: the spacing between them, the caption rows above each and the
// packing, turning fitted tiles into cell positions of their previews.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "vantel/previews/cut.hpp"
#include "vantel/previews/pack.hpp"

namespace vantel::previews::shelving {

struct Shelving {
    // Cells of clear space between neighbours, on top of the lattice's own gap.
    float spacing = 0.0f;
    // Rows reserved above each tile for its caption; 0 with captions off.
    std::uint16_t label_rows = 0;
    pack::Packing packing = pack::Packing::Shelves;

    // One fitted tile and whether it starts a new block.
    struct Item {
        cut::Fitted fitted;
        bool breaks = false;
    };
    // The top-left cell of each tile's preview, in item order; its caption stands just above.
    std::vector<std::pair<float, float>> place(std::span<const Item> items, std::uint16_t width) const;
    bool operator==(const Shelving&) const = default;
};

}  // namespace vantel::previews::shelving
