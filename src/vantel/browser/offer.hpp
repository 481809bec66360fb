#pragma once
// Which module kinds the user may add at this moment, in every shape the menus, the browser and
// the spawn card ask for. A short-lived view over the usage record, the key map and whether the
// patch already holds an output: made afresh before each use, so it is never stale.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vantel/usage/usage.hpp"
#include "vantel/widgets/matcher.hpp"
#include "vantel/widgets/menu_browser.hpp"
#include "vantel_dsp/module/module_category.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_panel_decl/grid.hpp"

namespace vantel::keymap {
class KeyMap;
}
namespace vantel::world {
struct World;
}

namespace vantel::browser::offer {

using vantel_dsp::modules::ModuleDiscriminants;
using Kind = ModuleDiscriminants;
using widgets::menu::MenuItem;

// A tag a kind carries: one of its factory tags, or a label the user attached to it.
struct Factory {
    static constexpr std::string_view variant_name = "Factory";
    vantel_dsp::module::ModuleTag tag{};
    template <class V>
    void items(V& v) {
        v(tag);
    }
    auto operator<=>(const Factory&) const = default;
};
struct User {
    static constexpr std::string_view variant_name = "User";
    usage::UserLabel label;
    template <class V>
    void items(V& v) {
        v(label);
    }
    auto operator<=>(const User&) const = default;
};
// Every factory tag before every user tag; factory tags in declaration order, user tags by bytes.
using Tag = std::variant<Factory, User>;

// What a tag shows: the factory tag's label ("I/O" for Io), or the user's text.
std::string_view label(const Tag& tag);

class Search;

class Offer {
public:
    // `out_withheld`: the patch already holds an output, so no second one is offered.
    Offer(const usage::Usage& usage, const keymap::KeyMap& keymap, bool out_withheld) noexcept
        : usage_(&usage), keymap_(&keymap), out_withheld_(out_withheld) {}

    const usage::Usage& usage() const noexcept { return *usage_; }
    const keymap::KeyMap& keymap() const noexcept { return *keymap_; }
    // Empty, or exactly Out.
    std::span<const Kind> withheld() const noexcept;

    bool offers(Kind kind) const;
    // Declaration order.
    std::vector<Kind> kinds() const;
    std::optional<std::string> chord(Kind kind) const;
    MenuItem row(Kind kind, bool binding) const;
    // The offered kinds among `kinds`, in their order; one note row of `empty` when none is.
    std::vector<MenuItem> rows(std::span<const Kind> kinds, std::string_view empty, bool binding) const;
    // Favourites, collections, the categories and the tags, as the module menus show them.
    std::vector<MenuItem> groups(bool binding) const;
    // Factory tags first, then the user's, a user tag repeating a factory tag's label left out.
    std::vector<Tag> tags(Kind kind) const;
    // Some tag of the kind has exactly this label (case counts).
    bool carries(Kind kind, std::string_view label) const;
    // Each label once, factory tags winning over user tags of the same text.
    std::vector<Tag> all_tags() const;
    // One per offered kind: its name, answering to its tags' labels, described by its description.
    std::vector<widgets::matcher::Candidate> candidates() const;
    // The filter of a module menu, with the kinds, candidates and chords of this moment.
    Search search(bool binding) const;

private:
    const usage::Usage* usage_;
    const keymap::KeyMap* keymap_;
    bool out_withheld_;
};

// The offer of the live patch: Out withheld while the world has an output module.
Offer offer(const usage::Usage& usage, const keymap::KeyMap& keymap, const world::World& world);

// One ticked row per collection, in the stored order, for the "Add to collection" flyout of a
// kind: choosing a row puts the kind in, or takes it out when ticked.
std::vector<MenuItem> membership_rows(const usage::Usage& usage, Kind kind);

// A browser host's screen rectangle (pixels) as the grid cells a placed kind keeps clear of, for
// a view of zoom `zoom` (pixels per unit) and offset (ox, oy) in units. Column and row saturate
// (not a number: 0); width and height are held to 0..65535.
vantel_panel_decl::grid::GridRect clear_of(float x, float y, float w, float h, float zoom, float ox, float oy);

// A module menu's filter. It keeps copies of what it searches, so it outlives the offer that
// made it; the menu holds it for as long as it is open.
class Search final : public widgets::menu_browser::Offer {
public:
    Search(const offer::Offer& offer, bool binding);

    // The rows for a query, the number of matches and of offered kinds; none for an empty query.
    std::optional<widgets::menu::Found> operator()(std::string_view query) const;

    std::vector<MenuItem> groups(bool binder) const override;
    // A kind found by one of its tags carries that tag's label where its chord would stand.
    std::vector<widgets::menu_browser::OfferMatch> search(std::string_view query) const override;
    bool contains(Kind kind) const override;
    std::size_t size() const override { return kinds_.size(); }

private:
    bool binding_;
    std::vector<MenuItem> groups_;
    std::vector<Kind> kinds_;
    std::vector<widgets::matcher::Candidate> candidates_;
    std::vector<std::optional<std::string>> chords_;
    mutable widgets::matcher::Searcher searcher_;
};

}  // namespace vantel::browser::offer

// Saved by identifier, as the kinds are.
namespace vantel_core::notation {
template <>
struct Codec<vantel_dsp::module::ModuleTag> {
    static void write(Writer& w, vantel_dsp::module::ModuleTag tag);
    static void read(Reader& r, vantel_dsp::module::ModuleTag& tag);
};
template <>
struct Codec<vantel_dsp::module::ModuleCategory> {
    static void write(Writer& w, vantel_dsp::module::ModuleCategory category);
    static void read(Reader& r, vantel_dsp::module::ModuleCategory& category);
};
}  // namespace vantel_core::notation
