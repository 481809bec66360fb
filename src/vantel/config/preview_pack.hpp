#pragma once
// How preview tiles are packed into their lattice.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel::config::previews::pack {

// `Compact` lets a later tile drop into the empty cells under a shorter one.
enum class Packing : std::uint8_t { Shelves, Compact };

}  // namespace vantel::config::previews::pack

template <>
struct vantel_core::notation::EnumNames<vantel::config::previews::pack::Packing> {
    static constexpr std::string_view name = "Packing";
    static constexpr std::array<std::string_view, 2> variants{"Shelves", "Compact"};
};
