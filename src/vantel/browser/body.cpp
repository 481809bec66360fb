/*
 * Holds the state of a browser panel and turns pointer, wheel and key input into changes to it or
 * into requests returned to the caller. `open` builds that state from a saved Spot and `spot`
 * writes it back out. `listing` is derived from the query, scope, tags and sort, so a change to
 * one of those must be followed by `relist` or `relisted`. Pointer handling rests on `drawn`, the
 * laid-out rectangles, which this code reads but does not fill. A press may start a gesture,
 * `dragged` carries it on and `released` ends it. Keys go first to an open name card, then to an
 * open tag or hotkey entry, then to the list and query.
 */
#include "vantel/browser/body.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vantel/usage/usage.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::browser::body {

namespace {

constexpr float kStiffness = 986.96f;
constexpr float kDamping = 62.83f;
// Pointer travel, unscaled, past which a press can no longer be half of a double click, and
// past which a pressed kind leaves its row to be carried.
constexpr float kSlop = 4.0f;

// The right and bottom edges are outside, so of two rectangles sharing an edge just one claims a
// point on it, and an empty rectangle holds nothing.
bool holds(Rect r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// An empty optional equals no key code, so input without a code is not Enter.
bool enter(std::optional<input::KeyCode> code) {
    return code == input::KeyCode::Enter || code == input::KeyCode::NumpadEnter;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), so "é", two bytes long, counts as
// 1.
std::size_t utf8_length(std::string_view t) {
    std::size_t n = 0;
    for (const char ch : t) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
}

// The byte offset of the character numbered `chars`.
std::size_t utf8_offset(std::string_view t, std::size_t chars) {
    // `chars` counts down on lead bytes alone, because the test before && stops continuation
    // bytes. For "aéb" and 2, the count falls at bytes 0 and 1, byte 2 is skipped, and the loop
    // stops at 3. Text with too few characters gives its full size.
    std::size_t i = 0;
    for (; i < t.size(); ++i)
        if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80 && chars-- == 0) break;
    return i;
}

// Bounds-checked lookup for row indices taken from `drawn`; the entry is returned as a copy, so it
// outlives a later relisting.
std::optional<listing::Listed> listed_at(const std::vector<listing::Listed>& listing, std::uint64_t index) {
    if (index >= listing.size()) return std::nullopt;
    return listing[index];
}

}  // namespace

// Progress moves by 8 per second, so a whole fade takes 0.125 s and can turn round midway. The
// result is eased: progress 0.25 gives 0.125 and 0.75 gives 0.875. Nullopt comes back just when a
// closing fade has reached zero, which tells the caller it is over.
std::optional<float> fade(float& progress, bool closing, float dt) {
    progress = std::clamp(progress + (closing ? -dt : dt) * 8.0f, 0.0f, 1.0f);
    if (closing && progress <= 0.0f) return std::nullopt;
    const float p = progress;
    return p < 0.5f ? 2.0f * p * p : 1.0f - (2.0f - 2.0f * p) * (2.0f - 2.0f * p) / 2.0f;
}

// A side of n cells is 32n - 8 before scaling: 2 cells give 56, and at zoom 1.5 and scale 2 that
// is 168. Zero cells are handled apart because the formula would give a negative side.
Rect carried_tile(std::pair<std::uint16_t, std::uint16_t> cells, graphics::Point at, float zoom, float s) {
    const auto side = [&](std::uint16_t n) { return n ? (32.0f * static_cast<float>(n) - 8.0f) * zoom * s : 0.0f; };
    return {at.x, at.y, side(cells.first), side(cells.second)};
}

widgets::spawner_chrome::DiscTone pin_tone(bool pinned, bool hovered) {
    using widgets::spawner_chrome::DiscTone;
    // Pinned wins over hovered, so a pinned disc does not change under the pointer.
    if (pinned) return DiscTone::Solid;
    return hovered ? DiscTone::Muted : DiscTone::Bare;
}

