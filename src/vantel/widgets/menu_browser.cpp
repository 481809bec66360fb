/*
 * Turns module kinds into menu rows that carry a command, and wraps an offer in a searchable menu.
 * Listed kinds and search matches both become rows through `module_row`, where `binder` picks the
 * command; grouped rows come ready-made from the offer.
 */
#include "vantel/widgets/menu_browser.hpp"

#include <memory>

#include "vantel/keymap/keymap.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::widgets::menu_browser {

std::optional<std::string> spawn_chord(const keymap::KeyMap& keys, Kind kind) {
    return keys.chord_label(keymap::action::Action::spawn_module(kind));
}

MenuItem module_row(Kind kind, std::optional<std::string> chord, bool binder) {
    menu::MenuAction action =
        binder ? menu::MenuAction{menu::app::BindSpawn{kind}} : menu::MenuAction{menu::app::SpawnAtPointer{kind}};
    return menu::MenuItemBuilder(std::string(vantel_dsp::modules::name(kind)))
        .subtitle(std::move(chord))
        .with_hint(std::string(vantel_dsp::modules::description(kind)))
        .app_action(std::move(action))
        .build();
}

std::vector<MenuItem> browser_rows(const Offer& offer) { return offer.groups(false); }

std::vector<MenuItem> offered_rows(const Offer& offer, std::span<const Kind> kinds, const keymap::KeyMap* keys,
                                   bool binder) {
    std::vector<MenuItem> rows;
    // Kinds the offer lacks are skipped without a gap, and null `keys` yields rows with no chord.
    for (const Kind k : kinds)
        if (offer.contains(k)) rows.push_back(module_row(k, keys ? spawn_chord(*keys, k) : std::nullopt, binder));
    return rows;
}

menu::Found found_rows(const Offer& offer, std::string_view query, bool binder) {
    menu::Found found;
    found.total = offer.size();
    std::optional<std::uint8_t> tier;
    for (OfferMatch& m : offer.search(query)) {
        // Compares neighbours only, so matches must arrive grouped by tier: tiers 0, 0, 2 give
        // three module rows and one separator, with `matches` at 3.
        if (tier && *tier != m.tier) found.rows.push_back(MenuItem::separator());
        tier = m.tier;
        found.rows.push_back(module_row(m.kind, std::move(m.chord), binder));
        ++found.matches;
    }
    return found;
}

Menu menu_browser(std::shared_ptr<const Offer> offer, MenuContext context, bool binder) {
    // Reads the groups before the lambda below moves `offer` away; the lambda then shares
    // ownership, keeping the offer alive for later searches.
    Menu m(offer->groups(binder), context);
    m.filter = menu::Filter{};
    m.filter->placeholder = "Filter modules";
    m.filter->search = [offer = std::move(offer), binder](std::string_view q) -> std::optional<menu::Found> {
        // No result makes the menu fall back to its grouped `items`; `Offer::search` expects a
        // non-empty query.
        if (q.empty()) return std::nullopt;
        return found_rows(*offer, q, binder);
    };
    return m;
}

}  // namespace vantel::widgets::menu_browser
