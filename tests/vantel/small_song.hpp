#pragma once
// A tracker file small enough to build in a test.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vantel_test {

// A 4-channel ProTracker song: one looped 2000-frame sample struck on channel 0 every 16 rows,
// and with `second_channel` on channel 1 eight rows later.
inline std::string small_song(bool second_channel = false) {
    std::string b(1084 + 1024 + 2000, '\0');
    b.replace(1080, 4, "M.K.");
    b.replace(20, 4, "tone");
    b[20 + 22] = 1000 >> 8, b[20 + 23] = static_cast<char>(1000 & 0xFF), b[20 + 25] = 64;
    b[20 + 28] = static_cast<char>(1000 >> 8), b[20 + 29] = static_cast<char>(1000 & 0xFF);  // loop the whole sample
    b[950] = 1;
    for (int row = 0; row < 64; row += 16) {
        char* c = &b[1084 + row * 16];
        c[0] = 0x01, c[1] = static_cast<char>(0xAC), c[2] = 0x10;
        if (second_channel) {
            char* d = &b[1084 + (row + 8) * 16 + 4];
            d[0] = 0x01, d[1] = static_cast<char>(0x1D), d[2] = 0x10;
        }
    }
    for (int i = 0; i < 2000; ++i) b[2108 + i] = static_cast<char>((i % 40) < 20 ? 0x60 : 0xA0);
    return b;
}

// An XM song of one channel: an instrument whose volume envelope holds at 64 on its sustain
// point and then falls straight to a last point of 0 one tick later, playing a looped constant
// level, so that a step in the render is a step of its gain. A note on row 0, its key-off on row
// 4 (speed 6 at 125 BPM: a row is 5292 frames, a tick 882).
inline std::string key_off_song() {
    std::string b(336, '\0');
    auto put = [&b](std::size_t at, std::uint32_t v, std::size_t width) {
        if (b.size() < at + width) b.resize(at + width, '\0');
        for (std::size_t i = 0; i < width; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b.replace(0, 17, "Extended Module: ");
    b.replace(17, 6, "keyoff");
    b[37] = 0x1A;
    b.replace(38, 20, "FastTracker v2.00   ");
    put(58, 0x0104, 2), put(60, 276, 4);
    put(64, 1, 2), put(68, 1, 2), put(70, 1, 2), put(72, 1, 2), put(74, 1, 2), put(76, 6, 2), put(78, 125, 2);
    // The pattern: 8 rows, packed cells.
    const std::string cells = std::string("\x83\x31\x01\x80\x80\x80\x81\x61\x80\x80\x80", 11);
    const std::size_t p = b.size();
    put(p, 9, 4), put(p + 5, 8, 2), put(p + 7, static_cast<std::uint32_t>(cells.size()), 2);
    b += cells;
    const std::size_t i = b.size();
    put(i, 263, 4), put(i + 27, 1, 2), put(i + 29, 40, 4);
    const std::uint16_t points[3][2] = {{0, 64}, {2, 64}, {3, 0}};
    for (std::size_t k = 0; k < 3; ++k) put(i + 129 + 4 * k, points[k][0], 2), put(i + 131 + 4 * k, points[k][1], 2);
    put(i + 225, 3, 1), put(i + 227, 1, 1), put(i + 233, 1 | 2, 1);  // envelope on, sustain on point 1
    const std::size_t h = i + 263;
    put(h, 2000, 4), put(h + 8, 2000, 4), put(h + 12, 64, 1), put(h + 14, 1, 1), put(h + 15, 128, 1);
    b.resize(h + 40 + 2000, '\0');
    b[h + 40] = 64;  // delta-coded: 0.5 on every frame
    return b;
}

}  // namespace vantel_test
