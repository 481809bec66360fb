// The body drawn into the columns its host gives it: each section's header and content, the
// hit areas recorded as they are drawn for the next press.
#include <algorithm>
#include <cmath>
#include <string>

#include "vantel/browser/body.hpp"

#include <numbers>

#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/previews/previews.hpp"
#include "vantel/previews/shelving.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::browser::body {

// One element of the info panel. Lines stand on their baseline, everything else at its top-left.
struct InfoItem {
    // The kind decides which other fields are filled. Add and TagEntry leave block null, and Line
    // and Chip leave part empty, so drawing must branch on it before dereferencing either.
    enum class Is : std::uint8_t { Line, Chip, Removable, Add, TagEntry, HotkeyEntry };
    Is is = Is::Line;
    widgets::spawner_chrome::Block block;
    std::optional<Part> part;
    // Already multiplied by the scale, as is the position below. It stays zero for Line, whose
    // width nothing reads.
    float w = 0.0f;
    // Relative to the panel's origin, not the window. draw_info adds the left margin and the
    // scrolled top.
    graphics::Point at{};
};

// The panel laid out without drawing. info_height and draw_info both go through it, so the
// measured height and the drawn content agree as long as both are given the same width and scale.
struct Browser::InfoLayout {
    std::vector<InfoItem> items;
    float height = 0.0f;
};

namespace {

namespace chrome = widgets::spawner_chrome;
using chrome::Block;

// Unscaled height; it is multiplied by the scale where it is used.
constexpr float kListRow = 30.0f;
constexpr float kInset = 12.0f;

}  // namespace

void Browser::draw_listing(DrawContext& c, Rect inner) {
    const float s = c.s;
    const theme::Colors& col = c.theme.current;
    const graphics::Color well = theme::mix(col.background, col.surface, 0.5f);
    // The listing sits in a well between the hosts' surfaces, the divider's colour.
    c.g.draw_raw_rect(inner.x, inner.y, inner.right(), inner.bottom(), well.times_alpha(c.opacity));
    // The filter field in the bars' lead slot, the sort keys beside it or on a bar of their own.
    const Bars bars = Bars::lay_out(c.fonts, inner.x + 16.0f * s, inner.right() - 16.0f * s, inner.y + 16.0f * s, s);
    // The content scrolls in the viewport between the bars and the bottom row; it is laid out 16
    // inside it, top and bottom, so that it passes under the fades.
    const bool tiled = style.mode == config::previews::Mode::Previews;
    // Only tiles get a side margin here. Text rows keep the full width and inset themselves by 4
    // in draw_listed.
    const float side = tiled ? 16.0f * s : 0.0f;
    // The maxima keep a very small host from giving negative sizes. At scale 1, with
    // inner.bottom() at 600 and bars.bottom at 56, the viewport is 504 high and the area within it
    // 472.
    const Rect viewport{inner.x + side, bars.bottom, std::max(inner.w - 2.0f * side, 0.0f),
                        std::max(inner.bottom() - 40.0f * s - bars.bottom, 0.0f)};
    const Rect area{viewport.x, viewport.y + 16.0f * s, viewport.w, std::max(viewport.h - 32.0f * s, 0.0f)};
    drawn.listing_area = area;
    // Recorded next to the hit areas because rows and tiles are recorded with their whole
    // rectangles, even where the viewport cuts them.
    drawn.viewports.emplace_back(Section::Listing, viewport);
    if (listing.empty())
        draw_empty(c, area);
    else
        draw_listed(c, viewport, area);
    // The content passes under a fade into the well at either end of the viewport.
    const float fade = std::min(16.0f * s, viewport.h);
    // The far end is the well's own colour at zero alpha, so only coverage changes along the fade
    // and no other hue shows in it.
    c.g.draw_raw_vertical_gradient(inner.x, viewport.y, inner.right(), viewport.y + fade, well.times_alpha(c.opacity),
                                   well.times_alpha(0.0f));
    c.g.draw_raw_vertical_gradient(inner.x, viewport.bottom() - fade, inner.right(), viewport.bottom(),
                                   well.times_alpha(0.0f), well.times_alpha(c.opacity));
    // The controls over the content: the filter, the sort keys, the order buttons ending the
    // keys' bar, the view buttons in the row under the content.
    const Rect field{inner.x + 16.0f * s, inner.y + 16.0f * s, bars.lead, 24.0f * s};
    const bool clear_hot = hovered == Part{part::ClearFilter{}};
    const chrome::FieldDrawn f = chrome::draw_field(c.g, c.opacity, c.theme, c.fonts, query, "Search modules", "",
                                                    field, false, blurred, clear_hot, s);
    drawn.parts.emplace_back(part::Filter{}, field);
    // The clear mark has a hit area only when the field reports having drawn one.
    if (f.clear) drawn.parts.emplace_back(part::ClearFilter{}, *f.clear);
    draw_sort_keys(c, bars);
    // While a query is typed neither order button is lit, though both are still drawn and
    // recorded.
    const bool typed = !query.text().empty();
    for (const auto& [i, order] : {std::pair{0, listing::SortOrder::Forward}, {1, listing::SortOrder::Reverse}}) {
        // Two 24-wide buttons with a gap of 4 take 52, so the second ends exactly at bars.right.
        const Rect r{bars.right - 52.0f * s + static_cast<float>(i) * 28.0f * s, bars.keys_y, 24.0f * s, 24.0f * s};
        draw_icon_button(c, r, order == listing::SortOrder::Forward ? "sort-descending" : "sort-ascending",
                         style.sort.order == order && !typed, hovered == Part{part::Order{order}});
        drawn.parts.emplace_back(part::Order{order}, r);
    }
    for (const auto& [i, mode] : {std::pair{0, config::previews::Mode::Previews}, {1, config::previews::Mode::Text}}) {
        // The same pair, set in by a further 16: 68 is 52 plus 16. Starting 40 above the bottom
        // with a height of 24 leaves 16 below as well.
        const Rect r{inner.right() - 68.0f * s + static_cast<float>(i) * 28.0f * s, inner.bottom() - 40.0f * s,
                     24.0f * s, 24.0f * s};
        draw_icon_button(c, r, mode == config::previews::Mode::Previews ? "image" : "list", style.mode == mode,
                         hovered == Part{part::Mode{mode}});
        drawn.parts.emplace_back(part::Mode{mode}, r);
    }
}

