/*
 * Turns the usage record, key map and world into module menus, a searchable snapshot and a
 * keep-clear rectangle. offers() is the gate for kinds: kinds() walks the declared ones through
 * it, and rows() applies it to whatever list it is given. An Offer holds bare pointers, so the
 * usage record and key map must outlive it, while a Search copies its lists once and answers from
 * them afterwards. The codecs at the end read and write tags and categories by name.
 */
#include "vantel/browser/offer.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include "vantel/keymap/keymap.hpp"
#include "vantel/patch/world.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/notation/notation.hpp"

namespace vantel::browser::offer {

namespace {

namespace modules = vantel_dsp::modules;
namespace module = vantel_dsp::module;
using widgets::menu::MenuItem;

// withheld() hands out a span over this array, so it needs static storage to outlast the call and
// the Offer.
constexpr std::array<Kind, 1> kOut{Kind::Out};

vantel_icons::Icon named_icon(std::string_view name) {
    const auto icon = vantel_icons::Icon::from_name(name);
    // The names passed in are literals in this file, so a miss is a programming mistake. fatal()
    // must not return, as icon is dereferenced next.
    if (!icon) vantel_core::fatal(fmt::format("the icon set holds \"{}\"", name));
    return *icon;
}

}  // namespace

std::string_view label(const Tag& tag) {
    if (const auto* f = std::get_if<Factory>(&tag)) return module::label(f->tag);
    return std::get<User>(tag).label.text();
}

std::span<const Kind> Offer::withheld() const noexcept {
    return out_withheld_ ? std::span<const Kind>(kOut) : std::span<const Kind>();
}

bool Offer::offers(Kind kind) const { return !modules::release(kind) && !(out_withheld_ && kind == Kind::Out); }

std::vector<Kind> Offer::kinds() const {
    std::vector<Kind> out;
    for (const Kind k : modules::ModuleDiscriminantsIter{})
        if (offers(k)) out.push_back(k);
    return out;
}

std::optional<std::string> Offer::chord(Kind kind) const { return widgets::menu_browser::spawn_chord(*keymap_, kind); }

MenuItem Offer::row(Kind kind, bool binding) const {
    return widgets::menu_browser::module_row(kind, chord(kind), binding);
}

// Sets from the usage record can name kinds not on offer at the moment, such as Out while it is
// withheld, so the filter is applied here and not left to the caller.
std::vector<MenuItem> Offer::rows(std::span<const Kind> kinds, std::string_view empty, bool binding) const {
    std::vector<MenuItem> out;
    for (const Kind k : kinds)
        if (offers(k)) out.push_back(row(k, binding));
    if (out.empty()) out.push_back(MenuItem::heading(std::string(empty)));
    return out;
}

std::vector<MenuItem> Offer::groups(bool binding) const {
    const auto of = [](const std::set<Kind>& set) { return std::vector<Kind>(set.begin(), set.end()); };
    std::vector<MenuItem> out;
    out.push_back(MenuItem::submenu("Favourites", named_icon("heart"),
                                    rows(of(usage_->favourites), "No favourites yet", binding)));
    std::vector<MenuItem> collections;
    for (const auto& [name, c] : usage::collections(*usage_))
        collections.push_back(
            MenuItem::submenu(name.text(), c.icon, rows(of(c.kinds), "This collection is empty", binding)));
    if (collections.empty()) collections.push_back(MenuItem::heading("No collections yet"));
    out.push_back(MenuItem::submenu("Collections", named_icon("bookmarks-simple"), std::move(collections)));
    out.push_back(MenuItem::separator());
    const std::vector<Kind> offered = kinds();
    for (const module::ModuleCategory c : module::ModuleCategoryIter{}) {
        if (!module::is_offered(c)) continue;
        std::vector<Kind> of_category;
        for (const Kind k : offered)
            if (modules::category(k) == c) of_category.push_back(k);
        out.push_back(
            MenuItem::submenu(std::string(module::label(c)), std::nullopt, rows(of_category, "Nothing here", binding)));
    }
    out.push_back(MenuItem::separator());
    std::vector<MenuItem> tag_rows;
    for (const module::ModuleTag t : module::ModuleTagIter{}) {
        std::vector<Kind> listing;
        for (const Kind k : offered) {
            const auto own = modules::tags(k);
            if (std::find(own.begin(), own.end(), t) != own.end()) listing.push_back(k);
        }
        // Factory tags without an offered kind get no submenu, whereas categories and user tags
        // stay and show a note.
        if (listing.empty()) continue;
        tag_rows.push_back(MenuItem::submenu(std::string(module::label(t)), std::nullopt, rows(listing, "", binding)));
    }
    for (const auto& [l, carried_by] : usage::user_tags(*usage_))
        tag_rows.push_back(
            MenuItem::submenu(l.text(), std::nullopt, rows(of(carried_by), "Nothing offered carries it", binding)));
    out.push_back(MenuItem::submenu("Tags", named_icon("tag"), std::move(tag_rows)));
    return out;
}

std::vector<Tag> Offer::tags(Kind kind) const {
    std::vector<Tag> out;
    const auto own = modules::tags(kind);
    for (const module::ModuleTag t : own) out.push_back(Factory{t});
    if (auto it = usage_->tags.find(kind); it != usage_->tags.end()) {
        for (const usage::UserLabel& l : it->second) {
            // Compared by shown text: a kind with the factory tag Io, shown as "I/O", and a user
            // label "I/O" yields just Factory{Io}.
            const bool repeats =
                std::any_of(own.begin(), own.end(), [&](module::ModuleTag t) { return module::label(t) == l.text(); });
            if (!repeats) out.push_back(User{l});
        }
    }
    return out;
}

bool Offer::carries(Kind kind, std::string_view text) const {
    for (const module::ModuleTag t : modules::tags(kind))
        if (module::label(t) == text) return true;
    auto it = usage_->tags.find(kind);
    if (it == usage_->tags.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const usage::UserLabel& l) { return l.text() == text; });
}

