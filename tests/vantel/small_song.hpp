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

// Little-endian numbers written into a file being built, which grows to hold them.
inline void put_le(std::string& b, std::size_t at, std::uint32_t v, std::size_t width) {
    if (b.size() < at + width) b.resize(at + width, '\0');
    for (std::size_t i = 0; i < width; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// An XM song of one channel at speed 6 and 125 BPM (a row is 5292 frames, a tick 882) with 8
// rows of the given packed cells and one instrument playing a looped 2000-frame 8-bit sample,
// its frames given as deltas. With `envelope` the instrument's volume envelope holds at 64 on
// its sustain point and then falls straight to a last point of 0 one tick later.
inline std::string one_channel_xm(const std::string& cells, bool envelope, const std::string& deltas) {
    std::string b(336, '\0');
    auto put = [&b](std::size_t at, std::uint32_t v, std::size_t width) { put_le(b, at, v, width); };
    b.replace(0, 17, "Extended Module: ");
    b.replace(17, 6, "keyoff");
    b[37] = 0x1A;
    b.replace(38, 20, "FastTracker v2.00   ");
    put(58, 0x0104, 2), put(60, 276, 4);
    put(64, 1, 2), put(68, 1, 2), put(70, 1, 2), put(72, 1, 2), put(74, 1, 2), put(76, 6, 2), put(78, 125, 2);
    const std::size_t p = b.size();
    put(p, 9, 4), put(p + 5, 8, 2), put(p + 7, static_cast<std::uint32_t>(cells.size()), 2);
    b += cells;
    const std::size_t i = b.size();
    put(i, 263, 4), put(i + 27, 1, 2), put(i + 29, 40, 4);
    if (envelope) {
        const std::uint16_t points[3][2] = {{0, 64}, {2, 64}, {3, 0}};
        for (std::size_t k = 0; k < 3; ++k)
            put(i + 129 + 4 * k, points[k][0], 2), put(i + 131 + 4 * k, points[k][1], 2);
        put(i + 225, 3, 1), put(i + 227, 1, 1), put(i + 233, 1 | 2, 1);  // envelope on, sustain on point 1
    }
    const std::size_t h = i + 263;
    put(h, 2000, 4), put(h + 8, 2000, 4), put(h + 12, 64, 1), put(h + 14, 1, 1), put(h + 15, 128, 1);
    b.resize(h + 40 + 2000, '\0');
    b.replace(h + 40, deltas.size(), deltas);
    return b;
}

// A note on row 0 of a looped constant level (0.5 on every frame), so that a step in the render
// is a step of its gain, and its key-off on row 4.
inline std::string key_off_song() {
    return one_channel_xm(std::string("\x83\x31\x01\x80\x80\x80\x81\x61\x80\x80\x80", 11), true, std::string(1, 64));
}

// A square wave of period 40 frames and level 0.25, as the deltas of 2000 8-bit frames.
inline std::string square_deltas() {
    std::string d(2000, '\0');
    d[0] = 32;
    for (std::size_t f = 20; f < d.size(); f += 20) d[f] = static_cast<char>((f / 20) % 2 ? -64 : 64);
    return d;
}

// A note on row 0 started 0x10 pages (4096 frames) into the 2000-frame sample, past its end, and
// the same note on row 4 started one page (256 frames) in.
inline std::string offset_past_end_song() {
    return one_channel_xm(std::string("\x9B\x31\x01\x09\x10\x80\x80\x80\x9B\x31\x01\x09\x01\x80\x80\x80", 16), false,
                          square_deltas());
}

// An IT song without instruments (its samples played directly) of one channel at speed 6 and
// 125 BPM, 16 rows: sample 1 struck on row 0 and keyed off on row 4, then sample 2 (silent)
// struck on row 8. Sample 1 is 2000 frames of a square wave whose first 1000 frames are a
// sustain loop and whose last 1000 are its loop.
inline std::string sample_mode_key_off_song() {
    std::string b(192, '\0');
    auto put = [&b](std::size_t at, std::uint32_t v, std::size_t width) { put_le(b, at, v, width); };
    b.replace(0, 4, "IMPM");
    b.replace(4, 7, "keyoff2");
    put(32, 2, 2), put(34, 0, 2), put(36, 2, 2), put(38, 1, 2);  // orders, instruments, samples, patterns
    put(40, 0x0214, 2), put(42, 0x0214, 2), put(44, 1 | 8, 2);   // stereo, linear slides, no instruments
    b[48] = static_cast<char>(128), b[49] = 48, b[50] = 6, b[51] = 125, b[52] = static_cast<char>(128);
    for (std::size_t c = 0; c < 64; ++c) b[64 + c] = 32, b[128 + c] = 64;
    b += std::string("\x00\xFF", 2);
    const std::size_t table = b.size();
    b.resize(table + 12, '\0');
    const std::size_t samples = b.size();
    b.resize(samples + 160, '\0');
    const std::size_t pattern = b.size();
    const std::string rows = std::string("\x81\x03\x3C\x01\x00", 5) + std::string(3, '\0') +
                             std::string("\x81\x01\xFF\x00", 4) + std::string(3, '\0') +
                             std::string("\x81\x03\x3C\x02\x00", 5) + std::string(7, '\0');
    put(pattern, static_cast<std::uint32_t>(rows.size()), 2), put(pattern + 2, 16, 2);
    b.resize(pattern + 8, '\0');
    b += rows;
    const std::size_t data = b.size();
    b.resize(data + 4000, '\0');
    for (std::size_t f = 0; f < 2000; ++f) b[data + f] = static_cast<char>((f % 40) < 20 ? 32 : -32);
    for (std::size_t s = 0; s < 2; ++s) {
        const std::size_t h = samples + 80 * s;
        put(table + 4 * s, static_cast<std::uint32_t>(h), 4);
        b.replace(h, 4, "IMPS");
        b[h + 17] = 64, b[h + 19] = 64, b[h + 46] = 1;
        b[h + 18] = static_cast<char>(s == 0 ? 1 | 16 | 32 : 1);  // data, loop, sustain loop
        put(h + 48, 2000, 4), put(h + 52, 1000, 4), put(h + 56, 2000, 4), put(h + 60, 8363, 4);
        put(h + 64, 0, 4), put(h + 68, 1000, 4), put(h + 72, static_cast<std::uint32_t>(data + 2000 * s), 4);
    }
    put(table + 8, static_cast<std::uint32_t>(pattern), 4);
    return b;
}

}  // namespace vantel_test
