#pragma once
// UTF-8: appending one code point, and reading bytes that may not be valid text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantel_core {

inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code points of `bytes`, each maximal invalid subsequence read as one U+FFFD.
std::vector<char32_t> decode_lossy(std::span<const std::uint8_t> bytes);
// `text` with each maximal invalid subsequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

}  // namespace vantel_core
