// The card's shape each frame: its metrics, width and body height, where it opens beside the
// pointer and stays inside the window, the tether where the cord ends, the scroll bounds, the
// slide between the sets, and the entries laid out as tiles or rows.
#include <algorithm>
#include <cmath>

#include "vantel/canvas/cord_target.hpp"
#include "vantel/previews/cut.hpp"
#include "vantel/previews/previews.hpp"
#include "vantel/previews/shelving.hpp"
#include "vantel/spawn_card/card.hpp"

namespace vantel::spawn_card {

namespace {

namespace chrome = widgets::spawner_chrome;

constexpr float kRowHeight = 24.0f;
constexpr float kTextRows = 10.0f;
constexpr float kPitch = 32.0f;  // a 24-unit cell and an 8-unit gap
constexpr float kCell = 24.0f;
constexpr float kLatticeGap = 8.0f;
constexpr float kRoomHeight = 248.0f;

// Clamped before the cast because converting a float outside the integer's range is undefined.
std::uint16_t to_cells(float v) { return static_cast<std::uint16_t>(std::clamp(std::floor(v), 0.0f, 65535.0f)); }

// Gaps lie between cells only: 3 cells at scale 1 measure 3 * 24 + 2 * 8 = 88. Zero cells need
// their own case, as the formula would give -8.
float tile_length(std::uint16_t cells, float cs, float s) {
    if (cells == 0) return 0.0f;
    return cs * s * (kCell * static_cast<float>(cells) + kLatticeGap * static_cast<float>(cells - 1));
}

}  // namespace

Metrics Metrics::of(const CardStyle& style) {
    // Text mode sets no upper body limit because lay_out already caps its view at ten rows.
    if (style.mode == config::previews::Mode::Text)
        return Metrics{.margin = 5.0f,
                       .field = 160.0f,
                       .row = 22.0f,
                       .gap = 5.0f,
                       .header = 37.0f,
                       .below = 4.0f,
                       .radius = 6.0f,
                       .inset = 0.0f,
                       .min_body = 24.0f,
                       .max_body = std::nullopt};
    Metrics m;
    m.field = style.layout == CardLayout::Horizontal ? 224.0f : 134.0f;
    return m;
}

// Works from the given lists and style alone and ignores scroll and slide; geometry() adds those
// through the origins. Slots come out in entry order, which draw_list and walk() rely on.
Arrangement SpawnCard::lay_out(std::span<const Entry> entries, previews::Previews& previews, fonts::Fonts& fonts,
                               const config::PreviewStyle& preview_style, std::uint16_t label_rows, float inner_width,
                               float s) const {
    Arrangement out;
    if (style.mode == config::previews::Mode::Text) {
        const float h = kRowHeight * s;
        for (std::size_t i = 0; i < entries.size(); ++i)
            out.slots.push_back(Slot{.x = 0.0f, .y = static_cast<float>(i) * h, .w = inner_width, .h = h, .row = true});
        out.extent = static_cast<float>(entries.size()) * h;
        // Up to ten rows the body fits the list. Fourteen rows at scale 1 have an extent of 336
        // but a view of 240, and the rest scrolls.
        out.view = std::min(out.extent, kTextRows * h);
        return out;
    }
    const float cs = style.scale;
    const float c = kPitch * cs * s;
    // One gap is added before dividing because n cells take n * 32 - 8 units: a width of 248 gives
    // 256 / 32 = 8 cells. At least one cell is left, however narrow the card.
    const std::uint16_t room_w = std::max<std::uint16_t>(1, to_cells((inner_width / (s * cs) + kLatticeGap) / kPitch));
    const std::uint16_t room_full = std::max<std::uint16_t>(1, to_cells((kRoomHeight / cs + kLatticeGap) / kPitch));
    // The comparison keeps the unsigned difference from wrapping when the labels need all the
    // room.
    const std::uint16_t room_h = room_full > label_rows ? static_cast<std::uint16_t>(room_full - label_rows) : 0;
    std::vector<previews::cut::Fitted> fitted;
    fitted.reserve(entries.size());
    for (const Entry& e : entries) {
        const auto [w, h] = previews.size_cells(e.kind, fonts);
        fitted.push_back(previews::cut::Fitted::of(w, h, room_w, room_h));
    }
    const auto slot_of = [&](const previews::cut::Fitted& f, float x, float y) {
        return Slot{.x = x,
                    .y = y,
                    .w = tile_length(f.width, cs, s),
                    .h = tile_length(f.height, cs, s),
                    .corner_scale = cs * s,
                    .zoom = s,
                    .cut_right = f.cut_width,
                    .cut_bottom = f.cut_height};
    };
    const float label_height = static_cast<float>(label_rows) * c;
    if (style.layout == CardLayout::Horizontal) {
        const float spacing = preview_style.spacing * c;
        float x = 0.0f;
        for (const auto& f : fitted) {
            out.slots.push_back(slot_of(f, x, label_height));
            x += static_cast<float>(f.width) * c + spacing;
            out.view = std::max(out.view, out.slots.back().y + out.slots.back().h);
        }
        // The loop leaves a trailing spacing and gap, removed here. Tiles of 3 and 2 cells with
        // spacing 1 at scale 1 bring x to 224, and 224 - 32 - 8 = 184 is where the second ends. An
        // empty list would go negative, hence the floor at zero.
        out.extent = std::max(0.0f, x - spacing - kLatticeGap * cs * s);
        return out;
    }
    std::vector<previews::shelving::Shelving::Item> items;
    items.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) items.push_back({fitted[i], entries[i].new_tier});
    const previews::shelving::Shelving shelving{
        .spacing = preview_style.spacing, .label_rows = label_rows, .packing = preview_style.packing};
    const auto at = shelving.place(items, room_w);
    std::vector<float> tops;
    for (std::size_t i = 0; i < at.size() && i < fitted.size(); ++i) {
        out.slots.push_back(slot_of(fitted[i], at[i].first * c, at[i].second * c));
        const Slot& slot = out.slots.back();
        out.extent = std::max(out.extent, slot.y + slot.h);
        // Collects the distinct shelf tops; a difference under half a pixel counts as the same
        // shelf.
        if (tops.empty() || std::abs(slot.y - tops.back()) >= 0.5f) tops.push_back(slot.y);
    }
    // From four shelves on, the view stops after the third, just before the fourth one's label.
    // One-cell tiles with one label row and no spacing have tops 32, 96, 160 and 224, so the view
    // is 224 - 32 - 8 = 184, the third shelf's lower edge.
    out.view = tops.size() >= 4 ? tops[3] - label_height - kLatticeGap * cs * s : out.extent;
    return out;
}

