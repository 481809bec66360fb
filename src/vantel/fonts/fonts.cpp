/*
 * Turns text with a family, weight and logical size into laid-out blocks at device pixels, either
 * afresh or through a one-entry cache that the caller owns. Uncached requests fill in a layout
 * request and end in make, which holds the busy flag while lay_out runs and counts the layout.
 * Cached requests compare their arguments with what the cache last stored and call back into Fonts
 * on a miss. A miss replaces the stored block, so a reference handed out earlier from that cache
 * must not be used after it. The grid face is measured through the same uncached path.
 */
#include "vantel/fonts/fonts.hpp"

#include "vantel_core/fatal.hpp"

namespace vantel::fonts {

namespace {

// An unknown name ends in the fatal call, so callers can use the result without a check. Names
// must match what family_named accepts.
Family family_or_fatal(std::string_view name) {
    auto f = family_named(name);
    if (!f) vantel_core::fatal("no stem darkening for font family " + std::string(name));
    return *f;
}

// Re-entrance would reuse the shaping state mid-layout.
struct Borrow {
    // The check comes before the flag is set, so a nested borrow is caught while the outer one
    // still holds it. The destructor clears the flag on leaving the scope, also when an exception
    // unwinds it.
    explicit Borrow(bool& b) : busy(b) {
        VANTEL_ASSERT(!busy, "the fonts are already in use");
        busy = true;
    }
    ~Borrow() { busy = false; }
    bool& busy;
};

}  // namespace

// The result is dropped because the call is made for its effect: the faces are registered here and
// not in the middle of the first layout.
Fonts::Fonts() { (void)faces(); }

// The single point where a layout is made. The borrow lasts until the block has been built, so
// nothing called from here may ask this object for another layout. The weight passed on is the one
// asked for, not that of the matched face: for 700 the face is the 500 one, while bucket_of sees
// 700.
ScaledTextBlock Fonts::make(Family family, int weight, std::string_view text, const LayoutRequest& rq, float scale) {
    Borrow b(busy_);
    ++layouts_;
    return ScaledTextBlock(lay_out(text, rq), scale, family == Family::Mono, bucket_of(weight));
}

ScaledTextBlock Fonts::layout_scaled_text_uncached(std::string_view family, int weight, std::string_view text,
                                                   float size, float scale, std::optional<float> wrap) {
    const Family f = family_or_fatal(family);
    LayoutRequest rq;
    rq.face = &match(f, weight);
    rq.px = size * scale;
    // The wrap width is logical like the size, so it is scaled too: 100 at scale 1.5 breaks lines
    // at 150 device pixels.
    if (wrap) rq.max_advance = *wrap * scale;
    return make(f, weight, text, rq, scale);
}

ScaledTextBlock Fonts::layout_with_tracking_uncached(std::string_view family, int weight, std::string_view text,
                                                     float size, float scale, float tracking) {
    const Family f = family_or_fatal(family);
    LayoutRequest rq;
    rq.face = &match(f, weight);
    rq.px = size * scale;
    // The sign is turned because lay_out adds the spacing to each character, while a positive
    // tracking must draw letters closer. Size 20, tracking 0.1 and scale 2 give -4 device pixels a
    // character.
    rq.letter_spacing = -(size * tracking * scale);
    return make(f, weight, text, rq, scale);
}

ScaledTextBlock Fonts::layout_emphasised_uncached(std::string_view text, std::span<const ByteRange> ranges, float size,
                                                  float scale) {
    LayoutRequest rq;
    rq.face = &match(Family::Display, 500);
    rq.px = size * scale;
    // Half opacity is the base and the ranges are lifted to 1, so with no ranges the whole text
    // comes out at half opacity.
    rq.opacity = 0.5f;
    rq.emphasis = ranges;
    return make(Family::Display, 500, text, rq, scale);
}

const ScaledTextBlock& Fonts::layout_light(TextCache& c, std::string_view t, float size, float scale) {
    return c.get(*this, kDisplayFamily, 300, t, size, scale);
}
const ScaledTextBlock& Fonts::layout_regular(TextCache& c, std::string_view t, float size, float scale) {
    return c.get(*this, kDisplayFamily, 400, t, size, scale);
}
const ScaledTextBlock& Fonts::layout_medium(TextCache& c, std::string_view t, float size, float scale) {
    return c.get_medium(*this, t, size, scale);
}
const ScaledTextBlock& Fonts::layout_mono_regular(TextCache& c, std::string_view t, float size, float scale) {
    return c.get(*this, kMonoFamily, 400, t, size, scale);
}
const ScaledTextBlock& Fonts::layout_mono_medium(TextCache& c, std::string_view t, float size, float scale) {
    return c.get(*this, kMonoFamily, 500, t, size, scale);
}
const ScaledTextBlock& Fonts::layout_mono_light_with_tracking(TextCache& c, std::string_view t, float size, float scale,
                                                              float tracking) {
    // Tracking is part of the comparison, so the same text at another tracking is laid out again.
    if (c.block_ && c.size_ == size && c.scale_ == scale && c.text_ == t && c.tracking_ == tracking) return *c.block_;
    c.text_.assign(t);
    c.size_ = size;
    c.scale_ = scale;
    c.tracking_ = tracking;
    // Tracked text has no wrap. Clearing the old value keeps the stored key true to the block that
    // is about to replace the previous one.
    c.wrap_.reset();
    c.block_.emplace(layout_with_tracking_uncached(kMonoFamily, 300, t, size, scale, tracking));
    return *c.block_;
}
ScaledTextBlock Fonts::layout_light_uncached(std::string_view t, float size, float scale) {
    return layout_scaled_text_uncached(kDisplayFamily, 300, t, size, scale);
}
ScaledTextBlock Fonts::layout_regular_uncached(std::string_view t, float size, float scale) {
    return layout_scaled_text_uncached(kDisplayFamily, 400, t, size, scale);
}
ScaledTextBlock Fonts::layout_medium_uncached(std::string_view t, float size, float scale) {
    return layout_scaled_text_uncached(kDisplayFamily, 500, t, size, scale);
}
ScaledTextBlock Fonts::layout_mono_light_uncached(std::string_view t, float size, float scale) {
    return layout_scaled_text_uncached(kMonoFamily, 300, t, size, scale);
}
ScaledTextBlock Fonts::layout_mono_regular_uncached(std::string_view t, float size, float scale) {
    return layout_scaled_text_uncached(kMonoFamily, 400, t, size, scale);
}
ScaledTextBlock Fonts::layout_mono_medium_uncached(std::string_view t, float size, float scale) {
    return layout_scaled_text_uncached(kMonoFamily, 500, t, size, scale);
}
// A fixed tracking of 0.1 pulls characters together by a tenth of the font size: 2 device pixels
// each at size 20, scale 1.
ScaledTextBlock Fonts::layout_figures_uncached(std::string_view t, float size, float scale) {
    return layout_with_tracking_uncached(kMonoFamily, 400, t, size, scale, 0.1f);
}

// Must be called with no borrow held, since each layout below takes its own. The first call makes
// 192 layouts: one for the alphabet, 190 for the 95 characters doubled and tripled, and one for
// the "M". A call that finds its pixel size stored makes none.
MonoFace Fonts::grid_face(float size, float scale) {
    const float px = size * scale;
    if (grid_face_ && grid_face_->pixel_size == px) return *grid_face_;
    // The table holds glyph ids and no positions, so one made at size 16 serves every pixel size
    // and is kept when the face is measured again.
    if (!mono_glyphs_)
        mono_glyphs_ = std::make_shared<const MonoGlyphs>(make_mono_glyphs(
            [&](std::string_view t) { return layout_scaled_text_uncached(kMonoFamily, 400, t, 16.0f, 1.0f); }));
    // A visible letter is needed for measuring: the layout width leaves out trailing white space,
    // so a space would give an advance of 0.
    const ScaledTextBlock m = layout_scaled_text_uncached(kMonoFamily, 400, "M", size, scale);
    if (m.runs().empty() || m.runs()[0].glyphs.empty()) vantel_core::fatal("the mono family resolves to a face");
    MonoFace f;
    f.font = m.runs()[0].font;
    f.glyphs = mono_glyphs_;
    f.advance = m.layout().width();
    // The block has one line starting at the top, so the y of its first glyph serves as the
    // baseline offset for every row of a grid.
    f.baseline = m.runs()[0].glyphs[0].y;
    f.line_height = m.height();
    f.pixel_size = px;
    f.mono = m.mono();
    f.bucket = m.bucket();
    grid_face_ = f;
    return f;
}

const ScaledTextBlock& TextCache::get(Fonts& fonts, std::string_view family, int weight, std::string_view text,
                                      float size, float scale) {
    return get_wrapped(fonts, family, weight, text, size, scale, std::nullopt);
}

const ScaledTextBlock& TextCache::get_wrapped(Fonts& fonts, std::string_view family, int weight, std::string_view text,
                                              float size, float scale, std::optional<float> wrap) {
    // Wraps agree when both are absent or both are present and equal. A text laid out at wrap 200
    // is therefore not reused for a request without a wrap, even if it fitted on one line.
    const bool same_wrap = (!wrap && !wrap_) || (wrap && wrap_ && *wrap == *wrap_);
    if (block_ && size_ == size && scale_ == scale && text_ == text && tracking_ == 0.0f && same_wrap) return *block_;
    text_.assign(text);
    size_ = size;
    scale_ = scale;
    wrap_ = wrap;
    // Text made here has no tracking. Storing 0 stops a later tracked request from matching this
    // block, just as the test above rejects a tracked block left in the same cache.
    tracking_ = 0.0f;
    block_.emplace(fonts.layout_scaled_text_uncached(family, weight, text, size, scale, wrap));
    return *block_;
}

const ScaledTextBlock& TextCache::get_medium(Fonts& fonts, std::string_view text, float size, float scale) {
    if (block_ && size_ == size && scale_ == scale && text_ == text && tracking_ == 0.0f) return *block_;
    text_.assign(text);
    size_ = size;
    scale_ = scale;
    tracking_ = 0.0f;
    block_.emplace(fonts.layout_scaled_text_uncached(kDisplayFamily, 500, text, size, scale));
    return *block_;
}

}  // namespace vantel::fonts
