#pragma once
// The address of a stored parameter value: the module and its parameter number. The engine's
// ramps and the UI's parameter store name parameters the same way.
#include <compare>

#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"

namespace vantel::engine {

struct ParamAddress {
    vantel_core::ids::ModuleId module;
    vantel_core::param::ParamId param;
    bool operator==(const ParamAddress&) const = default;
    auto operator<=>(const ParamAddress&) const = default;
};

}  // namespace vantel::engine
