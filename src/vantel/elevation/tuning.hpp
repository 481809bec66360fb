#pragma once
// The shadow tuning: everything that shapes the shadows, kept in `vantel-shadow-tuning.vset`.
// Users of Saved<ShadowTuning> include tuning_notation.hpp for its codecs.
#include <string>
#include <utility>
#include <vector>

#include "vantel/elevation/tokens.hpp"
#include "vantel/theme/by_cast.hpp"

namespace vantel::elevation::tuning {

using theme::ByCast;
using tokens::LevelStacks;
using tokens::Rim;
using tokens::Tier;

struct Finish {
    ByCast<float> hairline{0.08f, 0.232f};
    ByCast<float> lit_edge{0.234f, 0.026f};
    ByCast<float> tint_lightness{0.136f, 0.0f};

    bool operator==(const Finish&) const = default;
    template <class V>
    void fields(V& v) {
        v("hairline", hairline);
        v("lit_edge", lit_edge);
        v("tint_lightness", tint_lightness);
    }
};

struct ShadowTuning {
    float intensity = 0.647f;
    Tier quality = Tier::Full;
    bool adapt = false;
    float budget_share = 0.4f;
    float min_screen_px = 0.0f;
    float dark_scale = 1.16f;
    Finish finish;
    float trim_scaling = 0.56f;
    Rim rim;
    float tint_saturation = 0.138f;
    float tint_lean = 0.155f;
    LevelStacks levels;

    bool operator==(const ShadowTuning&) const = default;
    template <class V>
    void fields(V& v) {
        v("intensity", intensity);
        v("quality", quality);
        v("adapt", adapt);
        v("budget_share", budget_share);
        v("min_screen_px", min_screen_px);
        v("dark_scale", dark_scale);
        v("finish", finish);
        v("trim_scaling", trim_scaling);
        v("rim", rim);
        v("tint_saturation", tint_saturation);
        v("tint_lean", tint_lean);
        v("levels", levels);
    }
};

// The levels with an area above 0, in level order.
std::vector<std::pair<tokens::Level, double>> covering_levels(const std::array<double, 4>& area_by_level);
// "panel 1.25 Mpx".
std::string entry_text(tokens::Level level, double area);

struct RimStop {
    float offset = 0.0f;
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    bool operator==(const RimStop&) const = default;
};
// White stops at 0, 0.5 and 1 carrying the top, side and bottom alphas.
std::array<RimStop, 3> rim_stops(const std::array<float, 3>& alphas);

}  // namespace vantel::elevation::tuning
