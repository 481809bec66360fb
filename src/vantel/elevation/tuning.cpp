/*
 * Small lookups and conversions behind the shadow renderer: clamped alphas, the layers a stack
 * holds, the stack of a level, and the texts and gradient stops made from measured areas and
 * alphas. They keep no state of their own.
 */
#include "vantel/elevation/tuning.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace vantel::elevation::tokens {

namespace {
// NaN reads as 0, so a broken number never reaches the rasteriser.
float unit(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }
}  // namespace

float ShadowLayer::scaled_alpha(float k) const { return unit(alpha * k); }

bool ShadowLayer::finite() const {
    return std::isfinite(dy) && std::isfinite(std_dev) && std::isfinite(spread) && std::isfinite(alpha);
}

std::array<float, 3> Rim::alphas(float k) const { return {unit(top * k), unit(side * k), unit(bottom * k)}; }

// The optional ambient layer comes last, so the filled items have no gap and count is 3 or 4.
Stack::Stacked Stack::stacked() const {
    Stacked s;
    s.items[s.count++] = {LayerRole::Flat, flat};
    s.items[s.count++] = {LayerRole::Contact, contact};
    s.items[s.count++] = {LayerRole::Mid, mid};
    if (ambient) s.items[s.count++] = {LayerRole::Ambient, *ambient};
    return s;
}

// The reference points into this object and lives only as long as it does. Any value outside the
// first three levels gets the modal stack.
const Stack& LevelStacks::of(Level l) const {
    switch (l) {
        case Level::RaisedTile: return raised_tile;
        case Level::Panel: return panel;
        case Level::Popover: return popover;
        default: return modal;
    }
}

}  // namespace vantel::elevation::tokens

namespace vantel::elevation::tuning {

// Areas are indexed by level value. {0, 2000000, 0, 500000} gives panel, then modal; a NaN area
// fails the comparison and is left out.
std::vector<std::pair<tokens::Level, double>> covering_levels(const std::array<double, 4>& area_by_level) {
    std::vector<std::pair<tokens::Level, double>> out;
    for (tokens::Level l : tokens::kLevels)
        if (double a = area_by_level[static_cast<int>(l)]; a > 0.0) out.emplace_back(l, a);
    return out;
}

std::string entry_text(tokens::Level level, double area) {
    return fmt::format("{} {:.2f} Mpx", tokens::short_name(level), area / 1'000'000.0);
}

std::array<RimStop, 3> rim_stops(const std::array<float, 3>& alphas) {
    return {RimStop{0.0f, 1, 1, 1, alphas[0]}, RimStop{0.5f, 1, 1, 1, alphas[1]}, RimStop{1.0f, 1, 1, 1, alphas[2]}};
}

}  // namespace vantel::elevation::tuning
