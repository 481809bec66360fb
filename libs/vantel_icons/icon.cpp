/*
 * Answers questions about icons from the static catalogue tables. An Icon holds just its number,
 * which indexes ENTRIES; the entry's ranges cut name, tags and paths out of three shared texts, so
 * the views returned point into those tables. from_name goes the other way by binary search, and
 * CategoryIter walks the category numbers from both ends.
 */
#include "vantel_icons/icon.hpp"

#include <algorithm>
#include <array>

#include "vantel_core/fatal.hpp"
#include "vantel_icons/table.hpp"

namespace vantel_icons {

namespace {

// Indexed by the Category value, so the order must match the enum.
constexpr std::array<std::string_view, kCategoryCount> kDisplay{
    "Arrows", "Brand", "Commerce", "Communication", "Design", "Development", "Education", "Finance", "Games",
    "Health", "Map",   "Media",    "Office",        "People", "Security",    "System",    "Time",    "Weather",
};

std::string_view slice(const char* text, table::Range r) { return {text + r.start, r.end - r.start}; }

std::string_view name_of(std::size_t i) { return slice(table::NAMES, table::ENTRIES[i].name); }

}  // namespace

std::string_view display_name(Category c) { return kDisplay.at(static_cast<std::size_t>(c)); }

Icon::Icon(std::uint16_t number) : number_(number) {
    // The accessors index ENTRIES unchecked and rely on this bound.
    VANTEL_ASSERT(number < kCount, "an icon number lies inside the catalogue");
}

std::string_view Icon::name() const { return name_of(number_); }

Category Icon::category() const { return table::ENTRIES[number_].category; }

std::vector<std::string_view> Icon::tags() const {
    std::vector<std::string_view> out;
    std::string_view t = slice(table::TAGS, table::ENTRIES[number_].tags);
    while (!t.empty()) {
        // From "a,b," the first pass takes "a" and leaves "b,"; the second leaves nothing, so the
        // closing comma yields no empty tag.
        const std::size_t comma = t.find(',');
        out.push_back(t.substr(0, comma));
        t.remove_prefix(comma == std::string_view::npos ? t.size() : comma + 1);
    }
    return out;
}

std::vector<Fill> Icon::fills() const {
    const table::Entry& e = table::ENTRIES[number_];
    std::vector<Fill> out;
    if (e.has_secondary) out.push_back({slice(table::PATHS, e.secondary), false});
    std::string_view p = slice(table::PATHS, e.primary);
    while (!p.empty()) {
        const std::size_t lf = p.find('\n');
        out.push_back({p.substr(0, lf), true});
        p.remove_prefix(lf == std::string_view::npos ? p.size() : lf + 1);
    }
    return out;
}

std::optional<Icon> Icon::from_name(std::string_view name) {
    // string_view compares as unsigned bytes (char_traits<char>::compare is memcmp).
    std::size_t lo = 0, hi = kCount;
    // Lower bound: stops at the first name not below the wanted one, or at kCount when all are
    // below, hence the range check before that name is read. It works only while the table is
    // sorted by name.
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (name_of(mid) < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < kCount && name_of(lo) == name) return Icon(static_cast<std::uint16_t>(lo));
    return std::nullopt;
}

std::string Icon::debug() const { return "Icon(" + std::string(name()) + ")"; }

std::optional<Category> CategoryIter::next() {
    if (front_ == back_) return std::nullopt;
    return static_cast<Category>(front_++);
}

std::optional<Category> CategoryIter::next_back() {
    if (front_ == back_) return std::nullopt;
    return static_cast<Category>(--back_);
}

std::optional<Category> CategoryIter::nth(std::size_t n) {
    // Capping n keeps the sum from overflowing: on a fresh iterator n = 20 moves front_ to 18, and
    // next() finds nothing.
    front_ = std::min(back_, front_ + std::min(n, kCategoryCount));
    return next();
}

std::string CategoryIter::debug() const { return "CategoryIter { len: " + std::to_string(len()) + " }"; }

}  // namespace vantel_icons
