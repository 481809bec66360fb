/*
 * Packs tiles with the caption rows added to their heights, then shifts each position down to the
 * preview.
 */
#include "vantel/previews/shelving.hpp"

#include <algorithm>

namespace vantel::previews::shelving {

std::vector<std::pair<float, float>> Shelving::place(std::span<const Item> items, std::uint16_t width) const {
    std::vector<pack::Tile> tiles;
    tiles.reserve(items.size());
    // Height is capped before the narrowing cast: 65530 + 10 rows would otherwise wrap to 4.
    for (const Item& i : items)
        tiles.push_back(
            {i.fitted.width, static_cast<std::uint16_t>(std::min(i.fitted.height + label_rows, 65535)), i.breaks});
    std::vector<std::pair<float, float>> at = pack::pack(tiles, width, spacing, packing);
    for (auto& p : at) p.second += label_rows;
    return at;
}

}  // namespace vantel::previews::shelving
