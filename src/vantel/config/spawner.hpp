#pragma once
// How a module picked off the module palette comes onto the canvas.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel::config::spawner {

// `Sticks` carries it under the pointer until a click; `Lands` puts it where the palette opened.
enum class Stickiness : std::uint8_t { Lands, Sticks };

}  // namespace vantel::config::spawner

template <>
struct vantel_core::notation::EnumNames<vantel::config::spawner::Stickiness> {
    static constexpr std::string_view name = "Stickiness";
    static constexpr std::array<std::string_view, 2> variants{"Lands", "Sticks"};
};
