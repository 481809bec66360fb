/*
 * Draws a key map's zones as vertical bands and lights those whose slots sound. Slot sets arrive
 * through receive() as bits and are gathered there; service() hands the gathered set to draw() and
 * begins the next gathering. build() makes as many label caches as the largest map has zones, so
 * draw() can index them by zone position whichever map is selected.
 */
#include "vantel/widgets/keyzone_display.hpp"

#include <algorithm>

#include "vantel/fonts/embolden.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/display_view.hpp"
#include "vantel/widgets/sampler.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::keyzone_sampler {

std::optional<KeyRange> key_range(std::span<const KeyzoneDisplayInfo> zones) {
    if (zones.empty()) return std::nullopt;
    KeyRange r{zones.front().low, zones.front().high, 1.0f};
    for (const KeyzoneDisplayInfo& z : zones) {
        r.lowest = std::min(r.lowest, z.low);
        r.highest = std::max(r.highest, z.high);
    }
    // Both end keys count, hence the added one: keys 36 to 47 span 12. The floor of 1 keeps the
    // divisor in draw() positive even for a zone whose high key lies below its low one.
    r.span = std::max(1.0f, static_cast<float>(r.highest) + 1.0f - static_cast<float>(r.lowest));
    return r;
}

void KeyzoneView::receive(std::uint64_t slots, std::uint16_t map_index) {
    // A new map's zones are other bands: what sounded on the old one would light the wrong ones.
    accumulated = map_index == map ? accumulated | slots : slots;
    map = map_index;
    latest = slots;
}

// Gathering restarts from the latest set, not from zero, so a held slot stays lit when no new set
// comes. A slot that starts and stops between two calls still shows once: after receiving 1 and
// then 0, this call shows 1 and the next shows 0.
void KeyzoneView::service() {
    shown = accumulated;
    accumulated = latest;
}

KeyzoneSamplerDisplay KeyzoneSamplerDisplay::build(std::vector<std::vector<KeyzoneDisplayInfo>> maps, float width,
                                                   float height) {
    std::size_t positions = 0;
    for (const auto& zones : maps) positions = std::max(positions, zones.size());
    KeyzoneSamplerDisplay d{width, height, std::move(maps)};
    d.labels.resize(positions);
    return d;
}

void KeyzoneSamplerDisplay::draw(const display::DisplayDrawCtx& ctx) {
    const auto* view = ctx.view ? std::get_if<KeyzoneView>(&ctx.view->v) : nullptr;
    VANTEL_ASSERT(view != nullptr, "a keyzone sampler draws from a keyzone sampler's view");
    const theme::Colors& c = ctx.theme.current;
    const float x0 = ctx.origin.x, y0 = ctx.origin.y, w = width, h = height, scale = ctx.g.scale();
    if (ctx.drop_aim) sampler::draw_drop_frame(ctx.g, x0, y0, w, h, c.bright_cyan);
    const std::vector<KeyzoneDisplayInfo>* zones = nullptr;
    // A map number past the list falls back to the first map. No maps, or a map without zones,
    // leaves no range and brings up the caption below.
    if (!maps.empty()) zones = view->map < maps.size() ? &maps[view->map] : &maps.front();
    const std::optional<KeyRange> range = zones ? key_range(*zones) : std::nullopt;
    if (!range) {
        const auto& t = caption.get(ctx.fonts, fonts::kDisplayFamily, 500, "Drop samples", 12.0f, scale);
        ctx.g.draw_scaled_text(x0 + (w - t.width()) / 2.0f, y0 + (h - t.height()) / 2.0f, c.surface_mid, t);
        return;
    }
    for (std::size_t n = 0; n < zones->size(); ++n) {
        const KeyzoneDisplayInfo& z = (*zones)[n];
        // A band ends at the right edge of its last key, so one is added to the high key only.
        // With keys 36 to 59 on a strip 240 wide, a zone from 48 to 59 runs from 120 to 240.
        const float left = x0 + (static_cast<float>(z.low) - range->lowest) / range->span * w;
        const float right = x0 + (static_cast<float>(z.high) + 1.0f - range->lowest) / range->span * w;
        const float bw = right - left;
        // Slots from 64 up are not in the module's set, so their bands never light.
        const bool lit = z.slot < 64 && ((view->shown >> z.slot) & 1u) != 0;
        if (lit)
            ctx.g.draw_rect(left, y0, right, y0 + h, c.muted.with_alpha(0.15f));
        else if (n % 2 == 0)
            ctx.g.draw_rect(left, y0, right, y0 + h, c.surface_low.with_alpha(0.3f));
        if (n > 0) ctx.g.draw_line(left, y0, left, y0 + h, 1.0f, c.surface_mid);
        // A name is turned on its side and takes only its text height across the band, so it is
        // allowed in narrower bands than the upright question mark.
        if (z.has_sample && bw > 4.0f) {
            const auto& t = labels[n].get(ctx.fonts, fonts::kDisplayFamily, 300, z.name, 10.0f, scale);
            ctx.g.draw_scaled_text_rotated_90_cw(left + (bw - t.height()) / 2.0f, y0 + h - 4.0f, c.muted, t);
        } else if (!z.has_sample && bw > 12.0f) {
            const auto t = ctx.fonts.layout_scaled_text_uncached(fonts::kDisplayFamily, 300, "?", 10.0f, scale);
            ctx.g.draw_scaled_text(left + (bw - t.width()) / 2.0f, y0 + (h - t.height()) / 2.0f, c.surface_mid, t);
        }
    }
}

}  // namespace vantel::widgets::keyzone_sampler
