#pragma once
// The canvas view commands a key, a click or the smart-zoom gesture can run.
#include <array>
#include <cstdint>
#include <string_view>

namespace vantel::input::view {

enum class ViewCommand : std::uint8_t { ResetZoom, Fit, ToggleDouble };

}  // namespace vantel::input::view

namespace vantel_core::notation {
template <class E>
struct EnumNames;
template <>
struct EnumNames<vantel::input::view::ViewCommand> {
    static constexpr std::string_view name = "ViewCommand";
    static constexpr std::array<std::string_view, 3> variants{"ResetZoom", "Fit", "ToggleDouble"};
};
}  // namespace vantel_core::notation
