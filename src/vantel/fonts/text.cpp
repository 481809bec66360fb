/*
 * Turns a finished layout into glyph runs and records them into a scene by one of two routes. A
 * block's constructor takes the glyphs out of the layout and derives its measures in logical
 * units. `draw` then records each non-empty run directly under a transform, while `add_to` shifts
 * the glyphs into a shared batch that reaches the scene only on `flush`. Both routes work out
 * opacity and expansion at draw time, so colour and settings may change without rebuilding the
 * block.
 */
#include "vantel/fonts/text.hpp"

#include <utility>

#include "vantel/fonts/runs.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::fonts {

WeightBucket bucket_of(int weight) {
    switch (weight) {
        case 200: return WeightBucket::ExtraLight;
        case 300: return WeightBucket::Light;
        case 500: return WeightBucket::Medium;
        default: return WeightBucket::Regular;
    }
}

float darkening(const TextSettings& settings, Family family, WeightBucket bucket, float px) {
    const FamilyEmbolden& f = family == Family::Mono ? settings.embolden.mono : settings.embolden.display;
    const EmboldenProfile* p = &f.regular;
    switch (bucket) {
        case WeightBucket::ExtraLight: p = &f.extra_light; break;
        case WeightBucket::Light: p = &f.light; break;
        case WeightBucket::Medium: p = &f.medium; break;
        case WeightBucket::Regular: break;
    }
    return p->amount(px);
}

ScaledTextBlock::ScaledTextBlock(Layout layout, float scale, bool mono, WeightBucket bucket)
    : layout_(std::move(layout)), mono_(mono), bucket_(bucket) {
    runs_.reserve(layout_.runs.size());
    for (LayoutRun& r : layout_.runs) {
        PreparedRun p;
        // The glyphs are moved out, so read them from `runs_` and no longer from `layout_`. The
        // face is only pointed to and must outlive the block.
        p.glyphs = std::move(r.glyphs);
        p.font = r.face;
        p.font_size = r.px;
        p.opacity = r.opacity;
        runs_.push_back(std::move(p));
    }
    const float h = layout_.height();
    // `scale` is device pixels per logical unit and must not be 0: 30 pixels at scale 1.5 measure
    // 20.
    width_ = layout_.width() / scale;
    height_ = h / scale;
    if (layout_.lines.empty()) {
        middle_ = height_ / 2.0f;
        baseline_ = height_;
        return;
    }
    const LayoutLine& first = layout_.lines.front();
    baseline_ = first.baseline / scale;
    middle_ = height_ / 2.0f;
    // The first run with a cap height sets the middle: baseline 24, cap height 16 and scale 2 give
    // (24 - 8) / 2 = 8. If none has one, half the block's height stands.
    for (std::uint32_t i = first.first_run; i < first.first_run + first.run_count; ++i)
        if (layout_.runs[i].cap_height) {
            middle_ = (first.baseline - *layout_.runs[i].cap_height / 2.0f) / scale;
            break;
        }
}

bool ScaledTextBlock::batchable() const {
    // `BatchedRun` has no place for either of these, so `add_to` would drop them.
    for (const PreparedRun& r : runs_)
        if (r.glyph_transform || !r.coords.empty()) return false;
    return true;
}

void ScaledTextBlock::draw(graphics::Scene& scene, const graphics::Affine& transform, Color color,
                           const TextSettings& settings) const {
    const Family family = mono_ ? Family::Mono : Family::Display;
    for (const PreparedRun& r : runs_) {
        if (r.glyphs.empty()) continue;
        detail::record_run(scene, r.glyphs, *r.font, r.font_size, color.times_alpha(r.opacity), settings.hinting,
                           darkening(settings, family, bucket_, r.font_size), transform, r.glyph_transform);
    }
}

void ScaledTextBlock::add_to(TextBatch& batch, float x, float y, Color color, const TextSettings& settings) const {
    const Family family = mono_ ? Family::Mono : Family::Display;
    for (const PreparedRun& r : runs_) {
        const float expansion = darkening(settings, family, bucket_, r.font_size);
        // The reference lasts only until the next `entry_for`, which may grow the vector.
        BatchedRun& e = batch.entry_for(r.font, r.font_size, color.times_alpha(r.opacity), expansion, settings.hinting);
        e.glyphs.reserve(e.glyphs.size() + r.glyphs.size());
        for (const Glyph& g : r.glyphs) e.glyphs.push_back({g.id, g.x + x, g.y + y});
    }
}

// Keys are compared exactly, floats included. Runs added as A, B, A are flushed as A, B, so
// overlapping texts with different keys may not stack in the order they were added.
BatchedRun& TextBatch::entry_for(const Face* font, float size, Color color, float expansion, bool hinting) {
    auto same = [&](const BatchedRun& e) {
        return e.font == font && e.font_size == size && e.color == color && e.expansion == expansion &&
               e.hinting == hinting;
    };
    // A reused entry gets a new key but its glyphs are not cleared here; `flush` has already
    // emptied them.
    return detail::keyed_entry(runs_, active_, last_, same, [&](BatchedRun& e) {
        e.font = font;
        e.color = color;
        e.font_size = size;
        e.expansion = expansion;
        e.hinting = hinting;
    });
}

void TextBatch::flush(graphics::Scene& scene) {
    for (std::size_t i = 0; i < active_; ++i) {
        BatchedRun& e = runs_[i];
        if (e.glyphs.empty()) continue;
        detail::record_run(scene, e.glyphs, *e.font, e.font_size, e.color, e.hinting, e.expansion);
        e.glyphs.clear();
    }
    active_ = 0;
    last_ = 0;
}

}  // namespace vantel::fonts
