#pragma once
// Little-endian byte images for the tracker readers' tests: fields written at offsets, records
// appended and pointed at.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tracker_fixture {

struct Image {
    std::vector<std::uint8_t> bytes;

    explicit Image(std::size_t size = 0) : bytes(size, 0) {}

    void grow(std::size_t end) {
        if (bytes.size() < end) bytes.resize(end, 0);
    }
    void put(std::size_t at, std::uint64_t value, std::size_t width) {
        grow(at + width);
        for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    void u8(std::size_t at, std::uint8_t v) { put(at, v, 1); }
    void u16(std::size_t at, std::uint16_t v) { put(at, v, 2); }
    void u32(std::size_t at, std::uint32_t v) { put(at, v, 4); }
    void text(std::size_t at, std::string_view s) {
        grow(at + s.size());
        if (!s.empty()) std::memcpy(bytes.data() + at, s.data(), s.size());
    }
    void raw(std::size_t at, const std::vector<std::uint8_t>& b) {
        grow(at + b.size());
        // An empty vector's data() may be null, which memcpy must not see even for 0 bytes.
        if (!b.empty()) std::memcpy(bytes.data() + at, b.data(), b.size());
    }
    // Appends `b` at the next multiple of `align`; returns where it went.
    std::size_t append(const std::vector<std::uint8_t>& b, std::size_t align = 1) {
        const std::size_t at = (bytes.size() + align - 1) / align * align;
        raw(at, b);
        if (b.empty()) grow(at);
        return at;
    }
};

// A bit stream written least significant bit first, as IT's sample compression reads it.
struct Bits {
    std::vector<std::uint8_t> bytes;
    unsigned bit = 0;

    Bits& put(std::uint32_t value, unsigned width) {
        for (unsigned i = 0; i < width; ++i) {
            if (bit == 0) bytes.push_back(0);
            bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << bit);
            bit = (bit + 1) % 8;
        }
        return *this;
    }
    // The stream as one compressed block: its two-byte length, then the bytes.
    std::vector<std::uint8_t> block() const {
        // Sized once: GCC 12 at -O3 misreads the bounds of an insert into the two-byte head.
        std::vector<std::uint8_t> out(2 + bytes.size());
        out[0] = static_cast<std::uint8_t>(bytes.size());
        out[1] = static_cast<std::uint8_t>(bytes.size() >> 8);
        std::copy(bytes.begin(), bytes.end(), out.begin() + 2);
        return out;
    }
};

// A sample in the 4-bit delta-table packing and its plain 8-bit twin: `packed` holds the delta
// table and two frames a byte (low nibble first), `plain` the signed bytes they decode to.
struct PackedTwin {
    std::vector<std::uint8_t> packed, plain;
};

inline PackedTwin packed_twin(std::size_t frames) {
    static constexpr std::int8_t table[16] = {0, 1, 3, 7, 15, 31, 63, 127, -1, -3, -7, -15, -31, -63, -127, -128};
    PackedTwin t;
    for (std::int8_t d : table) t.packed.push_back(static_cast<std::uint8_t>(d));
    std::uint8_t acc = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint8_t nibble = static_cast<std::uint8_t>((i * 5 + i / 3) % 16);
        acc = static_cast<std::uint8_t>(acc + static_cast<std::uint8_t>(table[nibble]));
        t.plain.push_back(acc);
        if (i % 2 == 0)
            t.packed.push_back(nibble);
        else
            t.packed.back() = static_cast<std::uint8_t>(t.packed.back() | (nibble << 4));
    }
    return t;
}

}  // namespace tracker_fixture
