#pragma once
// A pattern cell's text: at most four single-byte characters held by value, so that drawing a
// row of cells allocates nothing.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::formats {

struct CellText {
    std::array<char, 4> chars{};
    std::uint8_t len = 0;

    // `overflow` names the invariant a too-long text breaks.
    void push(char c, const char* overflow) {
        if (len >= chars.size()) vantel_core::fatal(overflow);
        chars[len++] = c;
    }
    std::string_view view() const noexcept { return {chars.data(), len}; }
    bool operator==(std::string_view s) const noexcept { return view() == s; }
    bool operator==(const CellText& o) const noexcept { return view() == o.view(); }
};

inline char hex_digit(unsigned v) noexcept { return "0123456789ABCDEF"[v & 15u]; }

}  // namespace vantel_dsp::formats
