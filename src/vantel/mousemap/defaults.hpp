#pragma once
// The factory mouse bindings: 14, in a fixed order.
#include <vector>

#include "vantel/mousemap/mousemap.hpp"

namespace vantel::mousemap::defaults {

inline constexpr std::size_t default_count = 14;

std::vector<Binding> default_bindings();

}  // namespace vantel::mousemap::defaults
