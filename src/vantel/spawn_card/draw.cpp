// The card drawn over the window: the scrim, its raised surface, the filter field, the set
// chips and switch, then the body clipped to its viewport with the shown list and the other
// set sliding beside it. The hit areas are recorded as they are drawn.
#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>
#include "vantel/fonts/embolden.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/previews/cut.hpp"
#include "vantel/previews/previews.hpp"
#include "vantel/spawn_card/card.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::spawn_card {

namespace {

namespace chrome = widgets::spawner_chrome;

// A full fade takes 1 / 8 = 0.125 seconds in either direction.
constexpr float kRate = 8.0f;  // open progress a second

// Quadratic ease in and out over 0 to 1: 0.25 gives 0.125, 0.75 gives 0.875, and both halves meet
// at 0.5.
float eased(float p) { return p < 0.5f ? 2.0f * p * p : 1.0f - (2.0f - 2.0f * p) * (2.0f - 2.0f * p) / 2.0f; }

vantel_icons::Icon named(std::string_view name) {
    const auto icon = vantel_icons::Icon::from_name(name);
    // A name missing from the catalogue is treated as a fatal error, not replaced by a fallback
    // icon.
    if (!icon) vantel_core::fatal(fmt::format("the icon catalogue holds \"{}\"", name));
    return *icon;
}

// Strict comparisons: rectangles that merely share an edge do not overlap, so a tile ending
// exactly where the viewport starts counts as outside.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

}  // namespace

// Labels are cached per kind for one scale at a time; a new `s` drops them all, since each block
// was laid out for the old one. The returned reference holds until that happens.
const fonts::ScaledTextBlock& SpawnCard::row_label(fonts::Fonts& fonts, Kind kind, float s) {
    if (row_labels_scale_ != s) {
        row_labels_.clear();
        row_labels_scale_ = s;
    }
    // Indexing inserts a null block for a kind not seen before, and the test below then lays it
    // out once.
    auto& block = row_labels_[kind];
    if (!block)
        block = std::make_shared<const fonts::ScaledTextBlock>(
            fonts.layout_scaled_text_uncached(fonts::kDisplayFamily, 500, vantel_dsp::modules::name(kind), 12.0f, s));
    return *block;
}