std::vector<Tag> Offer::all_tags() const {
    std::vector<Tag> every;
    for (const Kind k : kinds()) {
        std::vector<Tag> own = tags(k);
        every.insert(every.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    // A variant orders by alternative first, so every Factory comes ahead of every User and the
    // first-seen test below keeps the factory tag. With Io on one kind and a user label "I/O" on
    // another, one Factory entry remains.
    std::stable_sort(every.begin(), every.end());
    std::vector<Tag> out;
    for (Tag& t : every) {
        // label() of a user tag views text inside the tag, so the comparison has to come before t
        // is moved from.
        const bool seen = std::any_of(out.begin(), out.end(), [&](const Tag& o) { return label(o) == label(t); });
        if (!seen) out.push_back(std::move(t));
    }
    return out;
}

std::vector<widgets::matcher::Candidate> Offer::candidates() const {
    std::vector<widgets::matcher::Candidate> out;
    std::vector<std::string_view> answers;
    for (const Kind k : kinds()) {
        const std::vector<Tag> own = tags(k);
        // answers holds views into own, which dies at the end of each pass, so the old views are
        // dropped before any new candidate is built.
        answers.clear();
        for (const Tag& t : own) answers.push_back(label(t));
        out.push_back(widgets::matcher::Candidate::described(
            widgets::matcher::Candidate::answering_to(std::string(modules::name(k)), answers),
            std::string(modules::description(k))));
    }
    return out;
}

Search Offer::search(bool binding) const { return Search(*this, binding); }

Offer offer(const usage::Usage& usage, const keymap::KeyMap& keymap, const world::World& world) {
    return Offer(usage, keymap, world.output_module.has_value());
}

std::vector<MenuItem> membership_rows(const usage::Usage& usage, Kind kind) {
    std::vector<MenuItem> out;
    for (const auto& [name, c] : usage::collections(usage)) {
        const bool in = c.kinds.contains(kind);
        out.push_back(widgets::menu::MenuItemBuilder(name.text())
                          .icon(widgets::menu::RowIcon::mark(false, in))
                          .app_action({widgets::menu::app::SetInCollection{name.text(), kind, !in}})
                          .build());
    }
    return out;
}

namespace {

// Casting a double outside the integer's range is undefined, and clamping does not catch a NaN, so
// both are dealt with before the cast.
std::int32_t saturated_cell(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

std::uint16_t held_span(double v) {
    return static_cast<std::uint16_t>(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 65535.0));
}

}  // namespace

// Near edges round down and far edges round up, so a partly covered cell counts as covered. With x
// 100, w 100, zoom 2 and ox 0 the span is 50 to 100 units: floor(1.56) gives column 1, ceil(3.13)
// gives 4, and the width is 3 cells.
vantel_panel_decl::grid::GridRect clear_of(float x, float y, float w, float h, float zoom, float ox, float oy) {
    constexpr double kCell = 32.0;
    const auto unit_x = [&](float px) { return std::floor((static_cast<double>(px) / zoom + ox) / kCell); };
    const auto unit_y = [&](float py) { return std::floor((static_cast<double>(py) / zoom + oy) / kCell); };
    const double col = unit_x(x), row = unit_y(y);
    const double right = std::ceil((static_cast<double>(x + w) / zoom + ox) / kCell);
    const double bottom = std::ceil((static_cast<double>(y + h) / zoom + oy) / kCell);
    // The spans below are measured from these saturated values, so width and height match the
    // column and row actually returned.
    const std::int32_t c = saturated_cell(col), r = saturated_cell(row);
    return {c, r, held_span(right - c), held_span(bottom - r)};
}

// kinds_, candidates_ and chords_ are parallel lists: all follow the order of kinds(), and
// search() uses one index for the three. Filtering or sorting one alone would pair a match with
// another kind's chord.
Search::Search(const offer::Offer& offer, bool binding)
    : binding_(binding), groups_(offer.groups(binding)), kinds_(offer.kinds()), candidates_(offer.candidates()) {
    chords_.reserve(kinds_.size());
    for (const Kind k : kinds_) chords_.push_back(offer.chord(k));
}

std::optional<widgets::menu::Found> Search::operator()(std::string_view query) const {
    if (widgets::matcher::Query::read(query).empty()) return std::nullopt;
    return widgets::menu_browser::found_rows(*this, query, binding_);
}

// The argument is ignored: the rows were built with the constructor's binding flag, so a different
// flag needs a new Search.
std::vector<MenuItem> Search::groups(bool) const { return groups_; }

std::vector<widgets::menu_browser::OfferMatch> Search::search(std::string_view query) const {
    std::vector<widgets::menu_browser::OfferMatch> found;
    for (const widgets::matcher::Ranked& r : searcher_.rank(widgets::matcher::Query::read(query), candidates_)) {
        std::optional<std::string> hint = chords_[r.index];
        // r.answer is read for this tier alone; other matches keep the chord, which may be absent.
        if (r.tier == widgets::matcher::Tier::AnswerWord) hint = candidates_[r.index].answers[r.answer];
        found.push_back({kinds_[r.index], static_cast<std::uint8_t>(r.tier), std::move(hint)});
    }
    return found;
}

bool Search::contains(Kind kind) const { return std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end(); }

}  // namespace vantel::browser::offer

namespace nt = vantel_core::notation;
namespace vm = vantel_dsp::module;

// The name written must be one that tag_from_identifier() accepts, or the saved text cannot be
// read back.
void nt::Codec<vm::ModuleTag>::write(Writer& w, vm::ModuleTag tag) { w.name(vm::as_ref(tag)); }

void nt::Codec<vm::ModuleTag>::read(Reader& r, vm::ModuleTag& tag) {
    // Space is skipped before the offset is taken, so an error points at the first character of
    // the name.
    const std::size_t at = (r.skip_space(), r.offset());
    const std::string_view name = r.ident("a variant name");
    const auto found = vm::tag_from_identifier(name);
    const auto names = vm::tag_identifiers();
    if (!found) detail::fail_unknown_variant(r, at, name, names.data(), names.size());
    tag = *found;
}

void nt::Codec<vm::ModuleCategory>::write(Writer& w, vm::ModuleCategory category) { w.name(vm::as_ref(category)); }

void nt::Codec<vm::ModuleCategory>::read(Reader& r, vm::ModuleCategory& category) {
    const std::size_t at = (r.skip_space(), r.offset());
    const std::string_view name = r.ident("a variant name");
    const auto found = vm::category_from_identifier(name);
    const auto names = vm::category_identifiers();
    // This call must not return, since found is dereferenced next; category is still unchanged at
    // this point.
    if (!found) detail::fail_unknown_variant(r, at, name, names.data(), names.size());
    category = *found;
}
