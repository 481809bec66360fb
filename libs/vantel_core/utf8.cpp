/*
 * Decodes bytes to code points in one forward pass that accepts any input, and makes valid UTF-8
 * by encoding the result again.
 */
#include "vantel_core/utf8.hpp"

namespace vantel_core {

std::vector<char32_t> decode_lossy(std::span<const std::uint8_t> s) {
    constexpr char32_t replacement = 0xFFFD;
    std::vector<char32_t> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int need = 0;
        // Bounds for the second byte alone: 0xA0 after 0xE0 and 0x90 after 0xF0 refuse overlong
        // forms, 0x9F after 0xED refuses surrogates, and 0x8F after 0xF4 stops at U+10FFFF.
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out.push_back(replacement);
            ++i;
            continue;
        }
        char32_t c = b & (0x3F >> need);
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            const std::uint8_t first_lo = k == 0 ? lo : 0x80, first_hi = k == 0 ? hi : 0xBF;
            if (j >= s.size() || s[j] < first_lo || s[j] > first_hi) {
                ok = false;
                break;
            }
            c = (c << 6) | (s[j] & 0x3F);
        }
        out.push_back(ok ? c : replacement);
        // On failure `j` rests on the offending byte, which is read afresh: E2 82 41 gives U+FFFD,
        // then `A`.
        i = j;
    }
    return out;
}

std::string lossy_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    std::string out;
    // Only a first guess: one invalid byte grows to three.
    out.reserve(text.size());
    for (char32_t c : decode_lossy(std::span<const std::uint8_t>(p, text.size()))) append_utf8(out, c);
    return out;
}

}  // namespace vantel_core
