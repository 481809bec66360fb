#pragma once
// The patch's tables find identities with the window search kept beside the identities.
#include "vantel_core/id_position.hpp"

namespace vantel::patch {

using vantel_core::ids::id_find;
using vantel_core::ids::id_lower_bound;

}  // namespace vantel::patch
