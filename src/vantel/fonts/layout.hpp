#pragma once
// Our ranged text layout over HarfBuzz and libunibreak: one face, a pixel size, letter spacing,
// opacity ranges, lines broken at the break opportunities within a maximum advance. Metrics are
// the face's own (ascender, descender and line gap).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vantel/fonts/faces.hpp"
#include "vantel/graphics/scene.hpp"

namespace vantel::fonts {

using graphics::Glyph;

// A half-open byte range of the text.
struct ByteRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

struct LayoutRequest {
    const Face* face = nullptr;
    float px = 0.0f;              // font size in device pixels
    float letter_spacing = 0.0f;  // device pixels added after every character
    std::optional<float> max_advance;
    float opacity = 1.0f;                 // the brush alpha outside `emphasis`
    std::span<const ByteRange> emphasis;  // ranges drawn at alpha 1
};

// One run: glyphs of one line sharing face and opacity. Positions are device pixels from the
// layout's top-left corner, y on the baseline.
struct LayoutRun {
    const Face* face = nullptr;
    float px = 0.0f;
    float opacity = 1.0f;
    std::optional<float> cap_height;  // device pixels, when the face reports one
    std::vector<Glyph> glyphs;
};

struct LayoutLine {
    float top = 0.0f;
    float baseline = 0.0f;
    float height = 0.0f;
    float advance = 0.0f;   // including trailing white space
    float trailing = 0.0f;  // the advance of the trailing white space
    std::uint32_t text_start = 0, text_end = 0;
    std::uint32_t first_run = 0, run_count = 0;
};

struct Layout {
    std::vector<LayoutLine> lines;
    std::vector<LayoutRun> runs;
    // The widest line without its trailing white space, and the sum of the line heights.
    float width() const;
    float height() const;
};

Layout lay_out(std::string_view text, const LayoutRequest& request);

}  // namespace vantel::fonts