// Draws a non-empty listing as text rows or as tiles. Positions are measured from area while
// clipping and culling use the taller viewport, which lets content run on under the fades. In both
// modes part::Row carries the index into listing.
void Browser::draw_listed(DrawContext& c, Rect viewport, Rect area) {
    const float s = c.s;
    const theme::Colors& col = c.theme.current;
    auto& sc = scroller(Section::Listing);
    if (style.mode == config::previews::Mode::Text) {
        // How far the content overruns the area, negative when it all fits. At scale 1, 20 rows
        // are 600 high, so an area of 472 leaves 128 to scroll, while 10 rows give -172.
        const float extent = static_cast<float>(listing.size()) * kListRow * s - area.h;
        const float offset = sc.clamped(extent);
        c.g.clipped_rounded(
            viewport.x, viewport.y, viewport.right(), viewport.bottom(), graphics::Corners{}, [&](auto& g) {
                for (std::size_t i = 0; i < listing.size(); ++i) {
                    const Rect row{area.x + 4.0f * s, area.y - offset + static_cast<float>(i) * kListRow * s,
                                   area.w - 8.0f * s, kListRow * s};
                    // Rows wholly outside the viewport are neither drawn nor recorded. A row that
                    // only touches an edge still counts as inside.
                    if (row.bottom() < viewport.y || row.y > viewport.bottom()) continue;
                    const Kind k = listing[i].kind;
                    const bool hot = hovered == Part{part::Row{i}};
                    const auto label =
                        labels.fitted(chrome::Face::Label, c.fonts, vantel_dsp::modules::name(k), row.w - 24.0f * s, s);
                    // Selection is tested before hover, so the selected row keeps its solid state
                    // under the pointer.
                    chrome::draw_list_row(g, c.opacity, c.theme, row, std::nullopt, *label, nullptr, 8.0f * s,
                                          selected == k ? chrome::RowState::Solid
                                          : hot         ? chrome::RowState::Lifted
                                                        : chrome::RowState::Bare,
                                          s);
                    drawn.parts.emplace_back(part::Row{i}, row);
                }
            });
        return;
    }
    // Tiles: each kind's real panel shrunk by the zoom, cut to the room the area offers.
    const float zoom = style.zoom;
    // The size of one cell in pixels. At zoom 0.5 and scale 2 it is 32. Sizes and shelf positions
    // below are in cells until multiplied by it.
    const float pitch = 32.0f * zoom * s;
    const Rect tiles = area;
    const auto [room_w, room_h] = previews::cut::room(tiles.w, tiles.h, zoom, s);
    // items, fitted and the positions in at are parallel to listing: index i means the same module
    // in each. Skipping an entry in the loop below would shift labels and hit areas onto the wrong
    // tiles.
    std::vector<previews::shelving::Shelving::Item> items;
    std::vector<previews::cut::Fitted> fitted;
    for (const listing::Listed& l : listing) {
        const auto [w, h] = c.previews.size_cells(l.kind, c.fonts);
        // Shelving is given the fitted size, not the panel's full one, so a panel too large for
        // the room takes up only what is shown of it.
        fitted.push_back(previews::cut::Fitted::of(w, h, room_w, room_h));
        items.push_back({fitted.back(), l.break_before});
    }
    const previews::shelving::Shelving shelving{.spacing = 0.5f, .label_rows = 1};
    const std::vector<std::pair<float, float>> at = shelving.place(items, room_w);
    // The lowest tile bottom is searched for over all tiles, since tiles on one shelf can differ
    // in height and the last one need not reach furthest down.
    float extent = 0.0f;
    for (std::size_t i = 0; i < at.size(); ++i)
        extent = std::max(extent, (at[i].second + static_cast<float>(fitted[i].height)) * pitch);
    // The scroll range is shortened by 8 units at the current zoom, a quarter of a cell.
    const float offset = sc.clamped(extent - 8.0f * zoom * s - tiles.h);
    c.g.clipped_rounded(viewport.x, viewport.y, viewport.right(), viewport.bottom(), graphics::Corners{}, [&](auto& g) {
        for (std::size_t i = 0; i < at.size(); ++i) {
            const Kind k = listing[i].kind;
            const float x = tiles.x + at[i].first * pitch;
            const float y = tiles.y + at[i].second * pitch - offset;
            const Rect tile{x, y, static_cast<float>(fitted[i].width) * pitch,
                            static_cast<float>(fitted[i].height) * pitch};
            // The lower test reaches one cell above the tile, the row kept for its label. Without
            // that, a label entering at the bottom would stay missing until its tile arrived.
            if (tile.bottom() < viewport.y || tile.y - pitch > viewport.bottom()) continue;
            chrome::draw_tile_label(g, c.opacity, c.theme, labels, c.fonts, vantel_dsp::modules::name(k), x, y, tile.w,
                                    s);
            const previews::cut::TileShape shape{.x = x,
                                                 .y = y,
                                                 .width = tile.w,
                                                 .height = tile.h,
                                                 .corner_scale = zoom * s,
                                                 .zoom = zoom,
                                                 .cut_right = fitted[i].cut_width,
                                                 .cut_bottom = fitted[i].cut_height};
            // Rendered at the settled zoom and scaled to the live one while the track is dragged.
            const float settled = std::max(settled_zoom, kLeastZoom);
            // The ratio makes up the difference between the two zooms. With 0.5 settled and 0.75
            // live the panel is scaled by 1.5; once they match the ratio is 1. The lower bound on
            // settled keeps the divisor from dropping under kLeastZoom.
            c.previews.draw(k, g, c.fonts, c.theme, shape, zoom / settled, 1.0f, c.opacity, settled * s);
            // One outline at most: the selected tile keeps its thicker blue one while hovered. It
            // comes after the preview so that the panel does not cover it.
            if (selected == k)
                shape.outline(g, c.previews.corner(), 2.0f * s, col.blue.times_alpha(c.opacity));
            else if (hovered == Part{part::Row{i}})
                shape.outline(g, c.previews.corner(), 1.0f * s, col.muted.times_alpha(c.opacity));
            drawn.parts.emplace_back(part::Row{i}, tile);
        }
    });
}

