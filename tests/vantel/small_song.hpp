#pragma once
// A tracker file small enough to build in a test.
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

}  // namespace vantel_test
