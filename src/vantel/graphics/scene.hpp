#pragma once
// The frame's command list. Drawing records here; the rasteriser (raster.hpp) replays it.
// Paths live in one element pool, so recording a steady frame into a reset scene reuses the
// storage of the previous one and allocates nothing.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vantel/graphics/path.hpp"

typedef struct _cairo_font_face cairo_font_face_t;

namespace vantel::graphics {

// One positioned glyph: its id in the font and its pen position in pixels (y on the baseline).
struct Glyph {
    std::uint32_t id = 0;
    float x = 0.0f, y = 0.0f;
    bool operator==(const Glyph&) const = default;
};

// Glyphs recorded in the scene's pool.
struct GlyphRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool operator==(const GlyphRange&) const = default;
};

// A path recorded in the scene's pool.
struct PathRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool empty() const { return count == 0; }
    bool operator==(const PathRange&) const = default;
};

namespace cmd {
// Non-zero fill.
struct Fill {
    PathRange path;
    Brush brush;
    Affine brush_transform;  // maps the brush's own coordinates to pixels
    bool operator==(const Fill&) const = default;
};
struct Stroke {
    PathRange path;
    StrokeStyle style;
    Brush brush;
    Affine brush_transform;
    bool operator==(const Stroke&) const = default;
};
// Everything up to the matching PopClip is clipped to the path (non-zero) and laid over what is
// below at `alpha`.
struct PushClip {
    PathRange path;
    float alpha = 1.0f;
    bool operator==(const PushClip&) const = default;
};
struct PopClip {
    bool operator==(const PopClip&) const = default;
};
// A rounded rectangle blurred by a Gaussian, painted only inside `confine` (non-zero).
struct BlurredRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double radius = 0;
    double sigma = 0;
    Color color;
    PathRange confine;
    bool operator==(const BlurredRect&) const = default;
};
// Glyphs of one face filled (non-zero) in a solid colour; with an expansion above 0 their
// outlines are also stroked at twice that width, so stems grow by it on each side.
struct GlyphRun {
    GlyphRange glyphs;
    cairo_font_face_t* face = nullptr;
    std::uint64_t font_id = 0;
    float size = 0.0f;
    Affine transform;                       // the run's placement
    std::optional<Affine> glyph_transform;  // applied to each glyph (a synthesised slant)
    Color color;
    bool hinting = false;
    float expansion = 0.0f;
    bool operator==(const GlyphRun&) const = default;
};
// A scene appended under a transform: its commands sit between the two.
struct PushTransform {
    Affine transform;
    bool operator==(const PushTransform&) const = default;
};
struct PopTransform {
    bool operator==(const PopTransform&) const = default;
};
}  // namespace cmd

using Command = std::variant<cmd::Fill, cmd::Stroke, cmd::PushClip, cmd::PopClip, cmd::BlurredRect, cmd::GlyphRun,
                             cmd::PushTransform, cmd::PopTransform>;

class Scene {
public:
    // Empties the scene and keeps its storage.
    void reset() {
        commands_.clear();
        els_.clear();
        glyphs_.clear();
    }

    // Building a path in the pool: note the mark, append elements, then take the range.
    std::uint32_t mark() const { return static_cast<std::uint32_t>(els_.size()); }
    void move_to(Vec2 p) { els_.push_back({Verb::Move, {p, {}, {}}}); }
    void line_to(Vec2 p) { els_.push_back({Verb::Line, {p, {}, {}}}); }
    void quad_to(Vec2 c, Vec2 p) { els_.push_back({Verb::Quad, {c, p, {}}}); }
    void curve_to(Vec2 c1, Vec2 c2, Vec2 p) { els_.push_back({Verb::Cubic, {c1, c2, p}}); }
    void close() { els_.push_back({Verb::Close, {}}); }
    void push_element(const PathEl& el) { els_.push_back(el); }
    // The closed rectangle through the two corners, clockwise on screen when x0 < x1, y0 < y1.
    void rect(Vec2 a, Vec2 b) {
        move_to(a);
        line_to({b.x, a.y});
        line_to(b);
        line_to({a.x, b.y});
        close();
    }
    PathRange since(std::uint32_t mark) const { return {mark, this->mark() - mark}; }
    // A whole path copied into the pool, optionally mapped by a transform.
    PathRange add_path(std::span<const PathEl> els);
    PathRange add_path(std::span<const PathEl> els, const Affine& t);

    void fill(PathRange path, const Brush& brush, const Affine& brush_transform = {}) {
        commands_.emplace_back(cmd::Fill{path, brush, brush_transform});
    }
    void stroke(PathRange path, const StrokeStyle& style, const Brush& brush, const Affine& brush_transform = {}) {
        commands_.emplace_back(cmd::Stroke{path, style, brush, brush_transform});
    }
    void push_clip(PathRange path, float alpha = 1.0f) { commands_.emplace_back(cmd::PushClip{path, alpha}); }
    void pop_clip() { commands_.emplace_back(cmd::PopClip{}); }
    void blurred_rounded_rect(double x0, double y0, double x1, double y1, double radius, double sigma, Color color,
                              PathRange confine) {
        commands_.emplace_back(cmd::BlurredRect{x0, y0, x1, y1, radius, sigma, color, confine});
    }
    GlyphRange add_glyphs(std::span<const Glyph> glyphs, float dx = 0.0f, float dy = 0.0f) {
        const auto first = static_cast<std::uint32_t>(glyphs_.size());
        for (const Glyph& g : glyphs) glyphs_.push_back({g.id, g.x + dx, g.y + dy});
        return {first, static_cast<std::uint32_t>(glyphs.size())};
    }
    void glyph_run(const cmd::GlyphRun& run) { commands_.emplace_back(run); }
    std::span<const Glyph> glyphs(GlyphRange r) const { return {glyphs_.data() + r.first, r.count}; }

    // Every command of `other` under `transform`.
    void append(const Scene& other, const Affine& transform);

    std::span<const Command> commands() const { return commands_; }
    std::span<const PathEl> path(PathRange r) const { return {els_.data() + r.first, r.count}; }
    std::size_t element_count() const { return els_.size(); }

    // How far recording has come: the commands, path elements and glyphs recorded so far.
    struct Position {
        std::size_t commands = 0, els = 0, glyphs = 0;
        bool operator==(const Position&) const = default;
    };
    Position position() const { return {commands_.size(), els_.size(), glyphs_.size()}; }
    // Back to where recording stood at `p`, keeping what came before it: commands use only paths
    // and glyphs recorded before them, so the scene left is the one recorded up to `p`.
    void truncate(Position p) {
        const auto cut = [](auto& v, std::size_t n) { v.erase(v.begin() + std::min(n, v.size()), v.end()); };
        cut(commands_, p.commands);
        cut(els_, p.els);
        cut(glyphs_, p.glyphs);
    }

    // The same commands over the same paths and glyphs: the two scenes draw the same picture.
    // Copying a scene over another keeps the target's storage once it has grown.
    bool operator==(const Scene&) const = default;

private:
    std::vector<Command> commands_;
    std::vector<PathEl> els_;
    std::vector<Glyph> glyphs_;
};

}  // namespace vantel::graphics