// Restores a saved Spot. The saved scope, tags and selection may no longer exist in this offer, so
// `refresh` has to run last, once they and the style are in place, to drop the stale ones and
// build the listing.
Browser Browser::open(const offer::Offer& offer, BrowserStyle style, const Spot& spot, bool blurred, float scale) {
    Browser b;
    b.query = widgets::text_field::TextField(spot.query);
    // The whole saved query selected: the first typed character replaces it.
    b.query.place_caret(0);
    b.query.extend_to(spot.query.size());
    b.query.clock = 0.0f;
    b.scope = spot.scope;
    b.chosen_tags = spot.tags;
    b.selected = spot.selected;
    b.style = std::move(style);
    b.settled_zoom = b.style.zoom;
    // Reads the collapsed set from `b.style`, since the `style` parameter has been moved from by
    // now.
    b.folds = widgets::fold::Folds<Section>(kSections, b.style.collapsed);
    for (auto& sc : b.scrollers) {
        sc.spring.stiffness = kStiffness;
        sc.spring.damping = kDamping;
    }
    // A Spot keeps its scroll offsets unscaled, so they are converted to the current scale here;
    // `spot` does the reverse.
    const auto offsets = scaled_scrolls(spot.scrolled, scale);
    for (std::size_t i = 0; i < kSections.size(); ++i) {
        // Value and target are set alike with no velocity, so the panel opens already at its old
        // position instead of gliding there.
        b.scrollers[i].spring.value = offsets[i];
        b.scrollers[i].spring.target = offsets[i];
        b.scrollers[i].spring.velocity = 0.0f;
    }
    b.blurred = blurred;
    b.refresh(offer);
    return b;
}

// Takes in a changed offer. A scope naming a collection that is gone falls back to All, and chosen
// tags that no longer exist are dropped before relisting, as they would otherwise go on filtering
// with nothing left to match. The scroll position is kept.
void Browser::refresh(const offer::Offer& offer) {
    kinds = offer.kinds();
    candidates = offer.candidates();
    if (const auto* c = std::get_if<listing::Collection>(&scope); c && !offer.usage().collections.find(c->name))
        scope = listing::All{};
    const std::vector<offer::Tag> all = offer.all_tags();
    std::erase_if(chosen_tags, [&](const offer::Tag& t) { return std::find(all.begin(), all.end(), t) == all.end(); });
    relist(offer);
}

// Rebuilds `listing` and clears a selection that is no longer in it. It leaves the scroll alone;
// `relisted` is the variant that returns to the top.
void Browser::relist(const offer::Offer& offer) {
    std::optional<widgets::matcher::Query> q;
    if (!query.text().empty()) {
        q = widgets::matcher::Query::read(query.text());
        // Text can be present and still parse to an empty query; that counts as no query at all.
        if (q->empty()) q.reset();
    }
    const listing::Filters filters{scope, chosen_tags, style.sort, style.tag_match};
    listing = listing::list(offer, filters, q, searcher, kinds, candidates);
    if (selected &&
        std::none_of(listing.begin(), listing.end(), [&](const listing::Listed& l) { return l.kind == *selected; }))
        selected.reset();
}

// For changes the user makes to the query, filters or sort. The list jumps to its top without
// animation, and while there is query text the first result becomes the selection, so Enter spawns
// it. With no text, a selection that survived `relist` stays.
void Browser::relisted(const offer::Offer& offer) {
    relist(offer);
    auto& sp = scroller(Section::Listing).spring;
    sp.value = sp.velocity = sp.target = 0.0f;
    if (!query.text().empty()) selected = listing.empty() ? std::nullopt : std::optional<Kind>(listing.front().kind);
}

void Browser::set_sort_key(const offer::Offer& offer, listing::SortKey key) {
    // Choosing a key also resets the order to Forward, even if the same key was already in use.
    style.sort = {key, listing::SortOrder::Forward};
    relisted(offer);
}

