#pragma once
// Positions and sizes on the canvas cell grid, and the pixel measure of cells and port runs.
// One grid cell is 32 canvas units; on a panel a cell is 24 px with 8 px between cells.
#include <cstdint>
#include <span>

#include <fmt/format.h>

namespace vantel_panel_decl::grid {

inline constexpr float kCellPx = 24.0f;
inline constexpr float kGapPx = 8.0f;
// A cell position lies this far per cell from its origin.
inline constexpr float kCellPitchPx = 32.0f;

struct GridPos {
    std::int32_t x = 0;
    std::int32_t y = 0;
    constexpr auto operator<=>(const GridPos&) const = default;

    // Saved as (x: 12, y: -3); a position without either is no position.
    template <class V>
    void fields(V& v) {
        v.required("x", x);
        v.required("y", y);
    }
};

struct GridSize {
    std::uint16_t w = 0;
    std::uint16_t h = 0;
    constexpr bool operator==(const GridSize&) const = default;

    // Saved as (w: 3, h: 2); no file carries one yet.
    template <class V>
    void fields(V& v) {
        v.required("w", w);
        v.required("h", h);
    }
};

// A panel's footprint on the canvas.
struct GridRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t w = 0;
    std::uint16_t h = 0;
    constexpr bool operator==(const GridRect&) const = default;
};

// How much edge one port takes.
struct PortFootprint {
    std::uint8_t kind = 0;
    bool wide = false;
};

// A span of n cells: 24n + 8(n - 1) px, 0 for none.
constexpr float cells_px(std::uint32_t n) noexcept {
    return n == 0 ? 0.0f : kCellPx * static_cast<float>(n) + kGapPx * static_cast<float>(n - 1);
}

// The least n >= 1 whose measure reaches px (65535 at most).
constexpr std::uint16_t cells_for_px(float px) noexcept {
    if (!(px > kCellPx)) return 1;  // also catches NaN
    if (px >= cells_px(65535)) return 65535;
    // (px + 8) / 32 rounded up, then settled against the measure itself so rounding cannot
    // land one off.
    auto n = static_cast<std::uint32_t>((px + kGapPx) / (kCellPx + kGapPx));
    while (n > 1 && cells_px(n - 1) >= px) --n;
    while (cells_px(n) < px) ++n;
    return static_cast<std::uint16_t>(n);
}

// The px length a run of ports needs along an edge: 8, plus 16 a port of kind 0 or 1, else 24
// when wide and 16 when not.
constexpr float port_span_px(std::span<const PortFootprint> ports) noexcept {
    float px = 8.0f;
    for (const auto& p : ports) px += (p.kind <= 1 || !p.wide) ? 16.0f : 24.0f;
    return px;
}

}  // namespace vantel_panel_decl::grid

// "GridPos { x: 12, y: -3 }"
template <>
struct fmt::formatter<vantel_panel_decl::grid::GridPos> : fmt::formatter<fmt::string_view> {
    template <class Ctx>
    auto format(const vantel_panel_decl::grid::GridPos& p, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "GridPos {{ x: {}, y: {} }}", p.x, p.y);
    }
};
template <>
struct fmt::formatter<vantel_panel_decl::grid::GridRect> : fmt::formatter<fmt::string_view> {
    template <class Ctx>
    auto format(const vantel_panel_decl::grid::GridRect& r, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "GridRect {{ x: {}, y: {}, w: {}, h: {} }}", r.x, r.y, r.w, r.h);
    }
};
