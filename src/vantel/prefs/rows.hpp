#pragma once
// The small pieces every row of the dock shares: the chip flow onto lines and the recording of
// a drawn part cut to what is visible of it.
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "vantel/utils/geometry.hpp"

namespace vantel::prefs::rows {

struct Placed {
    std::size_t line = 0;
    float x = 0.0f;  // pixels from the row's left
    bool operator==(const Placed&) const = default;
};
struct Flowed {
    std::vector<Placed> items;
    std::size_t lines = 1;
    bool operator==(const Flowed&) const = default;
};

// Items of the given pixel widths (room beside the label included) onto lines across a row
// `width` pixels wide at UI scale `s`: 16·s in from each side, 8·s apart; an item first on its
// line stays there however wide it is.
Flowed flow(const std::vector<float>& widths, float width, float s);

// The part of `r` inside `clip`, when any.
std::optional<graphics::Rect> shown(graphics::Rect r, graphics::Rect clip);

// Appends (part, the visible part of its rectangle) when something of it is visible.
template <class P>
void push_shown(std::vector<std::pair<P, graphics::Rect>>& parts, P part, graphics::Rect r, graphics::Rect clip) {
    if (const auto v = shown(r, clip)) parts.emplace_back(std::move(part), *v);
}

}  // namespace vantel::prefs::rows
