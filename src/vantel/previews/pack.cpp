/*
 * Gives each tile a top-left corner in one pass over the tiles in order, without moving a tile
 * once placed. A cursor marks where the next tile in sequence goes, shelves record the rows of the
 * current block, and the padded list keeps the tiles already placed for collision tests. Compact
 * packing first asks compact_spot for a hole in those shelves and falls back to the cursor when
 * there is none.
 */
#include "vantel/previews/pack.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vantel::previews::pack {

namespace {

// The height excludes the spacing below, and grows as taller tiles join at the cursor.
struct Shelf {
    float top = 0.0f;
    float height = 0.0f;
};

// x already includes the spacing after the last tile, and y is the top of the shelf being filled.
struct Cursor {
    float x = 0.0f;
    float y = 0.0f;
};

// Sorted in the total order of floats, duplicates kept.
void sort_total(std::vector<float>& v) {
    std::stable_sort(v.begin(), v.end(), [](float a, float b) { return std::isless(a, b); });
}

// p already carries its spacing, so growing the new tile as well keeps the gap on all sides. With
// spacing 0.5, a tile 2 wide at x 0 just clears one at x 2.5.
bool collides(float x, float y, float w, float h, float s, const Padded& p) {
    return x + w + s - kEpsilon > p.x && x < p.x + p.width - kEpsilon && y + h + s - kEpsilon > p.y &&
           y < p.y + p.height - kEpsilon;
}

// The first free position below a shorter tile, lowest then leftmost, shelf by shelf.
std::optional<std::pair<float, float>> compact_spot(float w, float h, float W, float S,
                                                    const std::vector<Shelf>& shelves,
                                                    const std::vector<Padded>& placed,
                                                    const std::optional<Cursor>& cursor) {
    // A tile pushed as far left as it goes rests on the area's edge or on the right side of a
    // placed tile, so these are the positions worth trying.
    std::vector<float> xs{0.0f};
    for (const Padded& p : placed) xs.push_back(p.x + p.width);
    std::erase_if(xs, [&](float x) { return !(x + w <= W + kEpsilon); });
    sort_total(xs);
    for (const Shelf& shelf : shelves) {
        std::vector<float> ys{shelf.top};
        for (const Padded& p : placed) ys.push_back(p.y + p.height);
        std::erase_if(
            ys, [&](float y) { return !(y >= shelf.top - kEpsilon && y + h <= shelf.top + shelf.height + kEpsilon); });
        sort_total(ys);
        const bool cursor_shelf = cursor && std::fabs(cursor->y - shelf.top) < kEpsilon;
        for (const float y : ys) {
            for (const float x : xs) {
                // A spot found here does not advance the cursor, so a tile reaching past it would
                // take the place of the next tile in sequence.
                if (cursor_shelf && !(x + w <= cursor->x + kEpsilon)) continue;
                const bool free = std::none_of(placed.begin(), placed.end(),
                                               [&](const Padded& p) { return collides(x, y, w, h, S, p); });
                if (free) return std::pair{x, y};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::pair<float, float>> pack(std::span<const Tile> tiles, float W, float S, Packing packing) {
    std::vector<std::pair<float, float>> out;
    out.reserve(tiles.size());
    std::vector<Shelf> shelves;
    std::vector<Padded> placed;
    std::optional<Cursor> cursor;
    for (const Tile& t : tiles) {
        const float w = t.width, h = t.height;
        if (cursor && t.breaks) {
            float bottom = 0.0f;
            for (const Shelf& s : shelves) bottom = std::max(bottom, s.top + s.height + S);
            cursor = Cursor{0.0f, bottom};
            // Dropping the shelves keeps later compact tiles out of the blocks above the break.
            shelves.clear();
        }
        if (packing == Packing::Compact && !shelves.empty()) {
            // Width 10, spacing 0.5, tiles 4x2, 4x5 and 4x1: the first two land at (0, 0) and
            // (4.5, 0), and the third drops under the first at (0, 2.5). On plain shelves it would
            // open a new one at 5.5.
            if (const auto spot = compact_spot(w, h, W, S, shelves, placed, cursor)) {
                placed.push_back({spot->first, spot->second, w + S, h + S});
                out.push_back(*spot);
                continue;
            }
        }
        std::pair<float, float> at{0.0f, 0.0f};
        if (!cursor) {
            at = {0.0f, 0.0f};
        } else if (cursor->x == 0.0f) {
            // At the left edge the width is not checked, so a tile wider than the area is still
            // placed and sticks out.
            at = {0.0f, cursor->y};
        } else if (cursor->x + w <= W + kEpsilon) {
            at = {cursor->x, cursor->y};
        } else {
            const float last = shelves.empty() ? 0.0f : shelves.back().height;
            at = {0.0f, cursor->y + last + S};
        }
        // Exact comparison works because the cursor's y is a plain copy of the shelf's top.
        if (!shelves.empty() && shelves.back().top == at.second)
            shelves.back().height = std::max(shelves.back().height, h);
        else
            shelves.push_back({at.second, h});
        placed.push_back({at.first, at.second, w + S, h + S});
        out.push_back(at);
        cursor = Cursor{at.first + w + S, at.second};
    }
    return out;
}

}  // namespace vantel::previews::pack