void Browser::set_tag_match(const offer::Offer& offer, listing::TagMatch match) {
    style.tag_match = match;
    relisted(offer);
}

Spot Browser::spot(float scale) const {
    Spot out;
    out.query = query.text();
    out.scope = scope;
    out.tags = chosen_tags;
    out.selected = selected;
    std::array<float, kSections.size()> targets{};
    // Saves the targets, not the current values, so a panel closed in mid-scroll reopens where it
    // was heading.
    for (std::size_t i = 0; i < kSections.size(); ++i) targets[i] = scrollers[i].spring.target;
    out.scrolled = unscaled_scrolls(targets, scale);
    return out;
}

void Browser::advance(float dt) {
    query.clock += dt;
    if (dt > 0.0f)
        for (auto& sc : scrollers) sc.advance(dt);
    folds.advance(dt);
    if (adding) {
        if (auto* h = std::get_if<what::Hotkey>(&adding->what)) {
            // The phase keeps just its fractional part: 0.9 advanced by 0.25 becomes 0.15. Floor,
            // unlike truncation, also wraps a negative phase upwards.
            const float p = h->phase + h->rate * dt;
            h->phase = p - std::floor(p);
        } else {
            std::get<what::Tag>(adding->what).field.clock += dt;
        }
    }
    if (naming) naming->field.clock += dt;
}

// Opens the name card for a new collection. `kind` may be empty; it is kept in the purpose and
// handed back in CreateCollection when Enter accepts the name.
void Browser::name_collection(std::optional<Kind> kind) {
    blurred = false;
    adding.reset();
    unfold(Section::Collections);
    naming = Naming{widgets::text_field::TextField(), Purpose{Purpose::New{kind}}, usage::default_icon()};
}

// Opens the same card for an existing collection. The old name travels in the purpose, because the
// caller needs it together with the new one when Enter is pressed.
void Browser::rename_collection(std::string name, vantel_icons::Icon icon) {
    blurred = false;
    adding.reset();
    unfold(Section::Collections);
    widgets::text_field::TextField field(name);
    // The whole name selected, so typing replaces it.
    field.place_caret(0);
    field.extend_to(name.size());
    field.clock = 0.0f;
    // `name` is moved from here, so the field's text and the selection length had to be taken from
    // it first.
    naming = Naming{std::move(field), Purpose{Purpose::Rename{std::move(name)}}, icon};
}

// The scope holds the collection's name, not a reference to it. Without this update the next
// `refresh` would not find the old name and would fall back to All.
void Browser::collection_renamed(std::string_view from, const usage::UserLabel& to) {
    if (const auto* c = std::get_if<listing::Collection>(&scope); c && c->name.text() == from)
        scope = listing::Collection{to};
}

void Browser::begin_adding(Kind kind, What what) {
    // The entry belongs to the info section, which describes the selected module, so the kind is
    // selected and the section unfolded first.
    selected = kind;
    blurred = false;
    unfold(Section::Info);
    adding = Adding{std::move(what), kind};
}

// Returns nothing unless a tag entry is open. The completion is the rest of the first tag that
// starts with the typed text, and it is absent when the field is empty or the user has dismissed
// it.
std::optional<TagFieldView> Browser::tag_field(const offer::Offer& offer) const {
    if (!adding) return std::nullopt;
    const auto* tag = std::get_if<what::Tag>(&adding->what);
    if (!tag) return std::nullopt;
    TagFieldView out{tag->field, std::nullopt};
    const std::string& typed = tag->field.text();
    if (typed.empty() || tag->dismissed) return out;
    // Folds ASCII letters alone and leaves other bytes as they are, so the text keeps its length
    // and accented letters must match exactly.
    const auto lower = [](std::string_view t) {
        std::string l(t);
        for (char& ch : l)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        return l;
    };
    const std::string l = lower(typed);
    const std::size_t typed_chars = utf8_length(typed);
    for (const offer::Tag& t : offer.all_tags()) {
        const std::string label(offer::label(t));
        // A label no longer than the typed text would leave nothing to complete.
        if (utf8_length(label) <= typed_chars) continue;
        if (!lower(label).starts_with(l)) continue;
        // A tag the kind already carries is passed over, and the search goes on to the next.
        if (offer.carries(adding->kind, label)) continue;
        // Typing "RE" against "Reverb" offers "verb". The cut is made at a character boundary, so
        // a multi-byte character is not split.
        out.completion = label.substr(utf8_offset(label, typed_chars));
        return out;
    }
    return out;
}

