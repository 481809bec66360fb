#pragma once
// The scheduler's broken-invariant forms: map lookups, equal counts and index bounds.
#include <cstddef>
#include <string>

#include "vantel_core/fatal.hpp"

namespace vantel::engine {

inline constexpr const char* kNoEntry = "no entry found for key";

// "assertion `left == right` failed: {sentence}\n  left: {l}\n right: {r}"
[[noreturn]] void fatal_unequal(std::size_t left, std::size_t right, const std::string& sentence);

inline void assert_equal(std::size_t left, std::size_t right, const char* sentence) {
    if (left != right) [[unlikely]]
        fatal_unequal(left, right, sentence);
}

// "index out of bounds: the len is {len} but the index is {index}"
[[noreturn]] void fatal_out_of_bounds(std::size_t index, std::size_t len);

inline void check_index(std::size_t index, std::size_t len) {
    if (index >= len) [[unlikely]]
        fatal_out_of_bounds(index, len);
}

// The entry of `key` in a map, or the fatal lookup failure.
template <class Map, class Key>
auto& entry(Map& map, const Key& key) {
    auto it = map.find(key);
    if (it == map.end()) [[unlikely]]
        vantel_core::fatal(kNoEntry);
    return it->second;
}

}  // namespace vantel::engine
