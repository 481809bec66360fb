#pragma once
// The program's one text layout service over the eight embedded faces. Sizes are logical; the
// layout is made at device pixels (size x scale) and measured back in logical units.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vantel/fonts/mono.hpp"
#include "vantel/fonts/text.hpp"

namespace vantel::fonts {

class TextCache;

class Fonts {
public:
    // Registers the embedded faces (once for the process).
    Fonts();

    ScaledTextBlock layout_scaled_text_uncached(std::string_view family, int weight, std::string_view text, float size,
                                                float scale, std::optional<float> wrap = std::nullopt);
    // Never wrapped; letters drawn closer by `tracking` of the font size.
    ScaledTextBlock layout_with_tracking_uncached(std::string_view family, int weight, std::string_view text,
                                                  float size, float scale, float tracking);
    // Display family at 500; characters outside `ranges` at half the colour's opacity.
    ScaledTextBlock layout_emphasised_uncached(std::string_view text, std::span<const ByteRange> ranges, float size,
                                               float scale);

    const ScaledTextBlock& layout_light(TextCache& cache, std::string_view text, float size, float scale);
    const ScaledTextBlock& layout_regular(TextCache& cache, std::string_view text, float size, float scale);
    const ScaledTextBlock& layout_medium(TextCache& cache, std::string_view text, float size, float scale);
    const ScaledTextBlock& layout_mono_regular(TextCache& cache, std::string_view text, float size, float scale);
    const ScaledTextBlock& layout_mono_medium(TextCache& cache, std::string_view text, float size, float scale);
    const ScaledTextBlock& layout_mono_light_with_tracking(TextCache& cache, std::string_view text, float size,
                                                           float scale, float tracking);
    ScaledTextBlock layout_light_uncached(std::string_view text, float size, float scale);
    ScaledTextBlock layout_regular_uncached(std::string_view text, float size, float scale);
    ScaledTextBlock layout_medium_uncached(std::string_view text, float size, float scale);
    ScaledTextBlock layout_mono_light_uncached(std::string_view text, float size, float scale);
    ScaledTextBlock layout_mono_regular_uncached(std::string_view text, float size, float scale);
    ScaledTextBlock layout_mono_medium_uncached(std::string_view text, float size, float scale);
    ScaledTextBlock layout_figures_uncached(std::string_view text, float size, float scale);

    // The monospaced face for character grids at size x scale; the glyph table is made on the
    // first call, the face again whenever the pixel size changes.
    MonoFace grid_face(float size, float scale);

    // How many layouts this service has made (cache misses show here).
    std::size_t layouts() const { return layouts_; }

private:
    ScaledTextBlock make(Family family, int weight, std::string_view text, const LayoutRequest& rq, float scale);

    bool busy_ = false;
    std::size_t layouts_ = 0;
    std::shared_ptr<const MonoGlyphs> mono_glyphs_;
    std::optional<MonoFace> grid_face_;
};

// A widget's one-entry cache of one text.
class TextCache {
public:
    const ScaledTextBlock& get(Fonts& fonts, std::string_view family, int weight, std::string_view text, float size,
                               float scale);
    const ScaledTextBlock& get_wrapped(Fonts& fonts, std::string_view family, int weight, std::string_view text,
                                       float size, float scale, std::optional<float> wrap);
    const ScaledTextBlock& get_medium(Fonts& fonts, std::string_view text, float size, float scale);

    const std::optional<ScaledTextBlock>& block() const { return block_; }

private:
    friend class Fonts;
    std::string text_;
    std::optional<ScaledTextBlock> block_;
    std::optional<float> wrap_;
    float size_ = 0.0f, scale_ = 0.0f, tracking_ = 0.0f;
};

}  // namespace vantel::fonts
