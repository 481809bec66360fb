#pragma once
// The split of a row into windows: fixed widths and equal shares of what is left.
#include <array>
#include <cstddef>
#include <variant>

namespace vantel_panel_decl::row {

struct RowItem {
    struct Fixed {
        float width = 0.0f;
    };
    struct Flex {};
    std::variant<Fixed, Flex> v;

    constexpr RowItem(Fixed f) : v(f) {}
    constexpr RowItem(Flex f) : v(f) {}
};

struct PxWindow {
    float start = 0.0f;
    float width = 0.0f;
    constexpr bool operator==(const PxWindow&) const = default;
};

// Lays the windows along a row of `total` px, `margin` px before the first and after the last and
// `spacing` px between neighbours. Flex items share what the fixed ones leave, never less than 0.
// Instantiated for two items.
template <std::size_t N>
std::array<PxWindow, N> row_windows(float total, float margin, float spacing, const std::array<RowItem, N>& items);

extern template std::array<PxWindow, 2> row_windows<2>(float, float, float, const std::array<RowItem, 2>&);

}  // namespace vantel_panel_decl::row
