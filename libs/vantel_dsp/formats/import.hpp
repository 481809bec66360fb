#pragma once
// Whether the master section an imported song gets carries its high-pass filter.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel_dsp::formats::import {

// `Open` leaves the filter out, for comparing a render with another player's.
enum class MasterHighPass : std::uint8_t { Guarded, Open };

}  // namespace vantel_dsp::formats::import

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::import::MasterHighPass> {
    static constexpr std::string_view name = "MasterHighPass";
    static constexpr std::array<std::string_view, 2> variants{"Guarded", "Open"};
};
