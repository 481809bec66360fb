#pragma once
// What the import and the regrouping need to know about an instrument's sample: how long it is
// and whether it loops.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel_dsp::gather {

struct SampleShape {
    std::size_t frames = 0;
    bool looped = false;

    // A short unlooped sample is struck like a drum rather than played at pitches.
    constexpr bool is_one_shot() const noexcept { return !looped && frames >= 200 && frames <= 8000; }

    static std::vector<SampleShape> copies(std::size_t n, SampleShape shape) {
        return std::vector<SampleShape>(n, shape);
    }
    bool operator==(const SampleShape&) const = default;
};

// Whether an instrument is struck like a drum or played at pitches.
enum class InstrumentShape : std::uint8_t { Hit, MostlyHit, Pitched };

// `share`: the part of the strikes that fall on the most-struck pitch.
constexpr InstrumentShape instrument_shape_of(std::size_t frames, bool looped, double share) noexcept {
    if (!SampleShape{frames, looped}.is_one_shot()) return InstrumentShape::Pitched;
    if (share >= 0.9) return InstrumentShape::Hit;
    if (share >= 0.6) return InstrumentShape::MostlyHit;
    return InstrumentShape::Pitched;
}

}  // namespace vantel_dsp::gather

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::gather::InstrumentShape> {
    static constexpr std::string_view name = "InstrumentShape";
    static constexpr std::array<std::string_view, 3> variants{"Hit", "MostlyHit", "Pitched"};
};
