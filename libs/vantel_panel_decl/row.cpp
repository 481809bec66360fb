/*
 * Splits a row in two passes: the first sums the fixed widths and counts the flex items, the
 * second places each window after the one before it.
 */
#include "vantel_panel_decl/row.hpp"

#include <algorithm>

namespace vantel_panel_decl::row {

template <std::size_t N>
std::array<PxWindow, N> row_windows(float total, float margin, float spacing, const std::array<RowItem, N>& items) {
    float fixed = 0.0f;
    std::size_t flex = 0;
    for (const auto& item : items) {
        if (const auto* f = std::get_if<RowItem::Fixed>(&item.v))
            fixed += f->width;
        else
            ++flex;
    }
    const float gaps = N > 1 ? spacing * static_cast<float>(N - 1) : 0.0f;
    // With total 100, margin 10, spacing 5 and items Fixed 30 and Flex, 45 is left, and the
    // windows start at 10 and 45. In an overfull row flex items get 0 while fixed ones keep their
    // width and can run past the end.
    const float left = std::max(0.0f, total - 2.0f * margin - gaps - fixed);
    const float share = flex > 0 ? left / static_cast<float>(flex) : 0.0f;

    std::array<PxWindow, N> out{};
    float at = margin;
    for (std::size_t i = 0; i < N; ++i) {
        const auto* f = std::get_if<RowItem::Fixed>(&items[i].v);
        out[i] = PxWindow{at, f ? f->width : share};
        at = out[i].start + out[i].width + spacing;
    }
    return out;
}

template std::array<PxWindow, 2> row_windows<2>(float, float, float, const std::array<RowItem, 2>&);

}  // namespace vantel_panel_decl::row
