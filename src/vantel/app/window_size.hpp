#pragma once
// The inner size of the window in pixels, width then height; neither side is ever 0.
#include <cstdint>

#include "vantel_core/notation/notation.hpp"

namespace vantel::window_size {

struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const WindowSize&) const = default;
};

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
