/*
 * Turns sub-class, feature and slot values into text, and parses the first two back, through fixed
 * tables indexed by enumerator number. The name functions cast the enumerator to an index, and the
 * parsers cast the index of the matching entry back. The views handed out point at string
 * literals, so they never dangle.
 */
#include "vantel/cord/sub_class.hpp"

namespace vantel::cord {

namespace {
// Must keep the order of SubClass: "ed-1_0" stands at index 2, so Left writes it and reading it
// gives Left again.
constexpr std::array<std::string_view, 8> kSubWritten{"ed1_0_tilt",         "ed1_0_off",          "ed-1_0",
                                                      "ed0_1_face_to_face", "ed0_1_back_to_back", "ed0_-1_balanced",
                                                      "ed0_-1_tilted",      "ed0_-1_high_coax"};
constexpr std::array<std::string_view, 8> kSubVariant{"RightTilt", "RightOff",   "Left",     "DownFace",
                                                      "DownBack",  "UpBalanced", "UpTilted", "UpHighCoax"};
constexpr std::array<std::string_view, 12> kFeatureWritten{
    "1", "cs", "ce", "lat", "coax", "cs*ce", "cs*coax", "cs*lat", "ce*lat", "coax*lat", "cs*ce*lat", "ce*coax*lat"};
constexpr std::array<std::string_view, 7> kSlotNames{"t", "P", "k1", "k2", "ls", "le", "alpha"};
constexpr const char* kNoMatch = "Matching variant not found";
}  // namespace

// No bounds check here or in the three below: the value must be a declared enumerator.
std::string_view written_name(SubClass c) noexcept { return kSubWritten[static_cast<int>(c)]; }
std::string_view written_name(FeatureName f) noexcept { return kFeatureWritten[static_cast<int>(f)]; }
std::string_view variant_name(SubClass c) noexcept { return kSubVariant[static_cast<int>(c)]; }
std::string_view slot_name(ParamSlot s) noexcept { return kSlotNames[static_cast<int>(s)]; }

vantel_core::Result<SubClass> parse_sub_class(std::string_view text) {
    // The whole text must match, so an empty one or a mere prefix fails.
    for (std::size_t i = 0; i < kSubWritten.size(); ++i)
        if (kSubWritten[i] == text) return static_cast<SubClass>(i);
    return vantel_core::err(kNoMatch);
}

vantel_core::Result<FeatureName> parse_feature_name(std::string_view text) {
    for (std::size_t i = 0; i < kFeatureWritten.size(); ++i)
        if (kFeatureWritten[i] == text) return static_cast<FeatureName>(i);
    return vantel_core::err(kNoMatch);
}

}  // namespace vantel::cord
