/*
 * Defines the two arrangements a card can take and their names for the notation templates.
 */
#pragma once
// The in-place spawn card's layout.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel::config::spawn_card {

enum class CardLayout : std::uint8_t { Horizontal, Vertical };

}  // namespace vantel::config::spawn_card

template <>
struct vantel_core::notation::EnumNames<vantel::config::spawn_card::CardLayout> {
    static constexpr std::string_view name = "CardLayout";
    // Names follow the enumeration's order: Vertical has value 1 and is the second entry.
    static constexpr std::array<std::string_view, 2> variants{"Horizontal", "Vertical"};
};
