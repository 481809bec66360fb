#pragma once
// The inner size of the window in pixels, width then height; neither side is ever 0.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "vantel_core/notation/notation.hpp"

namespace vantel::window_size {

struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The window's size when the app state keeps none.
inline constexpr WindowSize kDefault{1920, 1080};
// The smallest window in which the title bar, its menus and a few panels still fit.
inline constexpr WindowSize kSmallest{640, 400};
// The largest side asked of the display when its usable area is not known: what every GL
// driver takes for a drawable.
inline constexpr std::uint32_t kLargestSide = 8192;

// `kept` brought into the display's usable area (`usable`, when it is known) and up to
// kSmallest; a display smaller than kSmallest gives its own size. A size from an app state
// that another display wrote, or that was edited by hand, opens a window that can be used.
constexpr WindowSize fit(WindowSize kept, std::optional<WindowSize> usable) {
    const WindowSize most =
        usable && usable->width > 0 && usable->height > 0 ? *usable : WindowSize{kLargestSide, kLargestSide};
    return {std::min(std::max(kept.width, kSmallest.width), most.width),
            std::min(std::max(kept.height, kSmallest.height), most.height)};
}

}  // namespace vantel::window_size

// Saved as (1280, 720); a pair with a 0 side is refused, since no window opens at that size.
template <>
struct vantel_core::notation::Codec<vantel::window_size::WindowSize> {
    static void write(Writer& w, const vantel::window_size::WindowSize& s) {
        write_value(w, std::pair<std::uint32_t, std::uint32_t>{s.width, s.height});
    }
    static void read(Reader& r, vantel::window_size::WindowSize& s) {
        const std::size_t at = (r.skip_space(), r.offset());
        std::pair<std::uint32_t, std::uint32_t> pair;
        read_value(r, pair);
        if (pair.first == 0 || pair.second == 0) r.fail_at(at, "a window size must have an area");
        s = {pair.first, pair.second};
    }
};
