#pragma once
// Laid-out text ready to measure and draw: prepared glyph runs, blocks, and the frame's batch
// that merges the glyphs of many blocks into a few runs.
#include <cstdint>
#include <optional>
#include <vector>

#include "vantel/fonts/embolden.hpp"
#include "vantel/fonts/faces.hpp"
#include "vantel/fonts/layout.hpp"
#include "vantel/graphics/scene.hpp"

namespace vantel::fonts {

using graphics::Color;

// The weight step that picks a darkening profile: 200, 300, 500 by name, anything else regular.
enum class WeightBucket : std::uint8_t { ExtraLight, Light, Regular, Medium };
WeightBucket bucket_of(int weight);

// What every text draw receives, copied from the settings' look section each frame.
struct TextSettings {
    EmboldenConfig embolden;
    bool hinting = false;
};

// The outline expansion for a run of `px` device pixels (0 or less: none).
float darkening(const TextSettings& settings, Family family, WeightBucket bucket, float px);

struct PreparedRun {
    std::optional<graphics::Affine> glyph_transform;
    std::vector<std::int16_t> coords;
    std::vector<Glyph> glyphs;  // device pixels from the block's top-left, y on the baseline
    const Face* font = nullptr;
    float font_size = 0.0f;
    float opacity = 1.0f;
};

class TextBatch;

class ScaledTextBlock {
public:
    ScaledTextBlock(Layout layout, float scale, bool mono, WeightBucket bucket);

    const Layout& layout() const { return layout_; }
    const std::vector<PreparedRun>& runs() const { return runs_; }
    // Logical units.
    float width() const { return width_; }
    float height() const { return height_; }
    float middle() const { return middle_; }
    float baseline() const { return baseline_; }
    bool mono() const { return mono_; }
    WeightBucket bucket() const { return bucket_; }

    // No run has a glyph transform or variation coordinates.
    bool batchable() const;
    void draw(graphics::Scene& scene, const graphics::Affine& transform, Color color,
              const TextSettings& settings) const;
    void add_to(TextBatch& batch, float x, float y, Color color, const TextSettings& settings) const;

private:
    Layout layout_;
    std::vector<PreparedRun> runs_;
    float width_ = 0.0f, height_ = 0.0f, middle_ = 0.0f, baseline_ = 0.0f;
    bool mono_ = false;
    WeightBucket bucket_ = WeightBucket::Regular;
};

struct BatchedRun {
    std::vector<Glyph> glyphs;  // scene pixels
    const Face* font = nullptr;
    Color color;
    float font_size = 0.0f;
    float expansion = 0.0f;
    bool hinting = false;
};

class TextBatch {
public:
    // Draws the runs in use into the scene and empties them, keeping their storage.
    void flush(graphics::Scene& scene);
    std::size_t active() const { return active_; }
    const std::vector<BatchedRun>& runs() const { return runs_; }

private:
    friend class ScaledTextBlock;
    BatchedRun& entry_for(const Face* font, float size, Color color, float expansion, bool hinting);

    std::vector<BatchedRun> runs_;
    std::size_t active_ = 0;
    std::size_t last_ = 0;
};

}  // namespace vantel::fonts
