#pragma once
// How much of each panel is drawn: each depth draws what the one before it draws, and more.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel::config::module_panel {

enum class PanelDepth : std::uint8_t { Plates, Displays, Controls, Everything };

}  // namespace vantel::config::module_panel

template <>
struct vantel_core::notation::EnumNames<vantel::config::module_panel::PanelDepth> {
    static constexpr std::string_view name = "PanelDepth";
    static constexpr std::array<std::string_view, 4> variants{"Plates", "Displays", "Controls", "Everything"};
};
