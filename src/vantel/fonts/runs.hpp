#pragma once
// What the batch and the monospaced page share: keyed entries reused from frame to frame, and
// glyph runs recorded into the scene.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "vantel/fonts/faces.hpp"
#include "vantel/graphics/scene.hpp"

namespace vantel::fonts::detail {

// The entry for a key among the `used` entries: the most recently matched first, then the first
// that matches, else the next spare one (or a new one) handed to `take`.
template <class E, class Same, class Take>
E& keyed_entry(std::vector<E>& entries, std::size_t& used, std::size_t& last, Same same, Take take) {
    if (last < used && same(entries[last])) return entries[last];
    for (std::size_t i = 0; i < used; ++i)
        if (same(entries[i])) {
            last = i;
            return entries[i];
        }
    if (used == entries.size()) entries.emplace_back();
    E& e = entries[used];
    take(e);
    last = used++;
    return e;
}

// One glyph run of a face; an expansion at or below 0 (or not a number) draws plainly.
inline void record_run(graphics::Scene& scene, std::span<const graphics::Glyph> glyphs, const Face& face, float size,
                       graphics::Color color, bool hinting, float expansion, const graphics::Affine& transform = {},
                       const std::optional<graphics::Affine>& glyph_transform = std::nullopt) {
    graphics::cmd::GlyphRun run;
    run.glyphs = scene.add_glyphs(glyphs);
    run.face = face.cairo;
    run.font_id = face.id;
    run.size = size;
    run.transform = transform;
    run.glyph_transform = glyph_transform;
    run.color = color;
    run.hinting = hinting;
    run.expansion = expansion > 0.0f ? expansion : 0.0f;
    scene.glyph_run(run);
}

}  // namespace vantel::fonts::detail