// Serves both the shown list and the one sliding beside it. Only the interactive one has a
// selection and a hover and records slots and hit areas. `drawn` must already be set with its
// viewport, as draw() does before calling.
void SpawnCard::draw_list(DrawContext& c, const Arrangement& arranged, std::span<const Entry> entries, Point origin,
                          bool interactive, float e) {
    const float s = c.s;
    const theme::Colors& col = c.theme.current;
    const Rect& view = drawn->viewport;
    const std::size_t n = std::min(entries.size(), arranged.slots.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Slot& slot = arranged.slots[i];
        const Entry& entry = entries[i];
        const Rect r{origin.x + slot.x, origin.y + slot.y, slot.w, slot.h};
        const bool selected = interactive && selection == i;
        const std::optional<std::string_view> answer =
            entry.via_answer && entry.candidate < candidates.size() &&
                    entry.answer < candidates[entry.candidate].answers.size()
                ? std::optional<std::string_view>(candidates[entry.candidate].answers[entry.answer])
                : std::nullopt;
        // Recorded before the visibility test, so that slot i is entry i even when scrolled away;
        // walk() indexes the slots by selection.
        if (interactive) drawn->slots.push_back(r);
        // Slots far outside the body are left out; what is drawn is clipped to it anyway.
        const bool near = overlaps(Rect{r.x, r.y - 32.0f * s, r.w, r.h + 32.0f * s}, view);
        // The test above starts 32 units over the slot, because a tile's label lies outside its
        // rectangle. At scale 1, with the viewport ending at 300, a tile at 320 is tested from 288
        // and still gets its label drawn.
        if (near && slot.row) {
            // The tier line spans the viewport at the top of the first row of a weaker tier, one
            // unit thick.
            if (entry.new_tier) c.g.draw_raw_rect(view.x, r.y, view.right(), r.y + s, col.muted.times_alpha(0.22f * e));
            if (selected) c.g.draw_raw_rect(r.x, r.y, r.right(), r.bottom(), col.foreground.times_alpha(e));
            const fonts::ScaledTextBlock& label = row_label(c.fonts, entry.kind, s);
            c.g.draw_raw_text(r.x + 13.0f * s, r.y + (r.h - label.height() * s) / 2.0f,
                              (selected ? col.background : col.foreground).times_alpha(e), label);
            if (answer) {
                const auto block = labels.set_in(chrome::Face::Label, c.fonts, *answer, s);
                // The chip is placed from its right edge: the text's width plus 16 units, ending
                // 13 units before the row's end, so tags of different lengths line up on the
                // right.
                const float w = block->width() * s + 16.0f * s;
                chrome::draw_tag_chip(c.g, e, c.theme, *block, r.right() - 13.0f * s - w, r.y + r.h / 2.0f - 10.0f * s,
                                      chrome::ChipTone::Faint, s);
            }
        } else if (near) {
            if (c.preview_style.labels)
                chrome::draw_tile_label(c.g, e, c.theme, labels, c.fonts, vantel_dsp::modules::name(entry.kind), r.x,
                                        r.y, r.w, s);
            const previews::cut::TileShape shape{.x = r.x,
                                                 .y = r.y,
                                                 .width = r.w,
                                                 .height = r.h,
                                                 .corner_scale = slot.corner_scale,
                                                 .zoom = slot.zoom,
                                                 .cut_right = slot.cut_right,
                                                 .cut_bottom = slot.cut_bottom};
            // Drawn at the size shown, so the panel never needs a scaled scene of its own: no
            // text batch is open here, and none could hold one.
            c.previews.draw(entry.kind, c.g, c.fonts, c.theme, shape, 1.0f, 1.0f, e, style.scale * s);
            // Comparing the variants checks both the alternative and the index. Hovering a tile
            // also selects it in pointer_moved(), so the muted outline shows once the arrow keys
            // have moved the selection elsewhere.
            const bool hovered = interactive && hover == Part{part::Tile{i}};
            if (selected)
                shape.outline(c.g, c.previews.corner(), 1.5f * s, col.blue.times_alpha(e));
            else if (hovered)
                shape.outline(c.g, c.previews.corner(), 1.5f * s, col.muted.times_alpha(e));
            if (answer) {
                const auto block = labels.set_in(chrome::Face::Label, c.fonts, *answer, s);
                chrome::draw_matched_tag(c.g, e, c.theme, *block, r, s);
            }
        }
        // Every slot is recorded here, near or not; draw() removes the tiles outside the viewport
        // at the end.
        if (interactive) drawn->parts.emplace_back(part::Tile{i}, r);
    }
}

