#pragma once
// The factory key bindings: 290 in a fixed order, which resets, merges and the default test use.
#include <vector>

#include "vantel/keymap/keymap.hpp"

namespace vantel::keymap::defaults {

inline constexpr std::size_t default_count = 290;

std::vector<Binding> default_bindings();

}  // namespace vantel::keymap::defaults
