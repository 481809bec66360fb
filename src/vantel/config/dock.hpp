#pragma once
// The window edge a dock (the preferences, the browser sidebar) takes.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel::config::dock {

enum class DockSide : std::uint8_t { Left, Right };

}  // namespace vantel::config::dock

template <>
struct vantel_core::notation::EnumNames<vantel::config::dock::DockSide> {
    static constexpr std::string_view name = "DockSide";
    static constexpr std::array<std::string_view, 2> variants{"Left", "Right"};
};
