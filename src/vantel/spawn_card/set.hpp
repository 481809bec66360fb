#pragma once
// The in-place spawn card's two sets of kinds, saved by name.
#include <array>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel::spawn_card {

enum class Set { Used, Typical };

}  // namespace vantel::spawn_card

template <>
struct vantel_core::notation::EnumNames<vantel::spawn_card::Set> {
    static constexpr std::string_view name = "Set";
    static constexpr std::array<std::string_view, 2> variants{"Used", "Typical"};
};
