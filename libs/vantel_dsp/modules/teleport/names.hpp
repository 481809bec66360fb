#pragma once
// The saved names of the teleport settings' enumerations, for the two kinds' adaptors.
#include <array>
#include <string_view>

#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/modules/teleport.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::teleport::Thickness> {
    static constexpr std::string_view name = "Thickness";
    static constexpr std::array<std::string_view, 2> variants{"Bare", "Named"};
};

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::teleport::Spare> {
    static constexpr std::string_view name = "Spare";
    static constexpr std::array<std::string_view, 2> variants{"Keep", "None"};
};