// Nothing is recorded here, so the empty listing adds no row to press.
void Browser::draw_empty(DrawContext& c, Rect area) {
    const float s = c.s;
    // Favourites and collections can be empty in themselves, and say so only while no query is
    // typed. With a query, or in another scope, the message is that nothing matched.
    const bool gathered =
        std::holds_alternative<listing::Favourites>(scope) || std::holds_alternative<listing::Collection>(scope);
    const std::string_view text = gathered && query.text().empty() ? "This collection is empty" : "No modules match";
    const auto block = labels.set_in(chrome::Face::Label, c.fonts, text, s);
    // The text is centred on the area's middle, its baseline 4 below it so that the letters rather
    // than the baseline sit near the centre.
    chrome::draw_on_baseline(c.g, c.opacity, *block, area.x + area.w / 2.0f, area.y + area.h / 2.0f + 4.0f * s, 1,
                             c.theme.current.muted, s);
}

// Draws only; the caller records the hit area for the same square.
void Browser::draw_icon_button(DrawContext& c, Rect square, std::string_view icon, bool chosen, bool hot) {
    const auto i = vantel_icons::Icon::from_name(icon);
    VANTEL_ASSERT(i.has_value(), "the icon set holds the listing's buttons");
    chrome::draw_icon_slot(c.g, c.opacity, c.theme, *i, square.x, square.y, pin_tone(chosen, hot), c.s);
}

