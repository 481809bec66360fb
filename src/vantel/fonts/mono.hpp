#pragma once
// Monospaced pages: character grids written without shaping, one glyph a cell from a table made
// once from the mono family, glyphs of one colour drawn as one run.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "vantel/fonts/text.hpp"

namespace vantel::fonts {

inline constexpr char32_t kFirstCell = U' ';
inline constexpr char32_t kLastCell = U'~';
inline constexpr std::size_t kCellChars = 95;

struct MonoGlyphs {
    std::array<std::uint32_t, kCellChars> singles{};
    // Per character five ids: the two of it written twice, then the three of it written thrice.
    std::array<std::uint32_t, kCellChars * 5> joined{};
};

struct MonoFace {
    const Face* font = nullptr;
    std::shared_ptr<const MonoGlyphs> glyphs;
    float advance = 0.0f;      // device pixels
    float baseline = 0.0f;     // device pixels from the top of the line
    float line_height = 0.0f;  // logical
    float pixel_size = 0.0f;
    bool mono = true;
    WeightBucket bucket = WeightBucket::Regular;
};

// Makes the table from shaped text; a face that does not shape one glyph a character is a
// broken invariant. `shape` lays out a text in the mono family at weight 400, size 16, scale 1.
MonoGlyphs make_mono_glyphs(const std::function<ScaledTextBlock(std::string_view)>& shape);

struct InkBucket {
    std::vector<Glyph> glyphs;
    Color color;
    std::uint32_t key = 0;
};

class MonoPage {
public:
    void begin(MonoFace face, float scale, float origin_x, float origin_y, bool shown, float opacity);
    // Characters from the logical point (x, y), the top-left of the first cell. A text of two or
    // three copies of one character takes its joined forms; longer runs of one character go out
    // as joined pairs, ending on a joined three when their count is odd. A character outside
    // " " to "~" is drawn as "?".
    void write(float x, float y, std::string_view text, Color color);
    void draw(graphics::Scene& scene, const TextSettings& settings) const;

    bool shown() const { return shown_; }
    float opacity() const { return opacity_; }
    std::size_t used() const { return used_; }
    const std::vector<InkBucket>& buckets() const { return buckets_; }
    const std::optional<MonoFace>& face() const { return face_; }

private:
    InkBucket& bucket_for(Color color);

    std::vector<InkBucket> buckets_;
    bool shown_ = false;
    float opacity_ = 1.0f;
    std::optional<MonoFace> face_;
    std::size_t used_ = 0;
    std::size_t last_ = 0;
    float origin_x_ = 0.0f, origin_y_ = 0.0f, scale_ = 1.0f;
    std::vector<char> cells_;
};

// 8 bits a channel, red in the lowest byte.
std::uint32_t pack_color(Color c);

}  // namespace vantel::fonts
