#pragma once
// The balanced column flow of a preferences page and of the hotkeys screen: items keep their
// order, each run of column items is cut into one contiguous group per column so that the
// tallest column is as short as it can be, and a full-width item stands alone between runs.
// Columns are chosen from the balance heights (a section fully open), items are stacked by their
// drawn heights (as they are now), so folding a section never moves another to a new column.
#include <cstddef>
#include <span>
#include <vector>

namespace vantel::prefs::columns {

enum class Span : unsigned char { Column, Full };

struct Extent {
    float drawn = 0.0f;
    float balance = 0.0f;
    bool operator==(const Extent&) const = default;
};

struct Item {
    Span span = Span::Column;
    Extent extent;
};

// Where an item stands: a column from 0, or across the page.
struct Lane {
    enum class Kind : unsigned char { Column, Full };
    Kind kind = Kind::Column;
    std::size_t column = 0;

    static Lane in_column(std::size_t c) { return {Kind::Column, c}; }
    static Lane full() { return {Kind::Full, 0}; }
    bool operator==(const Lane&) const = default;
};

struct Placed {
    Lane lane;
    float top = 0.0f;
    bool operator==(const Placed&) const = default;
};

// The vertical band one run of column items takes, and how many columns received items.
struct Band {
    std::size_t columns = 0;
    float top = 0.0f;
    float bottom = 0.0f;
    bool operator==(const Band&) const = default;
};

struct Flow {
    std::vector<Placed> lanes;  // one per item, in item order
    std::vector<Band> bands;    // one per run of column items, in page order
    float height = 0.0f;
};

// `columns` of at least 1 (0 counts as 1).
Flow flow(std::size_t columns, std::span<const Item> items);

// The smallest limit at which the greedy packing of `heights` fits in `columns`, and the column
// of every height under it.
struct Balanced {
    float limit = 0.0f;
    std::vector<std::size_t> column_of;
};
Balanced balance(std::span<const float> heights, std::size_t columns);

// A page `width` logical units wide: one column under 564 units, else a column per 282 units,
// each as wide as the page divided among them, rounded down.
struct Columns {
    std::size_t count = 1;
    float width = 0.0f;
    bool operator==(const Columns&) const = default;
};
Columns for_width(float width);

}  // namespace vantel::prefs::columns