namespace {

// Unscaled, and shared by layout and drawing. It is also the width of the square add button.
constexpr float kChipH = 20.0f;

// Counts no-break spaces such as 0xA0 as blank too, so words joined by one are split. The
// zero-width space 0x200B is not in the set and stays within its word.
bool blank(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U' ' || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Words split at any white space; runs of it give no empty words.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the UTF-8 sequence, so a blank is recognised as a
        // whole character and a word is never split inside one.
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // Keeps the lead byte's payload bits. For the bytes C3 A9 the mask is 0x1F, leaving 3; the
        // loop then makes (3 << 6) | 0x29, which is 0xE9.
        char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
        // A sequence cut off by the end of the text is read only as far as it goes. The substr
        // below is clamped in the same way, and i passing the size ends the loop.
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (blank(c)) {
            // The clear is needed because a moved-from string has no specified content, and the
            // next word is appended to it.
            if (!word.empty()) out.push_back(std::move(word)), word.clear();
        } else {
            word.append(text.substr(i, n));
        }
        i += n;
    }
    // Text that does not end in a blank still holds its last word here.
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

// Used both to measure the tag field during layout and to draw its completion, so the reserved
// width matches the drawn text. The block's width is unscaled; callers multiply it by s.
fonts::ScaledTextBlock entry_text(fonts::Fonts& fonts, std::string_view text, float s) {
    return fonts.layout_scaled_text_uncached(fonts::kDisplayFamily, 500, text, 12.0f, s);
}

}  // namespace

