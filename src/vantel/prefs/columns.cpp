#include "vantel/prefs/columns.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

namespace vantel::prefs::columns {

namespace {

// The greedy packing at `limit`: an item that would overflow a column that already holds
// something opens the next one; answers the last item's column.
std::size_t pack(std::span<const float> heights, float limit, std::vector<std::size_t>* column_of) {
    float total = 0.0f;
    std::size_t column = 0;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        if (total > 0.0f && total + heights[i] > limit) {
            ++column;
            total = 0.0f;
        }
        total += heights[i];
        if (column_of) (*column_of)[i] = column;
    }
    return column;
}

}  // namespace

Balanced balance(std::span<const float> heights, std::size_t columns) {
    columns = std::max<std::size_t>(columns, 1);
    Balanced out;
    out.column_of.assign(heights.size(), 0);
    if (heights.empty()) return out;
    bool found = false;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        float sum = 0.0f;
        for (std::size_t j = i; j < heights.size(); ++j) {
            sum += heights[j];
            // Total order, so a NaN height cannot leave the run without a limit.
            if (found && std::strong_order(sum, out.limit) != std::strong_ordering::less) continue;
            if (pack(heights, sum, nullptr) < columns) {
                out.limit = sum;
                found = true;
            }
        }
    }
    if (!found) {
        // Only heights that are negative or not numbers can leave even the whole run's sum
        // unfit; such a run stands in one column.
        for (float h : heights) out.limit += h;
        return out;
    }
    pack(heights, out.limit, &out.column_of);
    return out;
}

Flow flow(std::size_t columns, std::span<const Item> items) {
    columns = std::max<std::size_t>(columns, 1);
    Flow out;
    out.lanes.reserve(items.size());
    float y = 0.0f;
    std::vector<float> heights;
    std::vector<float> cursors;
    std::size_t i = 0;
    while (i < items.size()) {
        if (items[i].span == Span::Full) {
            out.lanes.push_back({Lane::full(), y});
            y += items[i].extent.drawn;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < items.size() && items[end].span == Span::Column) ++end;
        heights.clear();
        for (std::size_t k = i; k < end; ++k) heights.push_back(items[k].extent.balance);
        const Balanced balanced = balance(heights, columns);
        cursors.assign(columns, y);
        std::size_t last = 0;
        for (std::size_t k = i; k < end; ++k) {
            // The packing never opens more than `columns` for the limit it found, but a run it
            // could not balance stays in the last column rather than past it.
            last = std::min(balanced.column_of[k - i], columns - 1);
            out.lanes.push_back({Lane::in_column(last), cursors[last]});
            cursors[last] += items[k].extent.drawn;
        }
        float bottom = y;
        for (float c : cursors) bottom = std::max(bottom, c);
        out.bands.push_back({last + 1, y, bottom});
        y = bottom;
        i = end;
    }
    out.height = y;
    return out;
}

Columns for_width(float width) {
    if (!(width >= 564.0f) || !std::isfinite(width)) return {1, width};
    const float n = std::floor(width / 282.0f);
    return {static_cast<std::size_t>(n), std::floor(width / n)};
}

}  // namespace vantel::prefs::columns
