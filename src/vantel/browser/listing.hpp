#pragma once
// The kinds the browser's Listing shows: those on offer that pass the scope and the chosen tags,
// in the chosen sort, or in search-rank order while a query is typed. Recomputed whole on every
// change of an input; nothing here keeps state.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vantel/browser/offer.hpp"
#include "vantel/usage/usage.hpp"
#include "vantel/widgets/matcher.hpp"
#include "vantel_core/notation/enum_names.hpp"
#include "vantel_dsp/module/module_category.hpp"

namespace vantel::browser::listing {

using offer::Kind;
using offer::Tag;

// Which kinds the listing covers.
struct All {
    static constexpr std::string_view variant_name = "All";
    auto operator<=>(const All&) const = default;
};
struct Category {
    static constexpr std::string_view variant_name = "Category";
    vantel_dsp::module::ModuleCategory category{};
    template <class V>
    void items(V& v) {
        v(category);
    }
    auto operator<=>(const Category&) const = default;
};
struct Favourites {
    static constexpr std::string_view variant_name = "Favourites";
    auto operator<=>(const Favourites&) const = default;
};
// Names a collection of the usage record; the browser's refresh turns a scope whose collection
// has gone into All.
struct Collection {
    static constexpr std::string_view variant_name = "Collection";
    usage::UserLabel name;
    template <class V>
    void items(V& v) {
        v(name);
    }
    auto operator<=>(const Collection&) const = default;
};
using Scope = std::variant<All, Category, Favourites, Collection>;

enum class TagMatch : std::uint8_t { All, Any };
enum class SortKey : std::uint8_t { Name, Recent, Used };
inline constexpr std::array<SortKey, 3> kSortKeys{SortKey::Name, SortKey::Recent, SortKey::Used};
std::string_view label(SortKey key);
enum class SortOrder : std::uint8_t { Forward, Reverse };

struct Sort {
    SortKey key = SortKey::Name;
    SortOrder order = SortOrder::Forward;
    template <class V>
    void fields(V& v) {
        v("key", key);
        v("order", order);
    }
    bool operator==(const Sort&) const = default;
};

// One listing's view of the body's filters.
struct Filters {
    const Scope& scope;
    const std::set<Tag>& tags;
    Sort sort;
    TagMatch tag_match = TagMatch::All;

    // Scope first, then the chosen tags, each tested by its label, so a chosen tag passes every
    // kind carrying that label, factory or user.
    bool keeps(const offer::Offer& offer, Kind kind) const;
};

struct Listed {
    Kind kind{};
    // With a query: the tag whose label answered it.
    std::optional<Tag> matched_tag;
    // With a query: this entry's kind of answer differs from the previous entry's.
    bool break_before = false;
    bool operator==(const Listed&) const = default;
};

// One row of the Categories or the Collections section, with the number of offered kinds its
// scope covers.
struct ScopeRow {
    Scope scope;
    std::optional<vantel_icons::Icon> icon;
    std::string label;
    std::size_t count = 0;
    bool operator==(const ScopeRow&) const = default;
};
// All and the offered categories; or, with `collections`, the favourites and every collection
// in its stored order.
std::vector<ScopeRow> scope_rows(bool collections, const offer::Offer& offer);

// The sort menu: a row per key, the current one marked; `host` names the browser that asked.
std::vector<offer::MenuItem> sort_menu(SortKey current, std::uint8_t host);

// The listing without a query: the kinds (already filtered) in the sort's order.
std::vector<Kind> sorted(std::span<const Kind> kinds, Sort sort, const usage::Usage& usage);

// `kinds` and `candidates` are the offer's kinds and candidates, position by position.
std::vector<Listed> list(const offer::Offer& offer, const Filters& filters,
                         const std::optional<widgets::matcher::Query>& query, widgets::matcher::Searcher& searcher,
                         std::span<const Kind> kinds, std::span<const widgets::matcher::Candidate> candidates);

}  // namespace vantel::browser::listing

template <>
struct vantel_core::notation::EnumNames<vantel::browser::listing::TagMatch> {
    static constexpr std::string_view name = "TagMatch";
    static constexpr std::array<std::string_view, 2> variants{"All", "Any"};
};
template <>
struct vantel_core::notation::EnumNames<vantel::browser::listing::SortKey> {
    static constexpr std::string_view name = "SortKey";
    static constexpr std::array<std::string_view, 3> variants{"Name", "Recent", "Used"};
};
template <>
struct vantel_core::notation::EnumNames<vantel::browser::listing::SortOrder> {
    static constexpr std::string_view name = "SortOrder";
    static constexpr std::array<std::string_view, 2> variants{"Forward", "Reverse"};
};