// Places everything for the selected kind from the top down, each group starting from the bottom
// of the one before. With nothing selected the layout is empty and its height zero.
Browser::InfoLayout Browser::lay_out_info(const offer::Offer& offer, fonts::Fonts& fonts, float width, float s) {
    InfoLayout out;
    if (!selected) return out;
    const Kind k = *selected;
    // The column less 16 on either side; draw_info adds the left 16 back.
    const float wrap = width - 32.0f * s;
    // The description, wrapped greedily by words; a word wider than the column stands alone.
    const std::string text(vantel_dsp::modules::description(k));
    // The cache key is rounded down to a whole unscaled unit, so dragging the panel's edge does
    // not make an entry for each fraction. At scale 2 a wrap of 417 gives floor(208.5) * 2 = 416.
    // A negative width is keyed as zero.
    const float key_width = wrap / s < 0.0f ? 0.0f : std::floor(wrap / s) * s;
    auto lines = labels.wrapped_at(text, key_width, s);
    if (!lines) {
        std::vector<Block> made;
        std::string current;
        const auto emit = [&] {
            made.push_back(std::make_shared<const fonts::ScaledTextBlock>(
                chrome::lay_out(chrome::Face::Label, fonts, current, s)));
        };
        for (std::string& word : words_of(text)) {
            if (current.empty()) {
                current = std::move(word);
                continue;
            }
            std::string tried = current + " " + word;
            // The line is tried with the next word and measured whole, so the space between them
            // counts. A line exactly as wide as the column is kept.
            if (chrome::lay_out(chrome::Face::Label, fonts, tried, s).width() * s > wrap) {
                emit();
                current = std::move(word);
            } else {
                current = std::move(tried);
            }
        }
        // Emits the last line, which no following word has pushed out. An empty description leaves
        // no lines at all.
        if (!current.empty()) emit();
        lines = std::make_shared<const std::vector<Block>>(std::move(made));
        labels.set_wrapped(text, key_width, s, lines);
    }
    // Set before the loop so that with no lines the tags still start as if there were one. At
    // scale 1, three lines have baselines at 21.9, 36.9 and 51.9, which puts the "Tagged:" heading
    // at 79.9.
    float y1 = 21.9f * s;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        y1 = 21.9f * s + 15.0f * s * static_cast<float>(i);
        out.items.push_back({InfoItem::Is::Line, (*lines)[i], std::nullopt, 0.0f, {0.0f, y1}});
    }
    // extra is the unscaled room around the label: 16 for 8 on either side, 28 where a removal
    // mark must fit as well. A label 40 wide with 16 extra is 112 pixels at scale 2. The position
    // is left for row to fill in.
    const auto chip = [&](std::string_view label, InfoItem::Is is, std::optional<Part> part, float extra) {
        Block b = labels.set_in(chrome::Face::Label, fonts, label, s);
        const float w = b->width() * s + extra * s;
        return InfoItem{is, std::move(b), std::move(part), w, {}};
    };
    // One headed row of chips, flowed within the panel; answers its bottom.
    const auto row = [&](std::string_view heading, float y, std::vector<InfoItem> chips) {
        out.items.push_back(
            {InfoItem::Is::Line, labels.set_in(chrome::Face::Label, fonts, heading, s), std::nullopt, 0.0f, {0.0f, y}});
        // flow sees only widths and answers positions in the same order, so flowed.at[i] belongs
        // to chips[i].
        std::vector<float> widths;
        for (const InfoItem& item : chips) widths.push_back(item.w);
        const Flowed flowed = flow(widths, wrap, s);
        for (std::size_t i = 0; i < chips.size(); ++i) {
            // The chips start 13 below the heading's baseline. The position has to be set before
            // the item is moved out on the next line.
            chips[i].at = {flowed.at[i].x, y + 13.0f * s + flowed.at[i].y};
            out.items.push_back(std::move(chips[i]));
        }
        return y + 13.0f * s + flowed.height;
    };
    std::vector<InfoItem> tags;
    const std::vector<offer::Tag> carried = offer.tags(k);
    // Two passes over the same tags put the factory ones, which cannot be removed, ahead of the
    // user's own whatever order the offer lists them in.
    for (const offer::Tag& t : carried)
        if (std::holds_alternative<offer::Factory>(t))
            tags.push_back(chip(offer::label(t), InfoItem::Is::Chip, std::nullopt, 16.0f));
    for (const offer::Tag& t : carried)
        if (const auto* u = std::get_if<offer::User>(&t))
            tags.push_back(chip(u->label.text(), InfoItem::Is::Removable, Part{part::UserTag{u->label}}, 28.0f));
    // An entry begun for another kind does not open a field here; this kind then shows its add
    // button.
    if (adding && adding->kind == k && std::holds_alternative<what::Tag>(adding->what)) {
        const auto view = tag_field(offer);
        VANTEL_ASSERT(view.has_value(), "a tag field is being typed into");
        const float typed = entry_text(fonts, view->field.text(), s).width() * s;
        const float tail = view->completion ? entry_text(fonts, *view->completion, s).width() * s : 0.0f;
        // The field grows with the typed text and the suggested completion, but not below 48. At
        // scale 1, 20 typed and 10 suggested make 46 with the padding, so 48 is used.
        tags.push_back({InfoItem::Is::TagEntry,
                        nullptr,
                        Part{part::TagEntry{}},
                        std::max(typed + tail + 16.0f * s, 48.0f * s),
                        {}});
    } else {
        tags.push_back({InfoItem::Is::Add, nullptr, Part{part::AddTag{}}, kChipH * s, {}});
    }
    const float y2 = row("Tagged:", y1 + 28.0f * s, std::move(tags));
    std::vector<InfoItem> keys;
    // Only chords bound in the global context are listed; the same action bound elsewhere does not
    // appear.
    const keymap::Place place{keymap::Action::spawn_module(k), keymap::context::Global};
    for (const keymap::Chord& c : offer.keymap().chords_in(place))
        keys.push_back(chip(c.label(), InfoItem::Is::Removable, Part{part::Hotkey{c}}, 28.0f));
    if (adding && adding->kind == k && std::holds_alternative<what::Hotkey>(adding->what))
        keys.push_back(chip("Press keys...", InfoItem::Is::HotkeyEntry, Part{part::HotkeyEntry{}}, 16.0f));
    else
        keys.push_back({InfoItem::Is::Add, nullptr, Part{part::AddHotkey{}}, kChipH * s, {}});
    const float y3 = row("Hotkeys:", y2 + 26.0f * s, std::move(keys));
    out.height = y3 + 16.0f * s;
    return out;
}

