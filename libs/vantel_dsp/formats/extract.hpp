#pragma once
// What an imported song is cut into tracks along: its instrument groups or its source channels.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel_dsp::formats::extract {

enum class TrackAxis : std::uint8_t { Instrument, Channel };

}  // namespace vantel_dsp::formats::extract

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::extract::TrackAxis> {
    static constexpr std::string_view name = "TrackAxis";
    static constexpr std::array<std::string_view, 2> variants{"Instrument", "Channel"};
};
