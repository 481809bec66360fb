#pragma once
// Where the keyboard goes when the browser sidebar opens.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel::config::browser::body {

enum class Focus : std::uint8_t { Browser, Canvas };

}  // namespace vantel::config::browser::body

template <>
struct vantel_core::notation::EnumNames<vantel::config::browser::body::Focus> {
    static constexpr std::string_view name = "Focus";
    static constexpr std::array<std::string_view, 2> variants{"Browser", "Canvas"};
};