float Browser::info_height(const offer::Offer& offer, fonts::Fonts& fonts, float width, float s) {
    return lay_out_info(offer, fonts, width, s).height;
}

// top is passed apart from box, which supplies only the left edge and the width. The hit areas are
// recorded in the same pass as the drawing, so they follow the panel wherever it is placed.
void Browser::draw_info(DrawContext& c, Rect box, float top, const offer::Offer& offer) {
    const float s = c.s;
    const theme::Colors& col = c.theme.current;
    const InfoLayout laid = lay_out_info(offer, c.fonts, box.w, s);
    const graphics::Point origin{box.x + 16.0f * s, top};
    const auto rounded = [&](Rect r, graphics::Color fill) {
        c.g.draw_raw_rounded_rect(r.x, r.y, r.right(), r.bottom(), graphics::Corners::all(4.0f * s),
                                  fill.times_alpha(c.opacity));
    };
    for (const InfoItem& item : laid.items) {
        const graphics::Point p{origin.x + item.at.x, origin.y + item.at.y};
        switch (item.is) {
            case InfoItem::Is::Line:
                chrome::draw_on_baseline(c.g, c.opacity, *item.block, p.x, p.y, 0, col.muted, s);
                break;
            case InfoItem::Is::Chip: {
                rounded({p.x, p.y, item.w, kChipH * s}, col.surface_mid);
                // The 8 here is half of the 16 added to the width in layout, which centres the
                // label; the two have to change together.
                chrome::draw_on_baseline(c.g, c.opacity, *item.block, p.x + 8.0f * s, p.y + 13.9f * s, 0,
                                         col.foreground.times_alpha(0.6f), s);
                break;
            }
            case InfoItem::Is::Removable: {
                // Both sides may be empty and would then compare equal. That does not arise here
                // because Removable and Add items are laid out with a part, which is also why it
                // can be dereferenced below.
                const bool hot = hovered == item.part;
                const auto [chip, mark] =
                    chrome::draw_removable_chip(c.g, c.opacity, c.theme, *item.block, p.x, p.y, hot, s);
                drawn.parts.emplace_back(*item.part, chip);
                break;
            }
            case InfoItem::Is::Add: {
                const Rect r{p.x, p.y, kChipH * s, kChipH * s};
                rounded(r, hovered == item.part ? col.surface_high : col.surface_mid);
                // If the icon is not found the button is left plain but can still be pressed.
                if (const auto plus = vantel_icons::Icon::from_name("plus"))
                    c.g.draw_raw_icon(icons::IconExt::art(*plus), p.x + 2.0f * s, p.y + 2.0f * s, 16.0f * s, 16.0f * s,
                                      col.muted.times_alpha(c.opacity));
                drawn.parts.emplace_back(*item.part, r);
                break;
            }
            case InfoItem::Is::TagEntry: {
                // The layout keeps only the field's width, so the field and its completion are
                // fetched again. The offer and the entry must not change between laying out and
                // drawing.
                const auto view = tag_field(offer);
                VANTEL_ASSERT(view.has_value(), "laid out while typed into");
                const Rect r{p.x, p.y, item.w, kChipH * s};
                const auto layout =
                    chrome::draw_field_well(c.g, c.opacity, c.theme, c.fonts, view->field, "", r, false, false, s);
                if (view->completion) {
                    const auto tail = entry_text(c.fonts, *view->completion, s);
                    // The completion starts where the typed text ends, in a fainter colour, so the
                    // two read as one word.
                    c.g.draw_raw_text(layout.text_x + layout.text_w, layout.text_y,
                                      col.muted.times_alpha(0.7f * c.opacity), tail);
                }
                drawn.parts.emplace_back(*item.part, r);
                break;
            }
            case InfoItem::Is::HotkeyEntry: {
                VANTEL_ASSERT(adding && std::holds_alternative<what::Hotkey>(adding->what),
                              "laid out while a chord is awaited");
                const float t = std::get<what::Hotkey>(adding->what).phase;
                // A raised cosine: phase 0 gives 0, 0.25 gives 0.5, 0.5 gives 1, and phase 1 is
                // back at 0, so the pulse repeats without a jump.
                const float f = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * t);
                // The waiting chip pulses toward the palette's yellow.
                const graphics::Color fill = theme::mix(col.surface_mid, col.yellow, f);
                const Rect r{p.x, p.y, item.w, kChipH * s};
                rounded(r, fill);
                chrome::draw_on_baseline(c.g, c.opacity, *item.block, p.x + 8.0f * s, p.y + 13.9f * s, 0,
                                         col.foreground, s);
                drawn.parts.emplace_back(*item.part, r);
                break;
            }
        }
    }
}

