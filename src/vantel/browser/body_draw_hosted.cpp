// What the body draws for its hosts beside its sections: the sort keys in the listing's bars,
// the tile of a kind being carried out and the floating card's pin.
#include <string>

#include "vantel/browser/body.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/previews/previews.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::browser::body {

namespace chrome = widgets::spawner_chrome;

// `bars.keys` holds either one rectangle, drawn as a dropdown that shows the current key, or three
// points, one for each chip. Either way the rectangle handed back by the drawing call goes into
// `drawn.parts` beside the part it stands for.
void Browser::draw_sort_keys(DrawContext& c, const Bars& bars) {
    const float s = c.s;
    if (const auto* dropdown = std::get_if<Rect>(&bars.keys)) {
        const std::uint8_t tone = hovered == Part{part::SortMenu{}} ? 1 : 0;
        const Rect r =
            chrome::draw_dropdown(c.g, c.opacity, c.theme, c.fonts, listing::label(style.sort.key), chrome::Face::Label,
                                  dropdown->x, dropdown->y, dropdown->w, tone, false, s);
        drawn.parts.emplace_back(part::SortMenu{}, r);
        return;
    }
    // `std::get` throws if the variant holds anything but the points, so the dropdown case has to
    // return above. The loop indexes `at` by position in `kSortKeys`, so that list must not
    // outgrow the three points.
    const auto& at = std::get<std::array<graphics::Point, 3>>(bars.keys);
    for (std::size_t i = 0; i < listing::kSortKeys.size(); ++i) {
        const listing::SortKey k = listing::kSortKeys[i];
        // A typed filter ranks by the match: no key stands chosen meanwhile.
        const bool chosen = style.sort.key == k && query.text().empty();
        // Chosen is tested before hovered, so the chosen chip stays solid under the pointer.
        const chrome::ChipTone tone = chosen                              ? chrome::ChipTone::Solid
                                      : hovered == Part{part::SortKey{k}} ? chrome::ChipTone::Lifted
                                                                          : chrome::ChipTone::Muted;
        const Rect r = chrome::draw_chip(c.g, c.opacity, c.theme, c.fonts, listing::label(k), at[i].x, at[i].y,
                                         24.0f * s, tone, false, s);
        drawn.parts.emplace_back(part::SortKey{k}, r);
    }
}

void Browser::draw_carried(DrawContext& c) {
    const auto* carrying = std::get_if<Carrying>(&gesture);
    if (!carrying) return;
    const float s = c.s, zoom = style.zoom;
    // The place asked for is the pointer less the grab offset: a pointer at x 300 with a grab of
    // 20 asks for x 280, not for a corner at the pointer.
    const Rect tile = carried_tile(c.previews.size_cells(carrying->kind, c.fonts),
                                   {pointer.x - carrying->grab.x, pointer.y - carrying->grab.y}, zoom, s);
    const previews::cut::TileShape shape{
        .x = tile.x, .y = tile.y, .width = tile.w, .height = tile.h, .corner_scale = zoom * s, .zoom = zoom};
    c.previews.draw(carrying->kind, c.g, c.fonts, c.theme, shape, 1.0f, 1.0f, c.opacity, zoom * s);
    shape.outline(c.g, c.previews.corner(), 1.5f * s, c.theme.current.blue.times_alpha(c.opacity));
}

void Browser::draw_pin(DrawContext& c, bool pinned, Rect card) {
    const float s = c.s;
    const auto icon = vantel_icons::Icon::from_name("push-pin");
    VANTEL_ASSERT(icon.has_value(), "the icon set holds the pin");
    // The slot is placed 40 unscaled units in from the card's right and bottom: with the right
    // edge at 1000 and a scale of 1.5 it is asked for at x 940.
    const Rect slot =
        chrome::draw_icon_slot(c.g, c.opacity, c.theme, *icon, card.right() - 40.0f * s, card.bottom() - 40.0f * s,
                               pin_tone(pinned, hovered == Part{part::Pin{}}), s);
    drawn.parts.emplace_back(part::Pin{}, slot);
}

}  // namespace vantel::browser::body
