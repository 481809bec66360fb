#pragma once
// Where an identity sits in a table ascending by module identity without repeats. Identities are
// whole numbers and no two entries share one, so the entry at position i is at least i above the
// first identity and at most (size - 1 - i) below the last: the identity can only sit in a window
// as wide as the gaps the table has. A patch numbers its modules one after another, so the window
// is mostly one entry wide and a lookup costs one or two reads instead of a bisection of the whole
// table, which the schedule rebuild does for every module and every cord.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "vantel_core/ids.hpp"

namespace vantel_core::ids {

// The first position whose identity (`key(entry)`) is not below `id`, as std::lower_bound.
template <class It, class Key>
It id_lower_bound(It begin, It end, vantel_core::ids::ModuleId id, const Key& key) {
    const auto n = static_cast<std::uint64_t>(std::distance(begin, end));
    if (n == 0) return end;
    const std::uint64_t first = key(*begin).value;
    const std::uint64_t last = key(*std::prev(end)).value;
    if (id.value <= first) return begin;
    if (id.value > last) return end;
    const std::uint64_t above_first = id.value - first;
    const std::uint64_t below_last = last - id.value;
    const std::uint64_t lo = below_last < n ? n - 1 - below_last : 0;
    // The entry at `above_first`, if the table reaches it, is not below `id`.
    const std::uint64_t hi = above_first < n ? above_first : n;
    return std::lower_bound(std::next(begin, static_cast<std::ptrdiff_t>(lo)),
                            std::next(begin, static_cast<std::ptrdiff_t>(hi)), id,
                            [&](const auto& entry, vantel_core::ids::ModuleId v) { return key(entry) < v; });
}

// The entry of `id`, or `end` when the table has none.
template <class It, class Key>
It id_find(It begin, It end, vantel_core::ids::ModuleId id, const Key& key) {
    It it = id_lower_bound(begin, end, id, key);
    return it != end && key(*it) == id ? it : end;
}

}  // namespace vantel_core::ids