// Must run after the scope rows have been drawn, since it finds its place by searching the hit
// areas recorded in this pass.
void Browser::draw_naming(DrawContext& c, float width, float height) {
    if (!naming) return;
    const float s = c.s;
    const theme::Colors& col = c.theme.current;
    const auto* renamed = std::get_if<Purpose::Rename>(&naming->purpose.v);
    std::optional<Rect> anchor;
    for (const auto& [p, r] : drawn.parts) {
        // A new collection is anchored to the button that creates it, a rename to the row whose
        // collection still carries the old name.
        bool mine = std::holds_alternative<part::NewCollection>(p) && !renamed;
        if (const auto* sc = std::get_if<part::Scope>(&p); sc && renamed)
            if (const auto* col_scope = std::get_if<listing::Collection>(&sc->scope))
                mine = col_scope->name.text() == renamed->from;
        if (mine) {
            // Copied rather than pointed to, because the hit areas added at the end may reallocate
            // the vector.
            anchor = r;
            break;
        }
    }
    // The card follows its row; a row scrolled away or not shown draws none.
    if (!anchor) return;
    const float w = 240.0f * s, h = 48.0f * s;
    // The upper limit is applied first and zero last, so a window narrower than the card pins it
    // to the left edge and lets it overrun on the right.
    const float x = std::max(std::min(anchor->x + 16.0f * s, width - w), 0.0f);
    // A rename is centred over its row, 24 being half the card's height; a new collection's card
    // sits directly on top of its button. For a row at 590, 20 high, in a window 600 high, 576 is
    // then clamped to 552.
    float y = renamed ? anchor->y + anchor->h / 2.0f - 24.0f * s : anchor->y - 48.0f * s;
    y = std::max(std::min(y, height - h), 0.0f);
    const graphics::Corners corners = graphics::Corners::all(6.0f * s);
    c.g.with_raw_elevation(x, y, x + w, y + h, corners, c.opacity, elevation::tokens::Level::Popover,
                           elevation::tokens::Tier::Full, [&](surface::ScaledGraphics& g) {
                               g.draw_raw_rounded_rect(x, y, x + w, y + h, corners,
                                                       col.background.times_alpha(c.opacity));
                           });
    const bool icon_hot = hovered == Part{part::NamingIcon{}};
    const Rect slot = chrome::draw_icon_slot(c.g, c.opacity, c.theme, naming->icon, x + 12.0f * s, y + 12.0f * s,
                                             icon_hot ? chrome::DiscTone::Lifted : chrome::DiscTone::Bare, s);
    // The field takes what the icon slot leaves: it starts 8 after the slot and ends 12 before the
    // card's right edge.
    const Rect field{slot.right() + 8.0f * s, y + 12.0f * s, x + w - 12.0f * s - (slot.right() + 8.0f * s), 24.0f * s};
    const auto d = chrome::draw_field(c.g, c.opacity, c.theme, c.fonts, naming->field, "Collection name", "", field,
                                      true, false, hovered == Part{part::ClearName{}}, s);
    drawn.parts.emplace_back(part::NamingIcon{}, slot);
    drawn.parts.emplace_back(part::NamingField{}, field);
    if (d.clear) drawn.parts.emplace_back(part::ClearName{}, *d.clear);
}

}  // namespace vantel::browser::body