Geometry SpawnCard::geometry(previews::Previews& previews, fonts::Fonts& fonts,
                             const config::PreviewStyle& preview_style, float width, float height, float s) {
    const Metrics m = Metrics::of(style);
    const bool text = style.mode == config::previews::Mode::Text;
    Geometry g;
    const float w_used = labels.set_in(chrome::Face::Label, fonts, "Used", s)->width() * s;
    const float w_typical = labels.set_in(chrome::Face::Label, fonts, "Typical", s)->width() * s;
    // The width follows the measured chip labels, so it varies with the font. The three gaps
    // separate the field, the two chips and the switch.
    const float card_w =
        (2.0f * m.margin + m.field + 3.0f * m.gap + 12.0f) * s + (w_used + 16.0f * s) + (w_typical + 16.0f * s);
    // The 16 units on each side must equal the preview metrics' `inset`, which positions the
    // viewport below.
    g.inner_width = text ? card_w : card_w - 2.0f * 16.0f * s;
    // Rounded up to whole lattice rows: a 16-unit label takes one row at scale 1 and two at scale
    // 0.25.
    if (!text && preview_style.labels)
        g.label_rows = static_cast<std::uint16_t>(std::clamp(std::ceil(16.0f / (32.0f * style.scale)), 0.0f, 65535.0f));
    const std::vector<Entry> current = list();
    g.current = lay_out(current, previews, fonts, preview_style, g.label_rows, g.inner_width, s);
    if (!found) {
        const std::vector<Entry> other = entries_of(set == Set::Used ? Set::Typical : Set::Used);
        g.other = lay_out(other, previews, fonts, preview_style, g.label_rows, g.inner_width, s);
    }
    // The taller of the two lists decides, so switching sets does not resize the card in
    // mid-slide. A search has just its own list to measure.
    float body = std::max(g.current.view, g.other ? g.other->view : 0.0f);
    body = std::max(body, m.min_body * s);
    if (m.max_body) body = std::min(body, *m.max_body * s);
    g.body = body;
    const float card_h = m.header * s + body + m.below * s;
    const bool output = canvas::cord_target::is_output_end(end);
    if (!placed) {
        // The anchor line runs through the first entry's middle, but no lower than half the body.
        // With a first tile 88 high at the top of a 248 body, it lies 56 + 44 = 100 below the
        // card's top at scale 1.
        const float middle = g.current.slots.empty() ? 12.0f * s : g.current.slots[0].y + g.current.slots[0].h / 2.0f;
        const float a = m.header * s + std::min(middle, body / 2.0f);
        // Kept for the card's life, so later changes in body height move its lower edge and not
        // its top. An output end puts the left edge at the anchor, another end the right edge.
        placed = Placed{output ? anchor.x : anchor.x - card_w, anchor.y - a, a};
    }
    // The inner maximum keeps the clamp's limits in order when the card is larger than the window;
    // it then sits at 0. `placed` itself is not altered, so the card returns to its place when the
    // window grows.
    const float x = std::clamp(placed->x, 0.0f, std::max(0.0f, width - card_w));
    const float y = std::clamp(placed->y, 0.0f, std::max(0.0f, height - card_h));
    g.card = Rect{x, y, card_w, card_h};
    g.tether = Point{output ? x : x + card_w, y + placed->anchor_offset};
    g.viewport = Rect{x + m.inset * s, y + m.header * s, g.inner_width, body};
    const bool across = scrolls_across();
    g.scroll_max = std::max(0.0f, g.current.extent - (across ? g.inner_width : body));
    // walk() and wheel() leave the target unbounded and rely on this clamp. The value is corrected
    // separately, and its velocity dropped, so that a shortened list does not leave the spring
    // pushing past the end.
    scroll.target = std::clamp(scroll.target, 0.0f, g.scroll_max);
    if (scroll.value < 0.0f || scroll.value > g.scroll_max) {
        scroll.value = std::clamp(scroll.value, 0.0f, g.scroll_max);
        scroll.velocity = 0.0f;
    }
    const Point separation = sets_stack() ? Point{0.0f, body + m.below * s} : Point{g.inner_width + m.margin * s, 0.0f};
    const float k = set == Set::Typical ? 1.0f : 0.0f;
    const float v = set_spring.value;
    const Point shift = across ? Point{scroll.value, 0.0f} : Point{0.0f, scroll.value};
    // On a switch from Used to Typical, k is 1 and v still 0, so the current list starts one
    // separation away and the other fills the viewport. As v reaches 1 the current one arrives and
    // the other ends one separation before it.
    g.current_origin =
        Point{g.viewport.x - shift.x + separation.x * (k - v), g.viewport.y - shift.y + separation.y * (k - v)};
    // No scroll shift here: the offset belongs to the current list, and the neighbour is shown
    // from its start.
    g.other_origin =
        Point{g.viewport.x + separation.x * ((1.0f - k) - v), g.viewport.y + separation.y * ((1.0f - k) - v)};
    return g;
}

}  // namespace vantel::spawn_card