std::optional<Part> Browser::part_at(float x, float y) const {
    // Searched from last to first, so where parts overlap the one later in the list wins.
    for (auto it = drawn.parts.rbegin(); it != drawn.parts.rend(); ++it)
        if (holds(it->second, x, y)) return it->first;
    return std::nullopt;
}

std::optional<Rect> Browser::collection_row(const usage::UserLabel& name) const {
    const Part wanted = part::Scope{listing::Collection{name}};
    for (const auto& [p, r] : drawn.parts)
        if (p == wanted) return r;
    return std::nullopt;
}

void Browser::pointer_moved(float x, float y) {
    hovered = part_at(x, y);
    pointer = {x, y};
}

// Open entries are ended first, then the part under the pointer is handled. Changes to the panel's
// own state are made here; anything that needs the caller, such as spawning, opening a menu or
// removing a tag, comes back as the result.
BrowserPress Browser::press(const offer::Offer& offer, float x, float y, std::chrono::milliseconds interval,
                            float scale, Clock::time_point now) {
    const std::optional<Part> p = part_at(x, y);
    // A press anywhere but on the entry being typed into ends it.
    if (!(p && std::holds_alternative<part::TagEntry>(*p))) adding.reset();
    // The card's icon, field and clear button belong to it, so pressing them must not close it.
    if (!(p && (std::holds_alternative<part::NamingIcon>(*p) || std::holds_alternative<part::NamingField>(*p) ||
                std::holds_alternative<part::ClearName>(*p))))
        naming.reset();
    if (!p) return press::Missed{};
    BrowserPress out = press::Nothing{};
    const auto resort = [&] { relisted(offer); };
    std::visit(
        [&](const auto& hit) {
            using P = std::decay_t<decltype(hit)>;
            if constexpr (std::is_same_v<P, part::Filter>) {
                blurred = false;
            } else if constexpr (std::is_same_v<P, part::Scope>) {
                // Pressing the current scope again returns to All, except for All itself and
                // categories, which stay chosen.
                const bool clears = !std::holds_alternative<listing::All>(hit.scope) &&
                                    !std::holds_alternative<listing::Category>(hit.scope) && hit.scope == scope;
                scope = clears ? listing::Scope{listing::All{}} : hit.scope;
                resort();
            } else if constexpr (std::is_same_v<P, part::Tag>) {
                // `erase` returns 0 when the tag was not chosen, which makes this a toggle.
                if (!chosen_tags.erase(hit.tag)) chosen_tags.insert(hit.tag);
                resort();
            } else if constexpr (std::is_same_v<P, part::SortKey>) {
                set_sort_key(offer, hit.key);
            } else if constexpr (std::is_same_v<P, part::Order>) {
                style.sort.order = hit.order;
                resort();
            } else if constexpr (std::is_same_v<P, part::Mode>) {
                style.mode = hit.mode;
                auto& sp = scroller(Section::Listing).spring;
                sp.value = sp.velocity = sp.target = 0.0f;
            } else if constexpr (std::is_same_v<P, part::ZoomOut> || std::is_same_v<P, part::ZoomIn>) {
                const float step = std::is_same_v<P, part::ZoomIn> ? 0.25f : -0.25f;
                style.zoom = std::clamp(style.zoom + step, kLeastZoom, kMostZoom);
                settled_zoom = style.zoom;
            } else if constexpr (std::is_same_v<P, part::ZoomTrack>) {
                // The zoom jumps to the pressed point at once, but `settled_zoom` waits for
                // `released`. The zoom buttons set both together.
                gesture = Zooming{};
                zoom_to(x);
            } else if constexpr (std::is_same_v<P, part::Divider>) {
                const auto h = std::find_if(drawn.heights.begin(), drawn.heights.end(),
                                            [&](const Height& d) { return d.section == hit.section; });
                VANTEL_ASSERT(h != drawn.heights.end(), "a separator is drawn under a section drawn");
                // Drawn heights are in scaled pixels and are divided by the scale, since pinned
                // heights are stored unscaled; `y` stays in pixels until `dragged` converts the
                // difference.
                gesture = Resizing{hit.section, y, h->drawn / scale, h->least / scale};
            } else if constexpr (std::is_same_v<P, part::Row>) {
                const auto l = listed_at(listing, hit.index);
                VANTEL_ASSERT(l.has_value(), "pressed where it was drawn");
                const Kind k = l->kind;
                selected = k;
                const graphics::Point q{x / scale, y / scale};
                // A double click needs the same kind, a press within `interval`, and a pointer no
                // more than kSlop away in unscaled units.
                if (last_press && last_press->when && last_press->kind == k && now - *last_press->when <= interval &&
                    std::hypot(q.x - last_press->at.x, q.y - last_press->at.y) <= kSlop) {
                    // The time is cleared so that a third quick press starts a new pair instead of
                    // spawning again.
                    last_press = LastPress{std::nullopt, q, k};
                    out = press::Spawn{k};
                    return;
                }
                last_press = LastPress{now, q, k};
                Rect row{};
                for (const auto& [part, r] : drawn.parts)
                    if (part == Part{hit}) row = r;
                // The last value is where inside the row it was gripped, which `dragged` passes on
                // to the carry.
                gesture = Pressing{k, {x, y}, {x - row.x, y - row.y}};
            } else if constexpr (std::is_same_v<P, part::Header>) {
                folds.toggle(hit.section, style.collapsed);
            } else if constexpr (std::is_same_v<P, part::Hotkey>) {
                VANTEL_ASSERT(selected.has_value(), "the info section's parts are there for a module selected");
                out = press::RemoveHotkey{*selected, hit.chord};
            } else if constexpr (std::is_same_v<P, part::UserTag>) {
                VANTEL_ASSERT(selected.has_value(), "the info section's parts are there for a module selected");
                out = press::RemoveTag{hit.label, *selected};
            } else if constexpr (std::is_same_v<P, part::AddTag>) {
                VANTEL_ASSERT(selected.has_value(), "the info section's parts are there for a module selected");
                add_tag_to(*selected);
            } else if constexpr (std::is_same_v<P, part::AddHotkey>) {
                VANTEL_ASSERT(selected.has_value(), "the info section's parts are there for a module selected");
                assign_hotkey_to(*selected);
            } else if constexpr (std::is_same_v<P, part::NewCollection>) {
                name_collection(std::nullopt);
            } else if constexpr (std::is_same_v<P, part::NamingIcon>) {
                Rect button{};
                bool found = false;
                for (const auto& [part, r] : drawn.parts)
                    if (std::holds_alternative<part::NamingIcon>(part)) button = r, found = true;
                VANTEL_ASSERT(found, "pressed where it was drawn");
                out = press::IconMenu{button};
            } else if constexpr (std::is_same_v<P, part::ClearName>) {
                // Just the text is replaced; the card's purpose and icon are kept.
                if (naming) naming->field = widgets::text_field::TextField();
            } else if constexpr (std::is_same_v<P, part::Pin>) {
                out = press::Pin{};
            } else if constexpr (std::is_same_v<P, part::SortMenu>) {
                std::optional<Rect> bounds;
                for (const auto& [part, r] : drawn.parts)
                    if (std::holds_alternative<part::SortMenu>(part)) bounds = r;
                VANTEL_ASSERT(bounds.has_value(), "pressed where it was drawn");
                out = press::SortMenu{*bounds, style.sort.key};
            } else if constexpr (std::is_same_v<P, part::ClearFilter>) {
                query = widgets::text_field::TextField();
                relist(offer);
                auto& sp = scroller(Section::Listing).spring;
                sp.value = sp.velocity = sp.target = 0.0f;
            }
        },
        *p);
    return out;
}

