/*
 * Turns bytes into base64 text and back. Both directions share one alphabet: encode indexes it
 * directly, while decode uses an inverse table built from it at compile time. Each works on a
 * 24-bit value that stands for three bytes or four symbols, and a short last group is filled up
 * with zero bits.
 */
#include "vantel_dsp/sample/base64.hpp"

#include <array>

#include <fmt/format.h>

namespace vantel_dsp::sample::base64 {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a byte to its 6-bit value, or to -1 outside the alphabet. "=" is -1 too, so misplaced
// padding ends up as an invalid symbol. Lookups cast to unsigned first, as a plain char may be
// negative.
constexpr std::array<std::int8_t, 256> kValues = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        t[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}();

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Four symbols for each started group of three bytes: 4 bytes need 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes are left. The single byte 0x4D gives the values 19 and 16, so the text is
    // "TQ==".
    if (rest > 0) {
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

vantel_core::Result<std::vector<std::uint8_t>> decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return vantel_core::err(fmt::format("the text's length {} is not a multiple of 4", text.size()));
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t v = 0;
        int pad = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // Padding counts only in the last two places of the final group. Shifting in six zero
            // bits keeps the first byte at bit 16.
            if (c == '=' && last && j >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            const std::int8_t d = kValues[static_cast<std::uint8_t>(c)];
            // The second test refuses a symbol after padding, as in "TQ=A".
            if (d < 0 || pad > 0)
                return vantel_core::err(fmt::format("invalid symbol {} at offset {}",
                                                    static_cast<unsigned>(static_cast<std::uint8_t>(c)), i + j));
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        // The bits below the last whole byte must be zero, as the encoder leaves them.
        if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0))
            return vantel_core::err(fmt::format("invalid last symbol at offset {}", i + 3 - pad));
        // Each "=" takes away one byte, so "TQ==" yields just 0x4D.
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

}  // namespace vantel_dsp::sample::base64
