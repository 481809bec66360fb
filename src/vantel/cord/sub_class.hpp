#pragma once
// The vocabulary of the cord route model: the eight situations a route is sorted into, the
// twelve geometric feature terms, and the seven shape parameters.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/result.hpp"

namespace vantel::cord {

enum class SubClass : std::uint8_t {
    RightTilt = 0,
    RightOff = 1,
    Left = 2,
    DownFace = 3,
    DownBack = 4,
    UpBalanced = 5,
    UpTilted = 6,
    UpHighCoax = 7,
};

enum class FeatureName : std::uint8_t {
    One = 0,
    Cs,
    Ce,
    Lat,
    Coax,
    CsCe,
    CsCoax,
    CsLat,
    CeLat,
    CoaxLat,
    CsCeLat,
    CeCoaxLat,
};

enum class ParamSlot : std::uint8_t { T = 0, P, K1, K2, Ls, Le, Alpha };

inline constexpr std::array<SubClass, 8> kSubClasses{SubClass::RightTilt, SubClass::RightOff,  SubClass::Left,
                                                     SubClass::DownFace,  SubClass::DownBack,  SubClass::UpBalanced,
                                                     SubClass::UpTilted,  SubClass::UpHighCoax};

inline constexpr std::array<ParamSlot, 7> kParamSlots{ParamSlot::T,  ParamSlot::P,  ParamSlot::K1,   ParamSlot::K2,
                                                      ParamSlot::Ls, ParamSlot::Le, ParamSlot::Alpha};

// The text form: the name written in the cord-tuning file and the embedded table.
std::string_view written_name(SubClass c) noexcept;
std::string_view written_name(FeatureName f) noexcept;
// The debugging form, as the variants are named ("RightTilt").
std::string_view variant_name(SubClass c) noexcept;
std::string_view slot_name(ParamSlot s) noexcept;

// Exact, case-sensitive; any other text fails with "Matching variant not found".
vantel_core::Result<SubClass> parse_sub_class(std::string_view text);
vantel_core::Result<FeatureName> parse_feature_name(std::string_view text);

}  // namespace vantel::cord