// Collections and rows open their own menus, and a row is selected as well. Anything else inside
// the Tags box, a tag or bare space, gives the tag match menu, because that test uses the box and
// not the part.
BrowserPress Browser::press_right(float x, float y) {
    const std::optional<Part> p = part_at(x, y);
    if (p)
        if (const auto* sc = std::get_if<part::Scope>(&*p))
            if (const auto* c = std::get_if<listing::Collection>(&sc->scope))
                return press::CollectionMenu{std::string(c->name.text())};
    if (p)
        if (const auto* row = std::get_if<part::Row>(&*p)) {
            const auto l = listed_at(listing, row->index);
            VANTEL_ASSERT(l.has_value(), "pressed where it was drawn");
            selected = l->kind;
            return press::KindMenu{l->kind};
        }
    for (const auto& [section, box] : drawn.boxes)
        if (section == Section::Tags && holds(box, x, y)) return press::TagMatchMenu{style.tag_match};
    return press::Nothing{};
}

std::optional<Kind> Browser::dragged(float x, float y, float scale) {
    std::optional<Kind> out;
    // Once the pointer strays past the slop the press is spoiled for a double click, even if it
    // comes back.
    if (last_press && last_press->when &&
        std::hypot(x / scale - last_press->at.x, y / scale - last_press->at.y) > kSlop)
        last_press->when.reset();
    // The kind is returned a single time, at the moment the press turns into a carry. These
    // positions are in pixels, so here the slop is scaled instead.
    if (const auto* p = std::get_if<Pressing>(&gesture))
        if (std::hypot(x - p->at.x, y - p->at.y) > kSlop * scale) {
            out = p->kind;
            gesture = Carrying{p->kind, p->grab};
        }
    if (std::holds_alternative<Zooming>(gesture)) zoom_to(x);
    // Works from where the drag began, so rounding does not build up. A height of 100 dragged from
    // y 260 to 300 at scale 2 becomes 120, and it does not fall below `least`.
    if (const auto* r = std::get_if<Resizing>(&gesture))
        style.pinned[r->section] = std::max((y - r->y) / scale + r->height, r->least);
    pointer = {x, y};
    return out;
}

