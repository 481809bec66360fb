#pragma once
// Stem darkening: how far glyph outlines of small text are expanded, per font family and
// weight. The table is the `stem_darkening` key of the settings' look section.
//
// A profile ramps the expansion in as the text's pixel size drops from `start_px` to
// `full_px`, where it reaches `max_px`; no invariant holds between the three numbers.
#include <string_view>

namespace vantel::fonts {

struct EmboldenProfile {
    static constexpr std::string_view notation_name = "EmboldenProfile";
    float start_px = 0.0f;
    float full_px = 0.0f;
    float max_px = 0.0f;

    // The expansion in pixels for a run of `px` pixels (size times layout scale). A profile
    // whose ramp has no length (start equal to full) gives `max_px` below that size and
    // nothing at it or above. Never below 0: a profile with `max_px` at or below 0 is off.
    float amount(float px) const;

    template <class V>
    void fields(V& v) {
        v.required("start_px", start_px);
        v.required("full_px", full_px);
        v.required("max_px", max_px);
    }
    bool operator==(const EmboldenProfile&) const = default;
};

struct FamilyEmbolden {
    static constexpr std::string_view notation_name = "FamilyEmbolden";
    EmboldenProfile extra_light;  // weight 200
    EmboldenProfile light;        // weight 300
    EmboldenProfile regular;      // weight 400 and every weight not named here
    EmboldenProfile medium;       // weight 500

    // The profile a text of this weight is drawn with.
    const EmboldenProfile& for_weight(int weight) const;

    template <class V>
    void fields(V& v) {
        v.required("extra_light", extra_light);
        v.required("light", light);
        v.required("regular", regular);
        v.required("medium", medium);
    }
    bool operator==(const FamilyEmbolden&) const = default;
};

// The two embedded families: the monospaced "Iosevka" and the display face "Inter Display".
inline constexpr std::string_view kMonoFamily = "Iosevka";
inline constexpr std::string_view kDisplayFamily = "Inter Display";

inline constexpr FamilyEmbolden kDefaultMono{
    {32.0f, 11.0f, 0.32f}, {22.0f, 10.0f, 0.28f}, {15.0f, 9.0f, 0.2f}, {12.0f, 8.0f, 0.12f}};
inline constexpr FamilyEmbolden kDefaultDisplay{
    {36.0f, 12.0f, 0.35f}, {24.0f, 10.0f, 0.3f}, {16.0f, 9.0f, 0.22f}, {13.0f, 8.0f, 0.15f}};

struct EmboldenConfig {
    static constexpr std::string_view notation_name = "EmboldenConfig";
    // A missing family takes its whole default.
    FamilyEmbolden mono = kDefaultMono;
    FamilyEmbolden display = kDefaultDisplay;

    // The family record of an embedded font family; any other family is a broken invariant
    // ("no stem darkening for font family {name}").
    const FamilyEmbolden& for_family(std::string_view family) const;

    template <class V>
    void fields(V& v) {
        v("mono", mono);
        v("display", display);
    }
    bool operator==(const EmboldenConfig&) const = default;
};

}  // namespace vantel::fonts
