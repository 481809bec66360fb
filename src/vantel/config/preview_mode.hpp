#pragma once
// Whether a list of kinds shows live preview tiles or text entries.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel::config::previews {

enum class Mode : std::uint8_t { Previews, Text };

}  // namespace vantel::config::previews

template <>
struct vantel_core::notation::EnumNames<vantel::config::previews::Mode> {
    static constexpr std::string_view name = "Mode";
    static constexpr std::array<std::string_view, 2> variants{"Previews", "Text"};
};