// The order matters: the springs advance first, geometry() then bounds the scroll and places the
// lists, and only then is `drawn` replaced and filled while painting. Between frames, presses,
// moves and the keyboard walk read what the last call recorded.
bool SpawnCard::draw(DrawContext& c) {
    // The fade, the caret's clock and the springs.
    opening = std::clamp(opening + (closing ? -kRate : kRate) * c.dt, 0.0f, 1.0f);
    // Leaves before anything is painted or `drawn` is touched. A card closed halfway through
    // opening fades from where it was, so it takes less than the full time.
    if (closing && opening <= 0.0f) return false;
    const float e = eased(opening);
    clock += c.dt;
    filter.clock += c.dt;
    // A frame without elapsed time leaves the springs alone. Otherwise both advance together in
    // the sub-steps in_steps() hands out.
    if (c.dt > 0.0f)
        utils::butter_spring::in_steps(c.dt, [&](float h) {
            set_spring.update(h);
            scroll.update(h);
        });

    const float s = c.s;
    const Geometry geo = geometry(c.previews, c.fonts, c.preview_style, c.width, c.height, s);
    const Metrics m = Metrics::of(style);
    const bool text = style.mode == config::previews::Mode::Text;
    const theme::Colors& col = c.theme.current;
    const Rect& card = geo.card;
    // Starts empty each frame so no hit area of the previous one survives. The viewport has to be
    // filled in before draw_list reads it.
    drawn = Drawn{};
    drawn->card = card;
    drawn->viewport = geo.viewport;
    drawn->tether = geo.tether;

    c.g.draw_raw_rect(0.0f, 0.0f, c.width, c.height, col.background.times_alpha(0.8f * e));
    const graphics::Corners corners = graphics::Corners::all(m.radius * s);
    c.g.with_raw_elevation(card.x, card.y, card.right(), card.bottom(), corners, e, elevation::tokens::Level::Popover,
                           elevation::tokens::Tier::Full, [&](surface::ScaledGraphics& g) {
                               const graphics::Color fill =
                                   text ? col.surface_low.times_alpha(0.97f * e) : col.background.times_alpha(e);
                               g.draw_raw_rounded_rect(card.x, card.y, card.right(), card.bottom(), corners, fill);
                           });
    if (text)
        c.g.draw_raw_rect(card.x, card.y + 32.0f * s, card.right(), card.y + 33.0f * s,
                          col.muted.times_alpha(0.22f * e));

    // The header: the filter, the two chips and the switch.
    const Rect field{card.x + m.margin * s, card.y + m.margin * s, m.field * s, m.row * s};
    // Shown only during a search, as matches over all offered kinds: "3 / 120".
    const std::string count = found ? fmt::format("{} / {}", found->size(), kinds.size()) : std::string{};
    const chrome::FieldDrawn f = chrome::draw_field(c.g, e, c.theme, c.fonts, filter, "Filter by name or tag...", count,
                                                    field, false, false, hover == Part{part::Clear{}}, s);
    // The clear button takes presses only when the field reports having drawn one.
    if (f.clear) drawn->parts.emplace_back(part::Clear{}, *f.clear);
    float x = field.right() + m.gap * s;
    for (const Set chip : {Set::Used, Set::Typical}) {
        // Neither chip is solid during a search, since the list then shows neither set; pressing a
        // chip has no effect then either.
        const chrome::ChipTone tone = !found && set == chip             ? chrome::ChipTone::Solid
                                      : hover == Part{part::Chip{chip}} ? chrome::ChipTone::Lifted
                                                                        : chrome::ChipTone::Faint;
        const auto block = labels.set_in(chrome::Face::Label, c.fonts, chip == Set::Used ? "Used" : "Typical", s);
        const Rect r = chrome::draw_chip_of(c.g, e, c.theme, *block, x, field.y, m.row, tone, !text, s);
        drawn->parts.emplace_back(part::Chip{chip}, r);
        x = r.right() + m.gap * s;
    }
    // `x` already stands one gap after the last chip. The 16-unit square is centred in the row: 4
    // units down in a 24-unit row, 3 in the 22-unit row of text mode.
    const Rect swap{x, field.y + (field.h - 16.0f * s) / 2.0f, 16.0f * s, 16.0f * s};
    const auto icon = named(sets_stack() ? "arrows-down-up" : "arrows-left-right");
    c.g.draw_raw_icon(icons::IconExt::art(icon), swap.x, swap.y, swap.w, swap.h,
                      (hover == Part{part::Swap{}} ? col.foreground : col.muted).times_alpha(e));
    drawn->parts.emplace_back(part::Swap{}, swap);

    // The body.
    const Rect& view = geo.viewport;
    // geometry() arranged the same list, and nothing in between changes the filter or the set, so
    // entries and slots still match by index.
    const std::vector<Entry> current = list();
    c.g.clipped_rounded(
        view.x, view.y, view.right(), view.bottom(), graphics::Corners{}, [&](surface::ScaledGraphics&) {
            // A search without matches and an empty set get different words. draw_list then has
            // nothing to loop over.
            if (current.empty()) {
                const std::string_view empty = found              ? "No modules match"
                                               : set == Set::Used ? "Nothing used here yet"
                                                                  : "Nothing to suggest here";
                const auto block = labels.set_in(chrome::Face::Label, c.fonts, empty, s);
                c.g.draw_raw_text_anchored(view.x + view.w / 2.0f, view.y + view.h / 2.0f, 2, col.muted.times_alpha(e),
                                           *block);
            }
            draw_list(c, geo.current, current, geo.current_origin, true, e);
            // The neighbour is drawn even at rest, when its origin lies beyond the viewport and
            // the clip hides it. Not being interactive, it records nothing, so a press during the
            // slide goes to the current list.
            if (!found && geo.other) {
                const std::vector<Entry> other = entries_of(set == Set::Used ? Set::Typical : Set::Used);
                draw_list(c, *geo.other, other, geo.other_origin, false, e);
            }
        });
    // Scrolled-away tiles take no press.
    std::erase_if(drawn->parts, [&](const auto& p) {
        // The clip limits painting, not hit areas: a tile scrolled wholly out of view would still
        // take presses over other parts of the card. `drawn->slots` keeps it, as walk() needs its
        // position.
        return std::holds_alternative<part::Tile>(p.first) && !overlaps(p.second, view);
    });
    return true;
}

}  // namespace vantel::spawn_card
