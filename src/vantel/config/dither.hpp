#pragma once
// The threshold pattern through which a frame is quantised on its way to the screen.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel::config::present {

enum class DitherPattern : std::uint8_t { Off, Bayer, BlueNoise };

}  // namespace vantel::config::present

template <>
struct vantel_core::notation::EnumNames<vantel::config::present::DitherPattern> {
    static constexpr std::string_view name = "DitherPattern";
    static constexpr std::array<std::string_view, 3> variants{"Off", "Bayer", "BlueNoise"};
};
