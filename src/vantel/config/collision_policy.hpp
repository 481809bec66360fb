#pragma once
// What a drop onto occupied cells does: the dropped group moves together to the nearest free
// spot, each dropped panel finds its own, or the panels in the way are pushed aside.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel::config::placement {

enum class CollisionPolicy : std::uint8_t { FindFree, Reflow, Displace };

}  // namespace vantel::config::placement

template <>
struct vantel_core::notation::EnumNames<vantel::config::placement::CollisionPolicy> {
    static constexpr std::string_view name = "CollisionPolicy";
    static constexpr std::array<std::string_view, 3> variants{"FindFree", "Reflow", "Displace"};
};
