/*
 * Builds whole module files in memory as byte strings. `song` picks a writer by format; the writer
 * clamps the recipe, has `score` draw the cells and order list, then lays out header, instruments,
 * patterns and sample data at the offsets its format fixes. The random draws come from one
 * generator seeded by the recipe, so adding, removing or moving a single draw changes what follows
 * it in that song. Pointers to blocks not yet written are reserved as zeros and filled in once the
 * block's place is known.
 */
#pragma once
// Tracker songs written from a seed, as their trackers write them: MOD, S3M, XM and IT of any
// channel count the format holds, with instruments that use what each format offers (volume,
// pan and pitch envelopes, auto-vibrato, random volume and pan, every new-note action) and an
// order list of several minutes. The import benchmark renders them, and the tests that hold a
// render steady across worker counts play them, so that neither depends on a stored file.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/splitmix.hpp"

namespace vantel_test::songs {

enum class Format { Mod, S3m, Xm, It };

struct Recipe {
    Format format = Format::It;
    // Each writer clamps this and `instruments` to its format's range instead of refusing, so a
    // MOD recipe with 2 channels comes out with 4.
    std::size_t channels = 4;     // MOD 4 to 32, S3M 1 to 32, XM 2 to 32, IT 1 to 64
    std::size_t instruments = 8;  // MOD at most 31, S3M at most 99, XM and IT at most 128
    std::uint64_t seed = 1;
    double minutes = 5.0;  // the order list's length at the song's speed and tempo
    // Of the notes a channel plays, how many in a hundred rows; the rest of the rows are empty or
    // carry an effect alone.
    unsigned notes_per_100_rows = 30;
};

// The file extension a player knows the format by.
inline const char* extension(Format f) {
    switch (f) {
        case Format::Mod: return "mod";
        case Format::S3m: return "s3m";
        case Format::Xm: return "xm";
        case Format::It: return "it";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

namespace detail {

// Writes the low `width` bytes of `v`, lowest first, growing the string with zeros when the field
// lies past its end: 0x1320 in two bytes becomes 20 13. `width` must not exceed 4, the bytes `v`
// has.
inline void le(std::string& b, std::size_t at, std::uint32_t v, std::size_t width) {
    if (b.size() < at + width) b.resize(at + width, '\0');
    for (std::size_t i = 0; i < width; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
// The same with the highest byte first, which MOD uses for its 16-bit fields: 1000 is written as
// 03 E8.
inline void be(std::string& b, std::size_t at, std::uint32_t v, std::size_t width) {
    if (b.size() < at + width) b.resize(at + width, '\0');
    for (std::size_t i = 0; i < width; ++i) b[at + i] = static_cast<char>(v >> (8 * (width - 1 - i)));
}
// Overwrites exactly the length of `s` and adds no terminator; the zeros already in the field pad
// it. Nothing cuts a long string, so the caller must keep it within its field.
inline void text(std::string& b, std::size_t at, const std::string& s) {
    if (b.size() < at + s.size()) b.resize(at + s.size(), '\0');
    b.replace(at, s.size(), s);
}

struct Rng {
    SplitMix64 g;
    explicit Rng(std::uint64_t seed) : g(seed) {}
    // Gives 0 to n - 1; `n` must not be zero, since it is a divisor.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(g() % n); }
    // Uses up one draw whatever the odds, even at 0 or 100, so changing a percentage does not
    // itself shift the sequence; the draws made inside the branch it guards do.
    bool chance(unsigned per_100) { return below(100) < per_100; }
};

// One instrument's sound: a few decaying harmonics, in signed 8-bit frames, with a loop over its
// second half for about half the instruments.
struct Tone {
    std::vector<std::int8_t> frames;
    bool looped = false;
    std::size_t loop_start = 0;
};

// Draws length, periods, harmonics and loop choice in that order, then computes the frames without
// further draws. The length is 2000 to 7999 frames.
inline Tone tone(Rng& r) {
    Tone t;
    const std::size_t n = 2000 + r.below(6000);
    // Whole periods over the frames, so that a loop over the second half joins without a click.
    const double periods = static_cast<double>(8 + r.below(24));
    const double h2 = r.below(60) / 100.0, h3 = r.below(40) / 100.0;
    t.looped = r.chance(50);
    t.loop_start = n / 2;
    t.frames.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = 2.0 * 3.14159265358979 * periods * static_cast<double>(i) / static_cast<double>(n);
        // A looped tone keeps its full level, as a fade would jump back up at each repeat; an
        // unlooped one falls in a straight line towards silence.
        const double decay = t.looped ? 1.0 : 1.0 - static_cast<double>(i) / static_cast<double>(n);
        // Dividing by the sum of the harmonic weights keeps the value within -1 to 1, so the
        // scaled frame stays within -100 to 100 and fits a signed byte.
        const double v = (std::sin(x) + h2 * std::sin(2 * x) + h3 * std::sin(3 * x)) / (1.0 + h2 + h3);
        t.frames[i] = static_cast<std::int8_t>(std::lround(100.0 * decay * v));
    }
    return t;
}

// One cell as the generator thinks of it, before a format writes it: `note` 0 none, 1 to 96 a
// note (1 = C-0), 97 a key-off; `volume` 0 none, else 1 + the volume 0 to 64; `pan` 0 none, else
// 1 + the position 0 to 64; `vibrato` a depth 0 to 15 (0 none).
struct Cell {
    // The fields below that store a value plus one do so to keep zero free for "none": volume 1 is
    // an explicit volume of 0, and volume 65 is 64.
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t pan = 0;
    std::uint8_t vibrato = 0;
    bool slide_down = false;
};

// The patterns of a song: `patterns` of 64 rows over `channels`, the order list long enough for
// `minutes` at speed 6 and 125 BPM (7.68 s a pattern), its entries drawn from the patterns.
struct Score {
    std::vector<std::vector<Cell>> patterns;  // row by row, channel by channel
    std::vector<std::uint8_t> orders;
};

// Fills the patterns, then the order list, from the shared generator. `lowest` and `highest` are
// cell notes, both included, and keep to the octaves the format's writer can express; `key_offs`
// is false for the formats whose writers have no form for note 97.
inline Score score(Rng& r, const Recipe& s, std::size_t patterns, std::uint8_t lowest, std::uint8_t highest,
                   bool key_offs) {
    Score sc;
    sc.patterns.resize(patterns);
    for (auto& p : sc.patterns) {
        p.resize(64 * s.channels);
        for (std::size_t ch = 0; ch < s.channels; ++ch) {
            for (std::size_t row = 0; row < 64; ++row) {
                // Cells are stored row by row but drawn channel by channel, so the index must stay
                // row * channels + channel; the writers read them in that order.
                Cell& c = p[row * s.channels + ch];
                if (r.chance(s.notes_per_100_rows)) {
                    c.note = static_cast<std::uint8_t>(lowest + r.below(highest - lowest + 1u));
                    c.instrument = static_cast<std::uint8_t>(1 + r.below(static_cast<std::uint32_t>(s.instruments)));
                    // Gives 17 to 65, which is a volume of 16 to 64, so no note is set to near
                    // silence here.
                    if (r.chance(40)) c.volume = static_cast<std::uint8_t>(1 + 16 + r.below(49));
                } else if (key_offs && r.chance(4)) {
                    c.note = 97;
                }
                if (r.chance(6)) c.pan = static_cast<std::uint8_t>(1 + r.below(65));
                if (r.chance(8)) c.vibrato = static_cast<std::uint8_t>(1 + r.below(15));
                // Vibrato and slide would compete for the cell's single effect, so a slide is
                // drawn only where there is no vibrato.
                if (!c.vibrato && r.chance(5)) c.slide_down = true;
            }
        }
    }
    // Rounds up to whole patterns: 5 minutes is 300 / 7.68 = 39.06, so 40 entries. The 7.68 is 64
    // rows of 6 ticks at 0.02 s, and holds only while the writers set speed 6 and tempo 125.
    const auto count = static_cast<std::size_t>(std::ceil(s.minutes * 60.0 / 7.68));
    for (std::size_t i = 0; i < count; ++i) sc.orders.push_back(static_cast<std::uint8_t>(r.below(patterns)));
    return sc;
}

// A random envelope of `points` points over up to `ticks` ticks, its values 0 to `top`.
struct Envelope {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> points;  // tick, value
    // An index into `points`, as the loop ends are; -1 means there is none.
    int sustain = -1;
    int loop_start = -1, loop_end = -1;
};

// Makes 3 to `most_points` points, so `most_points` must be at least 3. The writers pass the
// number of points their format's envelope block has room for.
inline Envelope envelope(Rng& r, std::uint8_t top, std::size_t most_points) {
    Envelope e;
    const std::size_t n = 3 + r.below(static_cast<std::uint32_t>(most_points - 2));
    std::uint16_t x = 0;
    for (std::size_t i = 0; i < n; ++i) {
        e.points.emplace_back(x, static_cast<std::uint8_t>(r.below(top + 1u)));
        // Ticks start at 0 and rise by 2 to 25 each time, so they are strictly increasing.
        x = static_cast<std::uint16_t>(x + 2 + r.below(24));
    }
    // Falls on any point but the last.
    if (r.chance(60)) e.sustain = static_cast<int>(r.below(static_cast<std::uint32_t>(n - 1)));
    if (r.chance(40)) {
        e.loop_start = static_cast<int>(r.below(static_cast<std::uint32_t>(n - 1)));
        // The end always lies after the start and within the points: with 5 points and a start of
        // 3, the draw is below 1, so the end is 4, the last index.
        e.loop_end = e.loop_start + 1 + static_cast<int>(r.below(static_cast<std::uint32_t>(n - 1 - e.loop_start)));
    }
    return e;
}

// The recipe with its channels and instruments brought within what the format holds.
inline Recipe within(Recipe s, std::size_t fewest_channels, std::size_t most_channels, std::size_t most_instruments) {
    s.channels = std::clamp<std::size_t>(s.channels, fewest_channels, most_channels);
    s.instruments = std::clamp<std::size_t>(s.instruments, 1, most_instruments);
    return s;
}

// Wider songs get more patterns: 4 channels give 4, 32 give 8 and 64 give 12.
inline std::size_t pattern_count(const Recipe& s) { return std::min<std::size_t>(12, 4 + s.channels / 8); }

// The MOD period of a note 0 (C-1) to 35 (B-3).
inline std::uint16_t mod_period(std::uint8_t n) {
    return static_cast<std::uint16_t>(std::lround(856.0 / std::pow(2.0, n / 12.0)));
}

}  // namespace detail

// The score is drawn before the tones, although the sample headers come first in the file. The
// tones are kept in a list because their frames follow the patterns.
inline std::string mod_song(const Recipe& s) {
    using namespace detail;
    Rng r(s.seed);
    const Recipe rp = within(s, 4, 32, 31);
    const std::size_t channels = rp.channels, instruments = rp.instruments;
    const Score sc = score(r, rp, pattern_count(rp), 1, 36, false);
    // The fixed header: 20 bytes of title, 31 sample headers of 30 bytes, the length and restart
    // bytes, 128 orders and a 4-byte tag. Unused sample headers stay zero.
    std::string b(1084, '\0');
    text(b, 0, "generated");
    std::vector<Tone> tones;
    for (std::size_t i = 0; i < instruments; ++i) {
        tones.push_back(tone(r));
        const Tone& t = tones.back();
        const std::size_t h = 20 + 30 * i;
        text(b, h, "tone " + std::to_string(i + 1));
        be(b, h + 22, static_cast<std::uint32_t>(t.frames.size() / 2), 2);
        b[h + 24] = static_cast<char>(r.below(16));  // finetune
        b[h + 25] = static_cast<char>(32 + r.below(33));
        be(b, h + 26, static_cast<std::uint32_t>(t.looped ? t.loop_start / 2 : 0), 2);
        // A repeat length of one word is how MOD marks a sample without a loop.
        be(b, h + 28, static_cast<std::uint32_t>(t.looped ? (t.frames.size() - t.loop_start) / 2 : 1), 2);
    }
    // The order table has 128 places, so a longer list is cut there.
    b[950] = static_cast<char>(std::min<std::size_t>(sc.orders.size(), 128));
    b[951] = 127;
    for (std::size_t i = 0; i < std::min<std::size_t>(sc.orders.size(), 128); ++i)
        b[952 + i] = static_cast<char>(sc.orders[i]);
    // The tag tells a player the channel count and must be four characters: "M.K." for 4, "8CHN"
    // for 8, "32CH" for 32.
    text(b, 1080,
         channels == 4   ? std::string("M.K.")
         : channels < 10 ? std::to_string(channels) + "CHN"
                         : std::to_string(channels) + "CH");
    for (const auto& p : sc.patterns)
        for (const Cell& c : p) {
            std::uint16_t period = c.note ? mod_period(static_cast<std::uint8_t>(c.note - 1)) : 0;
            std::uint8_t effect = 0, param = 0;
            // A MOD cell has one effect and no volume column, so the first that applies wins and
            // the others are dropped: vibrato, then pan, then volume, then slide. Pan 0 to 64 is
            // stretched to 0 to 255, with 256 capped.
            if (c.vibrato)
                effect = 4, param = static_cast<std::uint8_t>(0x40 | c.vibrato);
            else if (c.pan)
                effect = 8, param = static_cast<std::uint8_t>(std::min(255, (c.pan - 1) * 4));
            else if (c.volume)
                effect = 0xC, param = static_cast<std::uint8_t>(c.volume - 1);
            else if (c.slide_down)
                effect = 0xA, param = 0x02;
            const std::size_t at = b.size();
            b.resize(at + 4);
            // The instrument number is split around the 12-bit period: its high four bits go here
            // and its low four share the third byte with the effect. Instrument 17 with period 856
            // (0x358) and no effect gives 13 58 10 00.
            b[at] = static_cast<char>((c.instrument & 0xF0) | (period >> 8));
            b[at + 1] = static_cast<char>(period & 0xFF);
            b[at + 2] = static_cast<char>(((c.instrument & 0x0F) << 4) | effect);
            b[at + 3] = static_cast<char>(param);
        }
    for (const Tone& t : tones)
        for (std::int8_t f : t.frames) b.push_back(static_cast<char>(f));
    return b;
}

// Places instrument headers, then patterns, then sample data. The header positions are kept so
// that the last loop can fill in where each sample lies.
inline std::string s3m_song(const Recipe& s) {
    using namespace detail;
    Rng r(s.seed);
    const Recipe rp = within(s, 1, 32, 99);
    const std::size_t channels = rp.channels, instruments = rp.instruments;
    const Score sc = score(r, rp, pattern_count(rp), 25, 84, false);
    const std::size_t orders = sc.orders.size() + (sc.orders.size() % 2);  // even, as trackers write it
    std::string b(96, '\0');
    text(b, 0, "generated");
    b[28] = 0x1A, b[29] = 16;
    le(b, 32, static_cast<std::uint32_t>(orders), 2);
    le(b, 34, static_cast<std::uint32_t>(instruments), 2);
    le(b, 36, static_cast<std::uint32_t>(sc.patterns.size()), 2);
    // The second value declares the samples unsigned, which the sign flip on the frames at the end
    // must match.
    le(b, 40, 0x1320, 2), le(b, 42, 2, 2);
    text(b, 44, "SCRM");
    // Global volume 64, speed 6, tempo 125, stereo with a mix volume of 48; the last value says
    // that a table of channel pans follows the pointers.
    b[48] = 64, b[49] = 6, b[50] = 125, b[51] = static_cast<char>(0x80 | 48), b[53] = static_cast<char>(252);
    // Even channels go to left voices 0 to 7 and odd ones to right voices 8 to 15, repeating after
    // 16; 255 marks a channel as unused.
    for (std::size_t ch = 0; ch < 32; ++ch)
        b[64 + ch] = static_cast<char>(ch < channels ? ((ch & 1) ? 8 : 0) + (ch / 2) % 8 : 255);
    for (std::size_t i = 0; i < orders; ++i) b.push_back(static_cast<char>(i < sc.orders.size() ? sc.orders[i] : 255));
    const std::size_t ins_ptrs = b.size();
    const std::size_t pat_ptrs = ins_ptrs + 2 * instruments;
    const std::size_t pans = pat_ptrs + 2 * sc.patterns.size();
    b.resize(pans + 32, '\0');
    // Bit 0x20 marks the position as set; the low four bits hold it. All 32 entries are drawn
    // whatever the channel count.
    for (std::size_t ch = 0; ch < 32; ++ch) b[pans + ch] = static_cast<char>(0x20 | r.below(16));
    // Pads to the next multiple of 16 and returns that position. S3M pointers count in units of 16
    // bytes, so each block must begin through this before its pointer is written.
    auto para = [&b] {
        b.resize((b.size() + 15) / 16 * 16, '\0');
        return b.size();
    };
    std::vector<std::size_t> headers;
    for (std::size_t i = 0; i < instruments; ++i) {
        const std::size_t h = para();
        headers.push_back(h);
        le(b, ins_ptrs + 2 * i, static_cast<std::uint32_t>(h / 16), 2);
        b.resize(h + 80, '\0');
        b[h] = 1;
        text(b, h + 48, "tone " + std::to_string(i + 1));
        text(b, h + 76, "SCRS");
    }
    for (std::size_t p = 0; p < sc.patterns.size(); ++p) {
        const std::size_t at = para();
        le(b, pat_ptrs + 2 * p, static_cast<std::uint32_t>(at / 16), 2);
        std::string d;
        for (std::size_t row = 0; row < 64; ++row) {
            for (std::size_t ch = 0; ch < channels; ++ch) {
                const Cell& c = sc.patterns[p][row * channels + ch];
                // The low five bits carry the channel; bits 32, 64 and 128 announce a note with
                // instrument, a volume and a command. Channel 3 with a note and a volume gives 99.
                std::uint8_t what = static_cast<std::uint8_t>(ch);
                std::uint8_t cmd = 0, info = 0;
                // Volume has its own column here, so only vibrato, pan and slide compete for the
                // command. Pan is reduced to 16 steps: 64 / 4 = 16 is capped at 15.
                if (c.vibrato)
                    cmd = 8, info = static_cast<std::uint8_t>(0x40 | c.vibrato);
                else if (c.pan)
                    cmd = 19, info = static_cast<std::uint8_t>(0x80 | std::min(15, (c.pan - 1) / 4));
                else if (c.slide_down)
                    cmd = 4, info = 0x02;
                if (c.note) what |= 32;
                if (c.volume) what |= 64;
                if (cmd) what |= 128;
                // An empty cell is left out altogether; the reader knows the channel of the next
                // one from its own byte.
                if (what == ch) continue;
                d.push_back(static_cast<char>(what));
                if (c.note) {
                    const int n = c.note - 1;
                    // Octave in the high four bits, semitone in the low: cell note 25 is n = 24,
                    // written 0x20.
                    d.push_back(static_cast<char>(((n / 12) << 4) | (n % 12)));
                    d.push_back(static_cast<char>(c.instrument));
                }
                if (c.volume) d.push_back(static_cast<char>(c.volume - 1));
                if (cmd) d.push_back(static_cast<char>(cmd)), d.push_back(static_cast<char>(info));
            }
            // A zero byte ends the row, even one with no cells.
            d.push_back('\0');
        }
        // The stored length counts its own two bytes.
        le(b, at, static_cast<std::uint32_t>(d.size() + 2), 2);
        b += d;
    }
    for (std::size_t i = 0; i < instruments; ++i) {
        const Tone t = tone(r);
        const std::size_t at = para();
        const std::size_t h = headers[i];
        // The sample's position, in units of 16 bytes, is 24 bits wide: the top byte stands first,
        // then the low 16 bits.
        b[h + 13] = static_cast<char>((at / 16) >> 16);
        le(b, h + 14, static_cast<std::uint32_t>((at / 16) & 0xFFFF), 2);
        le(b, h + 16, static_cast<std::uint32_t>(t.frames.size()), 4);
        le(b, h + 20, static_cast<std::uint32_t>(t.looped ? t.loop_start : 0), 4);
        le(b, h + 24, static_cast<std::uint32_t>(t.frames.size()), 4);
        b[h + 28] = static_cast<char>(32 + r.below(33));
        b[h + 31] = t.looped ? 1 : 0;
        le(b, h + 32, 8363 + r.below(4000), 4);
        // Flipping the top bit turns signed frames into unsigned ones: 0 becomes 128 and -100
        // becomes 28.
        for (std::int8_t f : t.frames) b.push_back(static_cast<char>(static_cast<std::uint8_t>(f) ^ 0x80));
    }
    return b;
}

// Patterns come straight after the header, and each instrument is followed by its one sample
// header and frames, so the blocks are found by their sizes and no pointers are needed.
inline std::string xm_song(const Recipe& s) {
    using namespace detail;
    Rng r(s.seed);
    const Recipe rp = within(s, 2, 32, 128);
    const std::size_t channels = rp.channels, instruments = rp.instruments;
    const Score sc = score(r, rp, pattern_count(rp), 13, 84, true);
    const std::size_t orders = std::min<std::size_t>(sc.orders.size(), 256);
    std::string b(336, '\0');
    text(b, 0, "Extended Module: ");
    text(b, 17, "generated");
    b[37] = 0x1A;
    text(b, 38, "FastTracker v2.00   ");
    // The header size counts from its own field at 60, so 276 reaches 336, where the first pattern
    // starts.
    le(b, 58, 0x0104, 2), le(b, 60, 276, 4);
    le(b, 64, static_cast<std::uint32_t>(orders), 2), le(b, 68, static_cast<std::uint32_t>(channels), 2);
    le(b, 70, static_cast<std::uint32_t>(sc.patterns.size()), 2), le(b, 72, static_cast<std::uint32_t>(instruments), 2);
    le(b, 74, 1, 2), le(b, 76, 6, 2), le(b, 78, 125, 2);
    for (std::size_t i = 0; i < orders; ++i) b[80 + i] = static_cast<char>(sc.orders[i]);
    for (const auto& p : sc.patterns) {
        const std::size_t h = b.size();
        // The 9-byte pattern header is followed by unpacked cells of 5 bytes; 32 channels give
        // 10240 bytes, well within the 16-bit size.
        le(b, h, 9, 4), le(b, h + 5, 64, 2), le(b, h + 7, static_cast<std::uint32_t>(64 * channels * 5), 2);
        for (const Cell& c : p) {
            // The volume column sets volumes 0 to 64 as 0x10 to 0x50; zero leaves the column
            // empty.
            std::uint8_t vol = c.volume ? static_cast<std::uint8_t>(0x10 + c.volume - 1) : 0;
            std::uint8_t effect = 0, param = 0;
            if (c.vibrato)
                effect = 4, param = static_cast<std::uint8_t>(0x40 | c.vibrato);
            else if (c.pan)
                effect = 8, param = static_cast<std::uint8_t>(std::min(255, (c.pan - 1) * 4));
            else if (c.slide_down)
                effect = 0xA, param = 0x02;
            // The cell's numbering matches XM's, 97 being the key-off, so the note goes in
            // unchanged. Its top bit is clear, which marks the cell as unpacked.
            b.push_back(static_cast<char>(c.note));
            b.push_back(static_cast<char>(c.note == 97 ? 0 : c.instrument));
            b.push_back(static_cast<char>(vol));
            b.push_back(static_cast<char>(effect));
            b.push_back(static_cast<char>(param));
        }
    }
    for (std::size_t i = 0; i < instruments; ++i) {
        const std::size_t h = b.size();
        b.resize(h + 263, '\0');
        le(b, h, 263, 4);
        text(b, h + 4, "tone " + std::to_string(i + 1));
        le(b, h + 27, 1, 2), le(b, h + 29, 40, 4);
        std::uint8_t type[2] = {0, 0};
        // Volume envelope first, then pan. Each block has 48 bytes, 12 points of 4, hence the
        // limit of 12 passed to `envelope`. One not chosen keeps a type of zero, which is off.
        for (std::size_t k = 0; k < 2; ++k) {
            if (!r.chance(k == 0 ? 70 : 50)) continue;
            const Envelope e = envelope(r, 64, 12);
            for (std::size_t q = 0; q < e.points.size(); ++q) {
                le(b, h + 129 + 48 * k + 4 * q, e.points[q].first, 2);
                le(b, h + 131 + 48 * k + 4 * q, e.points[q].second, 2);
            }
            b[h + 225 + k] = static_cast<char>(e.points.size());
            type[k] = 1;
            if (e.sustain >= 0) b[h + 227 + 3 * k] = static_cast<char>(e.sustain), type[k] |= 2;
            if (e.loop_start >= 0)
                b[h + 228 + 3 * k] = static_cast<char>(e.loop_start),
                                b[h + 229 + 3 * k] = static_cast<char>(e.loop_end), type[k] |= 4;
        }
        b[h + 233] = static_cast<char>(type[0]), b[h + 234] = static_cast<char>(type[1]);
        if (r.chance(50)) {
            b[h + 235] = static_cast<char>(r.below(4));
            b[h + 236] = static_cast<char>(r.below(64));
            b[h + 237] = static_cast<char>(1 + r.below(15));
            b[h + 238] = static_cast<char>(1 + r.below(63));
        }
        le(b, h + 239, 64 + r.below(2000), 2);
        const Tone t = tone(r);
        const std::size_t sh = b.size();
        b.resize(sh + 40, '\0');
        le(b, sh, static_cast<std::uint32_t>(t.frames.size()), 4);
        le(b, sh + 4, static_cast<std::uint32_t>(t.looped ? t.loop_start : 0), 4);
        // XM stores the loop's length here, where S3M and IT store its end.
        le(b, sh + 8, static_cast<std::uint32_t>(t.looped ? t.frames.size() - t.loop_start : 0), 4);
        b[sh + 12] = static_cast<char>(32 + r.below(33));
        b[sh + 13] = static_cast<char>(static_cast<int>(r.below(32)) - 16);
        b[sh + 14] = static_cast<char>(t.looped ? 1 : 0);
        b[sh + 15] = static_cast<char>(r.below(256));
        std::int8_t last = 0;
        // Frames are stored as differences from the one before, starting from 0: 10, 13, 9 becomes
        // 10, 3, -4. A difference that overflows a byte wraps, and wraps back when the reader adds
        // it up.
        for (std::int8_t f : t.frames) {
            b.push_back(static_cast<char>(static_cast<std::int8_t>(f - last)));
            last = f;
        }
    }
    return b;
}

// Lays out header, orders, three pointer tables, instruments, sample headers, patterns and finally
// frames. `samples` keeps the header positions for the last loop, which completes them.
inline std::string it_song(const Recipe& s) {
    using namespace detail;
    Rng r(s.seed);
    const Recipe rp = within(s, 1, 64, 128);
    const std::size_t channels = rp.channels, instruments = rp.instruments;
    const Score sc = score(r, rp, pattern_count(rp), 13, 96, true);
    // Counts the closing 255 entry, so up to 255 patterns are played and the loop that writes them
    // stops one short.
    const std::size_t orders = std::min<std::size_t>(sc.orders.size(), 255) + 1;
    std::string b(192, '\0');
    text(b, 0, "IMPM");
    text(b, 4, "generated");
    le(b, 30, 0x1004, 2);
    le(b, 32, static_cast<std::uint32_t>(orders), 2), le(b, 34, static_cast<std::uint32_t>(instruments), 2);
    le(b, 36, static_cast<std::uint32_t>(instruments), 2), le(b, 38, static_cast<std::uint32_t>(sc.patterns.size()), 2);
    // The flags at 44 ask for stereo, instruments and linear slides; without the instrument flag
    // the envelopes and new-note actions below would go unused.
    le(b, 40, 0x0214, 2), le(b, 42, 0x0214, 2), le(b, 44, 1 | 4 | 8, 2);
    b[48] = static_cast<char>(128), b[49] = 48, b[50] = 6, b[51] = 125, b[52] = static_cast<char>(128);
    for (std::size_t c = 0; c < 64; ++c) {
        b[64 + c] = static_cast<char>(c < channels ? r.below(65) : 128 | 32);
        b[128 + c] = 64;
    }
    for (std::size_t i = 0; i + 1 < orders; ++i) b.push_back(static_cast<char>(sc.orders[i]));
    b.push_back(static_cast<char>(255));
    const std::size_t ins_ptrs = b.size();
    const std::size_t smp_ptrs = ins_ptrs + 4 * instruments;
    const std::size_t pat_ptrs = smp_ptrs + 4 * instruments;
    b.resize(pat_ptrs + 4 * sc.patterns.size(), '\0');
    for (std::size_t i = 0; i < instruments; ++i) {
        const std::size_t h = b.size();
        le(b, ins_ptrs + 4 * i, static_cast<std::uint32_t>(h), 4);
        b.resize(h + 554, '\0');
        text(b, h, "IMPI");
        b[h + 17] = static_cast<char>(i % 4);                              // new-note action: cut, continue, off, fade
        b[h + 18] = static_cast<char>(r.chance(30) ? 1 + r.below(3) : 0);  // duplicate check
        b[h + 19] = static_cast<char>(r.below(3));
        le(b, h + 20, 32 + r.below(200), 2);
        b[h + 24] = static_cast<char>(128);
        // Here the high bit switches the default pan off; in the sample header below, the same bit
        // switches it on.
        b[h + 25] = static_cast<char>(r.chance(50) ? r.below(65) : 128 | 32);
        b[h + 26] = static_cast<char>(r.chance(40) ? r.below(40) : 0);  // random volume
        b[h + 27] = static_cast<char>(r.chance(40) ? r.below(40) : 0);  // random pan
        le(b, h + 28, 0x0214, 2);
        b[h + 30] = 1;
        text(b, h + 32, "tone " + std::to_string(i + 1));
        b[h + 58] = 0, b[h + 59] = 0;
        // The keyboard table maps each of the 120 notes to itself and to this instrument's sample,
        // counted from 1.
        for (std::size_t n = 0; n < 120; ++n)
            b[h + 64 + 2 * n] = static_cast<char>(n), b[h + 65 + 2 * n] = static_cast<char>(i + 1);
        // Volume, pan and pitch envelopes lie 82 bytes apart, each with 6 header bytes and room
        // for 25 points of 3 bytes.
        for (std::size_t k = 0; k < 3; ++k) {
            if (!r.chance(k == 0 ? 70 : 50)) continue;
            const std::size_t e0 = h + 304 + 82 * k;
            const bool signed_values = k != 0;
            const Envelope e = envelope(r, signed_values ? 64 : 64, 25);
            std::uint8_t flags = 1;
            if (e.loop_start >= 0)
                flags |= 2, b[e0 + 2] = static_cast<char>(e.loop_start), b[e0 + 3] = static_cast<char>(e.loop_end);
            if (e.sustain >= 0)
                flags |= 4, b[e0 + 4] = static_cast<char>(e.sustain), b[e0 + 5] = static_cast<char>(e.sustain);
            b[e0] = static_cast<char>(flags);
            b[e0 + 1] = static_cast<char>(e.points.size());
            for (std::size_t q = 0; q < e.points.size(); ++q) {
                // Pan and pitch values are centred on zero: 0 to 64 becomes -16 to 16. Volume
                // values are used as drawn.
                const int v = signed_values ? static_cast<int>(e.points[q].second) / 2 - 16 : e.points[q].second;
                b[e0 + 6 + 3 * q] = static_cast<char>(static_cast<std::int8_t>(v));
                le(b, e0 + 7 + 3 * q, e.points[q].first, 2);
            }
        }
    }
    std::vector<std::size_t> samples;
    for (std::size_t i = 0; i < instruments; ++i) {
        const std::size_t h = b.size();
        samples.push_back(h);
        le(b, smp_ptrs + 4 * i, static_cast<std::uint32_t>(h), 4);
        b.resize(h + 80, '\0');
        text(b, h, "IMPS");
        b[h + 17] = 64, b[h + 19] = static_cast<char>(32 + r.below(33));
        text(b, h + 20, "tone " + std::to_string(i + 1));
        b[h + 46] = 1;
        b[h + 47] = static_cast<char>(r.chance(30) ? 128 | r.below(65) : 32);
        if (r.chance(50)) {
            b[h + 76] = static_cast<char>(1 + r.below(40));
            b[h + 77] = static_cast<char>(1 + r.below(20));
            b[h + 78] = static_cast<char>(1 + r.below(60));
            b[h + 79] = static_cast<char>(r.below(4));
        }
    }
    for (std::size_t p = 0; p < sc.patterns.size(); ++p) {
        const std::size_t at = b.size();
        le(b, pat_ptrs + 4 * p, static_cast<std::uint32_t>(at), 4);
        std::string d;
        for (std::size_t row = 0; row < 64; ++row) {
            for (std::size_t ch = 0; ch < channels; ++ch) {
                const Cell& c = sc.patterns[p][row * channels + ch];
                std::uint8_t mask = 0, cmd = 0, param = 0, vol = 0;
                // The mask says which fields follow: 1 note, 2 instrument, 4 volume column, 8
                // command. A key-off carries no instrument.
                if (c.note) mask |= c.note == 97 ? 1 : 1 | 2;
                // Volume and pan share one column, 0 to 64 for volume and 128 to 192 for pan; a
                // cell with both keeps the volume.
                if (c.volume)
                    mask |= 4, vol = static_cast<std::uint8_t>(c.volume - 1);
                else if (c.pan)
                    mask |= 4, vol = static_cast<std::uint8_t>(128 + c.pan - 1);
                if (c.vibrato)
                    cmd = 8, param = static_cast<std::uint8_t>(0x40 | c.vibrato);
                else if (c.slide_down)
                    cmd = 4, param = 0x02;
                else if (c.note && c.note != 97 && r.chance(3))
                    cmd = 19, param = static_cast<std::uint8_t>(0x73 + r.below(4));
                if (cmd) mask |= 8;
                if (!mask) continue;
                // Channels count from 1, as a zero byte ends the row; the high bit says that a
                // mask byte follows.
                d.push_back(static_cast<char>((ch + 1) | 128));
                d.push_back(static_cast<char>(mask));
                if (mask & 1) d.push_back(static_cast<char>(c.note == 97 ? 255 : c.note - 1));
                if (mask & 2) d.push_back(static_cast<char>(c.instrument));
                if (mask & 4) d.push_back(static_cast<char>(vol));
                if (mask & 8) d.push_back(static_cast<char>(cmd)), d.push_back(static_cast<char>(param));
            }
            d.push_back('\0');
        }
        // The length leaves out the 8-byte header. At 7 bytes a cell, 64 channels by 64 rows stay
        // below 29000 bytes, so it fits 16 bits.
        le(b, at, static_cast<std::uint32_t>(d.size()), 2), le(b, at + 2, 64, 2);
        b.resize(at + 8, '\0');
        b += d;
    }
    for (std::size_t i = 0; i < instruments; ++i) {
        const Tone t = tone(r);
        const std::size_t h = samples[i];
        b[h + 18] = static_cast<char>(1 | (t.looped ? 16 : 0));
        le(b, h + 48, static_cast<std::uint32_t>(t.frames.size()), 4);
        le(b, h + 52, static_cast<std::uint32_t>(t.looped ? t.loop_start : 0), 4);
        le(b, h + 56, static_cast<std::uint32_t>(t.frames.size()), 4);
        le(b, h + 60, 8363 + r.below(30000), 4);
        // Must be taken before the frames are appended, while the string's end is still where they
        // will start.
        le(b, h + 72, static_cast<std::uint32_t>(b.size()), 4);
        for (std::int8_t f : t.frames) b.push_back(static_cast<char>(f));
    }
    return b;
}

inline std::string song(const Recipe& s) {
    switch (s.format) {
        case Format::Mod: return mod_song(s);
        case Format::S3m: return s3m_song(s);
        case Format::Xm: return xm_song(s);
        case Format::It: return it_song(s);
    }
    // A format outside the enumeration gives an empty string.
    return {};
}

// The benchmark's set: each format at a small and a large channel count, the large ones with
// most instruments the format holds up to 64.
struct Named {
    std::string name;
    Recipe recipe;
};
// The recipes are filled by position (format, channels, instruments, seed, minutes, notes per 100
// rows), so reordering the fields of `Recipe` would change them.
inline std::vector<Named> benchmark_set() {
    return {
        {"mod-4ch", {Format::Mod, 4, 15, 11, 5.0, 30}}, {"mod-32ch", {Format::Mod, 32, 31, 12, 5.0, 20}},
        {"s3m-8ch", {Format::S3m, 8, 16, 21, 5.0, 30}}, {"s3m-32ch", {Format::S3m, 32, 64, 22, 5.0, 20}},
        {"xm-8ch", {Format::Xm, 8, 16, 31, 5.0, 30}},   {"xm-32ch", {Format::Xm, 32, 64, 32, 5.0, 25}},
        {"it-16ch", {Format::It, 16, 32, 41, 5.0, 30}}, {"it-64ch", {Format::It, 64, 64, 42, 5.0, 20}},
    };
}

}  // namespace vantel_test::songs
