// The card's sets, its search over every offered kind, and its replies to keys, presses,
// moves and the wheel.
#include "vantel/spawn_card/card.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "vantel_core/overload.hpp"

namespace vantel::spawn_card {

namespace {

using input::KeyCode;
using widgets::matcher::Query;
using widgets::matcher::Tier;

// Used rests at 0 and Typical at 1. geometry() derives its own `k` by the same mapping and offsets
// the lists by `k - set_spring.value`, so the two must agree or a settled list would sit off its
// viewport.
float set_position(Set s) { return s == Set::Typical ? 1.0f : 0.0f; }

Set other_of(Set s) { return s == Set::Used ? Set::Typical : Set::Used; }

// Value and target meet and the velocity goes to zero, so later updates find nothing to move: a
// jump, not a glide.
void rest(utils::butter_spring::Spring& spring, float at) {
    spring.value = at;
    spring.target = at;
    spring.velocity = 0.0f;
}

utils::butter_spring::Spring card_spring(float at) {
    utils::butter_spring::Spring spring{};
    spring.stiffness = SpawnCard::kStiffness;
    spring.damping = SpawnCard::kDamping;
    rest(spring, at);
    return spring;
}

}  // namespace

SpawnCard SpawnCard::open(End end, std::optional<vantel_dsp::recommend::SpawnSite> site, std::vector<Kind> used,
                          std::vector<Kind> typical, std::vector<Kind> kinds,
                          std::vector<widgets::matcher::Candidate> candidates, CardStyle style, Set asked,
                          Point anchor) {
    SpawnCard c;
    c.end = std::move(end);
    c.site = site;
    c.used = std::move(used);
    c.typical = std::move(typical);
    c.kinds = std::move(kinds);
    c.candidates = std::move(candidates);
    c.style = style;
    c.anchor = anchor;
    const auto& wanted = asked == Set::Used ? c.used : c.typical;
    const auto& other = asked == Set::Used ? c.typical : c.used;
    // Falls back only when the other set has something to show. With `asked` Used, no used kinds
    // and three typical ones the card opens on Typical; with both empty it stays on `asked`.
    c.set = wanted.empty() && !other.empty() ? other_of(asked) : asked;
    // The spring starts at the position of the set just chosen, so the first frame shows that set
    // in place instead of sliding to it.
    c.set_spring = card_spring(set_position(c.set));
    c.scroll = card_spring(0.0f);
    if (!c.entries_of(c.set).empty()) c.selection = 0;
    return c;
}

std::vector<Entry> SpawnCard::entries_of(Set shown) const {
    std::vector<Entry> out;
    for (const Kind k : shown == Set::Used ? used : typical) out.push_back(Entry{.kind = k});
    return out;
}

// An engaged but empty `found` is a search without matches and gives an empty list; only a
// disengaged one falls back to the set.
std::vector<Entry> SpawnCard::list() const { return found ? *found : entries_of(set); }

// `set` changes at once while only the spring's target moves, so list() and the selection already
// mean the new set while the lists are still sliding. The scroll jumps to the start because the
// offset belonged to the other list.
void SpawnCard::show(Set shown) {
    set = shown;
    set_spring.target = set_position(shown);
    rest(scroll, 0.0f);
    selection = list().empty() ? std::nullopt : std::optional<std::uint64_t>(0);
}

void SpawnCard::search() {
    if (filter.text().empty()) {
        // Reset rather than emptied: the rest of the card reads a disengaged `found` as "no
        // search" and lets the sets be switched again.
        found.reset();
    } else {
        std::vector<Entry> results;
        const Query query = Query::read(filter.text());
        std::optional<Tier> previous;
        for (const auto& r : searcher.rank(query, candidates)) {
            // `kinds` and `candidates` run in parallel, and a result index without a kind is
            // dropped. Skipping before `previous` is updated keeps a dropped result from affecting
            // the tier marks.
            if (r.index >= kinds.size()) continue;
            Entry e{.kind = kinds[r.index]};
            if (r.tier == Tier::AnswerWord) {
                e.via_answer = true;
                // Only indices are stored; draw_list looks the tag's text up in `candidates`, so
                // that list must keep its order while `found` is held.
                e.candidate = r.index;
                e.answer = r.answer;
            }
            // The first result is never marked, having no predecessor. Three results with tiers A,
            // A, B give false, false, true.
            e.new_tier = previous && *previous != r.tier;
            previous = r.tier;
            results.push_back(e);
        }
        found = std::move(results);
    }
    rest(scroll, 0.0f);
    selection = list().empty() ? std::nullopt : std::optional<std::uint64_t>(0);
}

void SpawnCard::clear_filter() {
    filter = widgets::text_field::TextField{};
    // `found` is not derived from the filter by itself, so the search has to run again after the
    // field is replaced. `set` is untouched, which brings back the set shown before.
    search();
}

bool SpawnCard::scrolls_across() const {
    // Text rows run downwards whatever the layout says, so the mode has to be tested too.
    return style.mode == config::previews::Mode::Previews && style.layout == CardLayout::Horizontal;
}

CardReply SpawnCard::key(std::optional<KeyCode> code, std::optional<char32_t> character, keymap::chord::Mods mods) {
    if (code) {
        const bool across = scrolls_across();
        switch (*code) {
            case KeyCode::ArrowLeft:
            case KeyCode::ArrowRight:
            case KeyCode::ArrowUp:
            case KeyCode::ArrowDown: {
                const bool horizontal = *code == KeyCode::ArrowLeft || *code == KeyCode::ArrowRight;
                const int step = *code == KeyCode::ArrowLeft || *code == KeyCode::ArrowUp ? -1 : 1;
                // Arrows along the scroll axis walk the list; those across it switch sets, and
                // either direction does the same since there are two. In horizontal previews Left
                // and Right walk while Up and Down switch. During a search the crossing arrows do
                // nothing, and no arrow reaches the filter.
                if (horizontal == across)
                    walk(step);
                else if (!found)
                    show(other_of(set));
                return reply::Stay{};
            }
            case KeyCode::Enter:
            case KeyCode::NumpadEnter: {
                const std::vector<Entry> entries = list();
                // The selection can come from pointer_moved(), which reads the last drawing, so
                // its index is checked against the list as it is now.
                if (selection && *selection < entries.size()) return reply::Spawn{entries[*selection].kind};
                return reply::Stay{};
            }
            case KeyCode::Escape:
                // Escape works in two stages: the first press empties a filled filter, and the
                // next one starts the closing fade.
                if (!filter.text().empty()) {
                    clear_filter();
                    return reply::Stay{};
                }
                closing = true;
                return reply::Closed{};
            default: break;
        }
    }
    const std::string before = filter.text();
    (void)filter.key(code, character, mods);
    // Searching only on a real change of text matters because search() puts the selection and the
    // scroll back to the start; a key that leaves the text alone keeps both.
    if (filter.text() != before) search();
    return reply::Stay{};
}

void SpawnCard::walk(int step) {
    const std::size_t n = list().size();
    if (n == 0) return;
    const std::int64_t last = static_cast<std::int64_t>(n) - 1;
    // Signed arithmetic lets a step back from 0 reach -1 before it is clamped, so the ends hold
    // instead of wrapping. With five entries, a step on from 4 stays at 4. Without a selection
    // either direction picks 0.
    const std::int64_t next =
        selection ? std::clamp(static_cast<std::int64_t>(*selection) + step, std::int64_t{0}, last) : 0;
    selection = static_cast<std::uint64_t>(next);
    // Slot rectangles come from the last frame. Before one is drawn, or for an entry it did not
    // hold, the selection still moves but the scroll stays.
    if (!drawn || static_cast<std::size_t>(next) >= drawn->slots.size()) return;
    const Rect tile = drawn->slots[static_cast<std::size_t>(next)];
    const Rect& view = drawn->viewport;
    const bool across = scrolls_across();
    const float view_start = across ? view.x : view.y;
    const float view_end = across ? view.right() : view.bottom();
    const float tile_start = across ? tile.x : tile.y;
    const float tile_end = across ? tile.right() : tile.bottom();
    // The target shifts by just the overhang: with a view of 100 to 348 and a tile of 330 to 386
    // it grows by 38. The leading edge is tested first, so a tile overhanging both ends is aligned
    // by its start. geometry() bounds the result.
    if (view_start > tile_start)
        scroll.target -= view_start - tile_start;
    else if (tile_end > view_end)
        scroll.target += tile_end - view_end;
}

std::optional<Part> SpawnCard::part_at(float x, float y) const {
    if (!drawn) return std::nullopt;
    // Walked backwards so that of two overlapping parts the one recorded later wins. The right and
    // bottom edges are excluded, so a point on a shared edge belongs to one part.
    for (auto it = drawn->parts.rbegin(); it != drawn->parts.rend(); ++it) {
        const Rect& r = it->second;
        if (x >= r.x && y >= r.y && x < r.right() && y < r.bottom()) return it->first;
    }
    return std::nullopt;
}

bool SpawnCard::holds(float x, float y) const { return drawn && drawn->card.contains(x, y); }

CardReply SpawnCard::press(float x, float y) {
    // Until the first drawing holds() is false, so a press then counts as outside.
    if (!holds(x, y)) return reply::Outside{};
    const std::optional<Part> hit = part_at(x, y);
    if (!hit) return reply::Stay{};
    return std::visit(vantel_core::Overload{
                          [&](const part::Tile& t) -> CardReply {
                              const std::vector<Entry> entries = list();
                              if (t.index < entries.size()) return reply::Spawn{entries[t.index].kind};
                              return reply::Stay{};
                          },
                          [&](const part::Chip& c) -> CardReply {
                              if (!found) show(c.set);
                              return reply::Stay{};
                          },
                          [&](const part::Swap&) -> CardReply {
                              if (!found) show(other_of(set));
                              return reply::Stay{};
                          },
                          [&](const part::Clear&) -> CardReply {
                              clear_filter();
                              return reply::Stay{};
                          },
                      },
                      *hit);
}

void SpawnCard::pointer_moved(float x, float y) {
    // Leaving the parts clears the hover, but the selection stays on the last tile, so Enter still
    // has something to spawn.
    hover = part_at(x, y);
    if (hover)
        if (const auto* tile = std::get_if<part::Tile>(&*hover)) selection = tile->index;
}

void SpawnCard::wheel(bool pixels, float delta) {
    if (pixels) {
        // Both move by the same amount, so the spring gains no new distance to cover, and the
        // zeroed velocity stops the momentum of an earlier glide. Neither branch checks bounds;
        // geometry() does that on the next frame.
        scroll.value += delta;
        scroll.target += delta;
        scroll.velocity = 0.0f;
    } else {
        scroll.target += delta;
    }
}

// Layout in the low byte, then the mode, the opening set and the scale's bits.
std::uint64_t pack(const CardStyle& style) {
    // Each part is widened before its shift, and bits 24 to 31 stay zero. Layout 1, mode 0,
    // opening set 2 and scale 1.0 give 0x3F80000000020001.
    return static_cast<std::uint64_t>(style.layout) | static_cast<std::uint64_t>(style.mode) << 8 |
           static_cast<std::uint64_t>(style.opens_on) << 16 |
           static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(style.scale)) << 32;
}

std::optional<CardStyle> unpack(std::uint64_t value) {
    const auto layout = static_cast<std::uint8_t>(value & 0xff);
    const auto mode = static_cast<std::uint8_t>(value >> 8 & 0xff);
    const auto opens = static_cast<std::uint8_t>(value >> 16 & 0xff);
    const float scale = std::bit_cast<float>(static_cast<std::uint32_t>(value >> 32));
    // The ranges are checked before the casts to enums below, and the unused byte must be zero, so
    // stray bits there are refused rather than ignored. A new enumerator needs its limit raised
    // here.
    if (layout > 1 || mode > 1 || opens > 2 || (value >> 24 & 0xff) != 0) return std::nullopt;
    // The finite test is needed for NaN, which compares false with both limits and would otherwise
    // pass.
    if (!std::isfinite(scale) || scale < 0.25f || scale > 1.0f) return std::nullopt;
    return CardStyle{.layout = static_cast<CardLayout>(layout),
                     .mode = static_cast<config::previews::Mode>(mode),
                     .opens_on = static_cast<config::OpensOn>(opens),
                     .scale = scale};
}

}  // namespace vantel::spawn_card
