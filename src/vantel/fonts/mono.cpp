/*
 * Writes character grids by looking glyph ids up in a table, with no shaping while a page is
 * filled. The table is built once from shaped samples: every printable ASCII character alone,
 * doubled and tripled. A page is used in the order begin, write, draw: begin sets the face and
 * origin and empties the buckets, write adds glyphs to the bucket of their colour, and draw
 * records each filled bucket as one run. Glyphs lie in device pixels relative to the page's
 * origin.
 */
#include "vantel/fonts/mono.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "vantel/fonts/fonts.hpp"
#include "vantel/fonts/runs.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::fonts {

namespace {

// Ids in drawing order across the runs, so the length tells whether the text gave one glyph a
// character.
std::vector<std::uint32_t> ids_of(const ScaledTextBlock& b) {
    std::vector<std::uint32_t> ids;
    for (const PreparedRun& r : b.runs())
        for (const Glyph& g : r.glyphs) ids.push_back(g.id);
    return ids;
}

// The next code point of UTF-8 text; a malformed byte counts as one character of its own.
char32_t next_code_point(std::string_view t, std::size_t& i) {
    const auto b = static_cast<unsigned char>(t[i]);
    // The lead byte gives the length, and a sequence cut off by the end of the text falls back to
    // one byte. For C3 A9 the length is 2, the mask 0x1F leaves 3, and 3 shifted by 6 with 0x29
    // gives E9.
    int n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + std::size_t(n) > t.size()) n = 1;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(t[i + std::size_t(k)]) & 0x3F);
    i += std::size_t(n);
    return c;
}

}  // namespace

MonoGlyphs make_mono_glyphs(const std::function<ScaledTextBlock(std::string_view)>& shape) {
    MonoGlyphs table;
    std::string alphabet;
    for (char32_t c = kFirstCell; c <= kLastCell; ++c) alphabet += char(c);
    const auto singles = ids_of(shape(alphabet));
    // The count is checked before the copy, because singles is indexed by character minus space
    // and has exactly this many slots.
    if (singles.size() != kCellChars) vantel_core::fatal("the alphabet did not shape one glyph a character");
    std::copy(singles.begin(), singles.end(), table.singles.begin());
    for (std::size_t i = 0; i < kCellChars; ++i) {
        const char c = char(kFirstCell + i);
        // Repeats are shaped because a font may draw neighbouring equal characters with other
        // glyphs than single ones. The count must still match, both for the grid and to stay
        // inside the five slots.
        for (std::size_t n : {2u, 3u}) {
            const auto ids = ids_of(shape(std::string(n, c)));
            if (ids.size() != n)
                vantel_core::fatal("\"" + std::string(1, c) + "\" repeated " + std::to_string(n) + " times shapes to " +
                                   std::to_string(ids.size()) +
                                   " glyphs; a grid places one glyph a cell and cannot draw a true ligature");
            // Pairs go to slots 0 and 1, triples to 2, 3 and 4. "A" is character 33 of the table,
            // so its pair sits at 165 and its triple at 167.
            std::copy(ids.begin(), ids.end(), table.joined.begin() + std::ptrdiff_t(5 * i + (n == 2 ? 0 : 2)));
        }
    }
    return table;
}

std::uint32_t pack_color(Color c) {
    auto ch = [](float v) -> std::uint32_t {
        const float x = std::floor(v * 255.0f + 0.5f);
        // The negated test also sends a value that is not a number to 0, and large values are
        // clamped before the cast, which is undefined out of range. 0.5 becomes 128.
        return !(x > 0.0f) ? 0u : x >= 255.0f ? 255u : std::uint32_t(x);
    };
    return ch(c.r) | ch(c.g) << 8 | ch(c.b) << 16 | ch(c.a) << 24;
}

void MonoPage::begin(MonoFace face, float scale, float origin_x, float origin_y, bool shown, float opacity) {
    face_ = std::move(face);
    scale_ = scale;
    origin_x_ = origin_x;
    origin_y_ = origin_y;
    shown_ = shown;
    opacity_ = opacity;
    // Only the glyph lists are emptied; the buckets and their memory stay for the next page.
    // Resetting used_ makes them free to take again.
    for (std::size_t i = 0; i < used_; ++i) buckets_[i].glyphs.clear();
    used_ = 0;
    last_ = 0;
}

InkBucket& MonoPage::bucket_for(Color color) {
    // Colours are compared after rounding to 8 bits, so two that differ by less than a step can
    // share a bucket and thereby a run.
    const std::uint32_t key = pack_color(color);
    return detail::keyed_entry(
        buckets_, used_, last_, [&](const InkBucket& b) { return b.key == key; },
        [&](InkBucket& b) {
            b.color = color;
            b.key = key;
        });
}

void MonoPage::write(float x, float y, std::string_view text, Color color) {
    if (text.empty() || !shown_) return;
    InkBucket& bucket = bucket_for(color);
    VANTEL_ASSERT(face_.has_value(), "begin the page first");
    const MonoFace& f = *face_;
    const MonoGlyphs& table = *f.glyphs;
    // Cells as printable ASCII; anything else is drawn as "?".
    cells_.clear();
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);
        cells_.push_back(c >= kFirstCell && c <= kLastCell ? char(c) : '?');
    }
    // Logical coordinates become device pixels from the page's origin: x 30 with origin 10 at
    // scale 2 starts at 40. The face's baseline and advance are in device pixels already and are
    // not scaled.
    float pen = (x - origin_x_) * scale_;
    const float base = (y - origin_y_) * scale_ + f.baseline;
    auto put = [&](std::uint32_t id) {
        bucket.glyphs.push_back({id, pen, base});
        pen += f.advance;
    };
    const std::size_t n = cells_.size();
    // The whole text must be one character; "--a" takes single glyphs throughout. Because it is
    // tested on the cells, different characters that all became "?" count as repeated.
    const bool repeated = n >= 2 && std::all_of(cells_.begin(), cells_.end(), [&](char c) { return c == cells_[0]; });
    if (!repeated) {
        for (char c : cells_) put(table.singles[std::size_t(c - ' ')]);
        return;
    }
    const std::size_t i = std::size_t(cells_[0] - ' ');
    std::size_t left = n;
    while (left > 0) {
        // A repeat starts at two or more and loses two at a time until three are left, so it never
        // reaches a lone one: 5 goes out as 2 + 3, and 6 as 2 + 2 + 2.
        if (left == 3) {
            for (std::size_t k = 2; k < 5; ++k) put(table.joined[5 * i + k]);
            left = 0;
        } else {
            put(table.joined[5 * i]);
            put(table.joined[5 * i + 1]);
            left -= 2;
        }
    }
}

// Leaves the page as it is, so it can be drawn again until the next begin. The stroke expansion
// depends on the face and settings alone and is worked out once for all colours.
void MonoPage::draw(graphics::Scene& scene, const TextSettings& settings) const {
    if (!shown_ || !face_) return;
    const MonoFace& f = *face_;
    const float expansion = darkening(settings, f.mono ? Family::Mono : Family::Display, f.bucket, f.pixel_size);
    for (std::size_t i = 0; i < used_; ++i) {
        const InkBucket& b = buckets_[i];
        if (b.glyphs.empty()) continue;
        // The page's opacity is applied here and not in write, so buckets keep the plain colour
        // that their key was made from.
        detail::record_run(scene, b.glyphs, *f.font, f.pixel_size,
                           opacity_ < 1.0f ? b.color.times_alpha(opacity_) : b.color, settings.hinting, expansion);
    }
}

}  // namespace vantel::fonts
