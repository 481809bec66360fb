#pragma once
// The module menus: the canvas's searchable menu of every offered module kind, and the menu that
// picks a kind to bind a spawn key to. The kinds come from an `Offer`, which the module browser
// implements: its grouped rows and its fuzzy search.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantel/widgets/menu.hpp"

namespace vantel::keymap {
class KeyMap;
}

namespace vantel::widgets::menu_browser {

using menu::ModuleKind;
using Kind = ModuleKind;
using menu::Menu;
using menu::MenuContext;
using menu::MenuItem;

// One kind a search found, with its match tier (smaller is better) and the label of the chord
// that spawns it.
struct OfferMatch {
    Kind kind{};
    std::uint8_t tier = 0;
    std::optional<std::string> chord{};
};

class Offer {
public:
    virtual ~Offer() = default;
    // The offer's rows grouped as the browser groups them.
    virtual std::vector<MenuItem> groups(bool binder) const = 0;
    // The kinds matching a non-empty query, best first.
    virtual std::vector<OfferMatch> search(std::string_view query) const = 0;
    virtual bool contains(Kind kind) const = 0;
    // How many kinds are offered.
    virtual std::size_t size() const = 0;
};

// The label of the chord bound to spawning `kind`, if one is.
std::optional<std::string> spawn_chord(const keymap::KeyMap& keys, Kind kind);

// A kind's row: its name, the chord as subtitle, its description as hint; spawning it at the
// pointer, or (binder) picking it for a spawn key.
MenuItem module_row(Kind kind, std::optional<std::string> chord, bool binder);
// The offer's grouped rows of the canvas menu.
std::vector<MenuItem> browser_rows(const Offer& offer);
// The kinds of a list that the offer holds, as rows, in the list's order.
std::vector<MenuItem> offered_rows(const Offer& offer, std::span<const Kind> kinds, const keymap::KeyMap* keys,
                                   bool binder);
// A query's rows: the matches by tier, a separator between tiers, with the count of matches and
// of offered kinds.
menu::Found found_rows(const Offer& offer, std::string_view query, bool binder);
// The searchable menu over the offer ("Filter modules").
Menu menu_browser(std::shared_ptr<const Offer> offer, MenuContext context, bool binder);

}  // namespace vantel::widgets::menu_browser