void Browser::released() {
    if (std::holds_alternative<Zooming>(gesture)) settled_zoom = style.zoom;
    gesture = Idle{};
}

void Browser::zoom_to(float x) {
    const auto& track = drawn.zoom_track;
    // Without a track of positive width there is nothing to divide by, so the zoom stays as it
    // was.
    if (!track || !(track->w > 0.0f)) return;
    style.zoom = kLeastZoom + (kMostZoom - kLeastZoom) * std::clamp((x - track->x) / track->w, 0.0f, 1.0f);
}

Cursor Browser::cursor(float x, float y) const {
    // A resize in progress keeps its cursor even when the pointer has left the divider.
    if (std::holds_alternative<Resizing>(gesture)) return Cursor::VerticalResize;
    const auto p = part_at(x, y);
    return p && std::holds_alternative<part::Divider>(*p) ? Cursor::VerticalResize : Cursor::Default;
}

void Browser::scroll(float x, float y, bool pixels, float delta, float line_height) {
    for (const auto& [section, view] : drawn.viewports) {
        if (!holds(view, x, y)) continue;
        auto& sp = scroller(section).spring;
        // Pixel deltas move the view at once and stop any glide. Line deltas move the target
        // alone, and the spring carries the view there in `advance`.
        if (pixels) {
            sp.value += delta;
            sp.velocity = 0.0f;
            sp.target = sp.value;
        } else {
            sp.target += delta * line_height;
        }
        return;
    }
}

