#pragma once
// What happens when a panel is dropped onto grid cells another panel occupies.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel::canvas::placement {

enum class CollisionPolicy : std::uint8_t { FindFree, Reflow, Displace };

}  // namespace vantel::canvas::placement

template <>
struct vantel_core::notation::EnumNames<vantel::canvas::placement::CollisionPolicy> {
    static constexpr std::string_view name = "CollisionPolicy";
    static constexpr std::array<std::string_view, 3> variants{"FindFree", "Reflow", "Displace"};
};
