#pragma once
// What the module browser does while and after a module is taken from it.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel::config::browser {

// `Pinned` keeps the floating browser open through every spawn and every click outside it.
enum class Pin : std::uint8_t { Loose, Pinned };

// While a module is dragged off the browser.
enum class OnDrag : std::uint8_t { Stay, StepAside, Close };

// Once a double-clicked or Enter-placed module lands.
enum class OnPlace : std::uint8_t { Stay, Close };

}  // namespace vantel::config::browser

template <>
struct vantel_core::notation::EnumNames<vantel::config::browser::Pin> {
    static constexpr std::string_view name = "Pin";
    static constexpr std::array<std::string_view, 2> variants{"Loose", "Pinned"};
};

template <>
struct vantel_core::notation::EnumNames<vantel::config::browser::OnDrag> {
    static constexpr std::string_view name = "OnDrag";
    static constexpr std::array<std::string_view, 3> variants{"Stay", "StepAside", "Close"};
};

template <>
struct vantel_core::notation::EnumNames<vantel::config::browser::OnPlace> {
    static constexpr std::string_view name = "OnPlace";
    static constexpr std::array<std::string_view, 2> variants{"Stay", "Close"};
};