// Moves the selection one step in a direction given as a unit vector. It uses the drawn positions,
// so it works for rows and for grids; with no valid selection it takes the first entry.
void Browser::walk(float dx, float dy) {
    const auto first = [&] { selected = listing.empty() ? std::nullopt : std::optional<Kind>(listing.front().kind); };
    if (!selected) return first();
    const auto at = std::find_if(listing.begin(), listing.end(), [&](const auto& l) { return l.kind == *selected; });
    if (at == listing.end()) return first();
    const auto i = static_cast<std::uint64_t>(at - listing.begin());
    const Rect* mine = nullptr;
    for (const auto& [p, r] : drawn.parts)
        if (const auto* row = std::get_if<part::Row>(&p); row && row->index == i) mine = &r;
    if (!mine) {
        // The selected row is not drawn, so there is no position to measure from. The step follows
        // list order instead, right and down going forward, and stops at both ends.
        const std::uint64_t next =
            dx + dy > 0.0f ? std::min<std::uint64_t>(i + 1, listing.size() - 1) : (i ? i - 1 : 0);
        selected = listing[next].kind;
        return;
    }
    const graphics::Point c{mine->x + mine->w / 2.0f, mine->y + mine->h / 2.0f};
    std::optional<std::uint64_t> best;
    const Rect* best_rect = nullptr;
    float best_score = std::numeric_limits<float>::infinity();
    for (const auto& [p, r] : drawn.parts) {
        const auto* row = std::get_if<part::Row>(&p);
        // The drawn rows may be older than the listing, so indices past its end are skipped.
        if (!row || row->index == i || row->index >= listing.size()) continue;
        const float ox = r.x + r.w / 2.0f - c.x, oy = r.y + r.h / 2.0f - c.y;
        // The distance travelled in the asked direction; rows level with or behind the current one
        // give about zero or less and are skipped.
        const float along = dx * ox + dy * oy;
        if (along <= 0.5f) continue;
        // Sideways distance counts double. Going right, a tile 100 straight ahead scores 100,
        // while one 60 ahead and 40 down scores 60 + 80 = 140 and loses.
        const float score = along + 2.0f * std::hypot(ox - along * dx, oy - along * dy);
        if (score < best_score) {
            best_score = score;
            best = row->index;
            best_rect = &r;
        }
    }
    if (!best) return;
    selected = listing[*best].kind;
    // Scrolls by just the part that sticks out, through the target, so the view glides.
    if (const auto& area = drawn.listing_area) {
        auto& sp = scroller(Section::Listing).spring;
        if (best_rect->y < area->y)
            sp.target -= area->y - best_rect->y;
        else if (best_rect->bottom() > area->bottom())
            sp.target += best_rect->bottom() - area->bottom();
    }
}

BrowserKey Browser::key(const offer::Offer& offer, std::optional<input::KeyCode> code,
                        std::optional<char32_t> character, keymap::chord::Mods mods) {
    using input::KeyCode;
    if (naming) return key_naming(code, character, mods);
    if (adding) return key_adding(offer, code, character, mods);
    if (enter(code)) {
        if (selected) return key::Spawn{*selected};
        return key::Nothing{};
    }
    // Arrow keys are taken before the query field sees them, so they move the selection and not
    // the text caret.
    if (code == KeyCode::ArrowDown) return walk(0.0f, 1.0f), key::Nothing{};
    if (code == KeyCode::ArrowUp) return walk(0.0f, -1.0f), key::Nothing{};
    if (code == KeyCode::ArrowLeft) return walk(-1.0f, 0.0f), key::Nothing{};
    if (code == KeyCode::ArrowRight) return walk(1.0f, 0.0f), key::Nothing{};
    if (code == KeyCode::Escape) {
        // Escape first clears the query; with nothing left to clear it blurs the panel and asks to
        // leave.
        if (query.text().empty()) {
            blurred = true;
            return key::Leave{};
        }
        query = widgets::text_field::TextField();
        relisted(offer);
        return key::Nothing{};
    }
    const std::string before = query.text();
    // Relisting resets scroll and selection, so a key that moves the caret without changing the
    // text must not cause it.
    if (query.key(code, character, mods) == widgets::text_field::FieldOutcome::Continue && query.text() != before)
        relisted(offer);
    return key::Nothing{};
}

