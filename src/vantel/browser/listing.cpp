/*
 * Decides which kinds a browser lists and in what order, and builds the rows and menu that steer
 * it. Filtering and ordering meet in `list`: without a query it filters through `Filters::keeps`
 * and orders with `sorted`; with one, the searcher's rank sets the order and the filters only drop
 * entries.
 */
#include "vantel/browser/listing.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "vantel_core/fatal.hpp"

namespace vantel::browser::listing {

namespace {

namespace modules = vantel_dsp::modules;

bool in_scope(const Scope& scope, const offer::Offer& offer, Kind kind) {
    return std::visit(
        [&](const auto& s) -> bool {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, All>) {
                return true;
            } else if constexpr (std::is_same_v<S, Category>) {
                return modules::category(kind) == s.category;
            } else if constexpr (std::is_same_v<S, Favourites>) {
                return usage::is_favourite(offer.usage(), kind);
            } else {
                // This last branch takes whatever is left of the variant as a named collection, so
                // a new scope without a `name` will not compile until it has a branch of its own.
                return usage::collection(offer.usage(), s.name).kinds.contains(kind);
            }
        },
        scope);
}

std::string lowered(Kind kind) {
    std::string s(modules::name(kind));
    // `std::tolower` is undefined for negative values other than EOF, hence the cast through
    // `unsigned char`.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string_view label(SortKey key) {
    switch (key) {
        case SortKey::Name: return "Name";
        case SortKey::Recent: return "Recent";
        case SortKey::Used: return "Used";
    }
    return "Name";
}

std::vector<ScopeRow> scope_rows(bool collections, const offer::Offer& offer) {
    const std::vector<Kind> kinds = offer.kinds();
    // Counts run over the whole offer, so chosen tags and a typed query do not change them.
    const auto count = [&](const auto& covers) {
        return static_cast<std::size_t>(std::count_if(kinds.begin(), kinds.end(), covers));
    };
    std::vector<ScopeRow> out;
    if (!collections) {
        out.push_back({All{}, std::nullopt, "All", kinds.size()});
        for (const auto c : vantel_dsp::module::ModuleCategoryIter{}) {
            if (!vantel_dsp::module::is_offered(c)) continue;
            out.push_back({Category{c}, std::nullopt, std::string(vantel_dsp::module::label(c)),
                           count([&](Kind k) { return modules::category(k) == c; })});
        }
        return out;
    }
    const usage::Usage& u = offer.usage();
    out.push_back({Favourites{}, vantel_icons::Icon::from_name("heart"), "Favourites",
                   count([&](Kind k) { return usage::is_favourite(u, k); })});
    for (const auto& [name, c] : usage::collections(u))
        out.push_back({Collection{name}, c.icon, name.text(), count([&](Kind k) { return c.kinds.contains(k); })});
    return out;
}

std::vector<offer::MenuItem> sort_menu(SortKey current, std::uint8_t host) {
    std::vector<offer::MenuItem> out;
    for (const SortKey key : kSortKeys)
        out.push_back(widgets::menu::MenuItemBuilder(std::string(label(key)))
                          .icon(widgets::menu::RowIcon::mark(true, key == current))
                          .app_action({widgets::menu::app::BrowserSortKey{static_cast<std::uint8_t>(key), host}})
                          .build());
    return out;
}

bool Filters::keeps(const offer::Offer& offer, Kind kind) const {
    if (!in_scope(scope, offer, kind)) return false;
    // No tags means no tag filter; left to `any_of`, an empty set would reject every kind.
    if (tags.empty()) return true;
    const auto carried = [&](const Tag& t) { return offer.carries(kind, offer::label(t)); };
    return tag_match == TagMatch::Any ? std::any_of(tags.begin(), tags.end(), carried)
                                      : std::all_of(tags.begin(), tags.end(), carried);
}

std::vector<Kind> sorted(std::span<const Kind> kinds, Sort sort, const usage::Usage& usage) {
    std::vector<std::pair<std::string, Kind>> keyed;
    keyed.reserve(kinds.size());
    for (const Kind k : kinds) keyed.emplace_back(lowered(k), k);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The name order is built first because it serves twice: as the answer for `Name`, and as the
    // order of the unranked kinds for the other keys.
    std::vector<Kind> by_name;
    by_name.reserve(keyed.size());
    for (const auto& [key, k] : keyed) by_name.push_back(k);
    if (sort.key == SortKey::Name) {
        if (sort.order == SortOrder::Reverse) std::reverse(by_name.begin(), by_name.end());
        return by_name;
    }
    std::vector<Kind> ranked;
    if (sort.key == SortKey::Recent) {
        const auto& recent = usage.recent.kinds();
        // The usage list is read from its end, so its last entry comes first.
        ranked.assign(recent.rbegin(), recent.rend());
    } else {
        ranked = usage.spawns.ranked();
    }
    // The usage rankings are not limited to the kinds passed in, so the others are taken out here.
    std::erase_if(ranked, [&](Kind k) { return std::find(by_name.begin(), by_name.end(), k) == by_name.end(); });
    // Reversing before the unranked kinds are added keeps those last in both orders. With names A,
    // B, C, D and a ranking of C, A, the forward result is C, A, B, D and the reversed one A, C,
    // B, D.
    if (sort.order == SortOrder::Reverse) std::reverse(ranked.begin(), ranked.end());
    for (const Kind k : by_name)
        if (std::find(ranked.begin(), ranked.end(), k) == ranked.end()) ranked.push_back(k);
    return ranked;
}

std::vector<Listed> list(const offer::Offer& offer, const Filters& filters,
                         const std::optional<widgets::matcher::Query>& query, widgets::matcher::Searcher& searcher,
                         std::span<const Kind> kinds, std::span<const widgets::matcher::Candidate> candidates) {
    // A rank's index into `candidates` is used on `kinds`, so the two must run in the same order
    // as well as match in length.
    VANTEL_ASSERT(kinds.size() == candidates.size(), "one candidate per kind on offer");
    std::vector<Listed> out;
    if (!query || query->empty()) {
        std::vector<Kind> kept;
        for (const Kind k : kinds)
            if (filters.keeps(offer, k)) kept.push_back(k);
        for (const Kind k : sorted(kept, filters.sort, offer.usage())) out.push_back(Listed{k, std::nullopt, false});
        return out;
    }
    std::optional<widgets::matcher::Tier> last;
    for (const widgets::matcher::Ranked& r : searcher.rank(*query, candidates)) {
        const Kind k = kinds[r.index];
        if (!filters.keeps(offer, k)) continue;
        // The flag marks a change of tier from the last kept entry. `last` moves only for kept
        // entries, so dropping the first of a tier passes the mark to the next one; the first
        // entry of the list gets none.
        Listed entry{k, std::nullopt, last.has_value() && *last != r.tier};
        if (r.tier == widgets::matcher::Tier::AnswerWord) {
            std::vector<Tag> own = offer.tags(k);
            // `answer` is used as an index into the kind's own tags; one past their end leaves the
            // entry without a matched tag.
            if (r.answer < own.size()) entry.matched_tag = std::move(own[r.answer]);
        }
        last = r.tier;
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace vantel::browser::listing