// Must be called with `naming` set, as `key` ensures.
BrowserKey Browser::key_naming(std::optional<input::KeyCode> code, std::optional<char32_t> character,
                               keymap::chord::Mods mods) {
    if (enter(code)) {
        // A blank name keeps the card open for another try.
        auto label = usage::UserLabel::try_from(naming->field.text());
        if (!label) return key::Nothing{};
        // The card's contents are moved out before it is closed, because the result is built from
        // them.
        Naming done = std::move(*naming);
        naming.reset();
        if (auto* renamed = std::get_if<Purpose::Rename>(&done.purpose.v))
            return key::RenameCollection{std::move(renamed->from), std::move(*label), done.icon};
        return key::CreateCollection{std::move(*label), done.icon, std::get<Purpose::New>(done.purpose.v).kind};
    }
    if (code == input::KeyCode::Escape) {
        naming.reset();
        return key::Nothing{};
    }
    (void)naming->field.key(code, character, mods);
    return key::Nothing{};
}

BrowserKey Browser::key_adding(const offer::Offer& offer, std::optional<input::KeyCode> code,
                               std::optional<char32_t> character, keymap::chord::Mods mods) {
    using input::KeyCode;
    if (code == KeyCode::Escape) {
        adding.reset();
        return key::Nothing{};
    }
    // Copied out now, since `adding.reset()` destroys the entry before the results below are
    // built.
    const Kind kind = adding->kind;
    if (std::holds_alternative<what::Hotkey>(adding->what)) {
        // Any key but Escape ends the wait for a hotkey, even one that yields neither a character
        // nor a code and so assigns nothing.
        adding.reset();
        // A typed character stands for itself, its shift already in it; Alt makes the key count.
        if (character && !mods.alt) {
            keymap::chord::Mods m = mods;
            m.shift = false;
            return key::AssignHotkey{keymap::chord::Chord::character(*character, m), kind};
        }
        if (!code) return key::Nothing{};
        return key::AssignHotkey{keymap::chord::Chord::physical(*code, mods), kind};
    }
    // A tag entry is open at this point, so `tag_field` has a value. The completion is the one for
    // the text before this key is applied.
    const std::optional<std::string> completion = tag_field(offer)->completion;
    auto& tag = std::get<what::Tag>(adding->what);
    // The first Backspace just dismisses the completion; the next one reaches the field and
    // deletes.
    if (code == KeyCode::Backspace && completion) {
        tag.dismissed = true;
        return key::Nothing{};
    }
    if ((code == KeyCode::Tab || code == KeyCode::ArrowRight) && completion) {
        // What was typed keeps its case: "RE" completed by "verb" becomes "REverb".
        const std::string text = tag.field.text() + *completion;
        tag.field = widgets::text_field::TextField(text);
        return key::Nothing{};
    }
    if (enter(code)) {
        // The text is copied before the reset, after which `tag` no longer refers to anything.
        // Unlike the name card, the entry closes even if the label is refused.
        const std::string text = tag.field.text() + completion.value_or("");
        adding.reset();
        auto label = usage::UserLabel::try_from(text);
        if (!label) return key::Nothing{};
        return key::AddTag{std::move(*label), kind};
    }
    const std::string before = tag.field.text();
    (void)tag.field.key(code, character, mods);
    // Changed text lifts the dismissal, so completions are offered again; moving the caret does
    // not.
    if (tag.field.text() != before) tag.dismissed = false;
    return key::Nothing{};
}

}  // namespace vantel::browser::body
