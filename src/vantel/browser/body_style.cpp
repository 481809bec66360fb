/*
 * Converts scroll offsets between pixels and stored units, and corrects a style's zoom and pinned
 * heights once the raw record has been read.
 */
#include "vantel/browser/body_style.hpp"

#include <cmath>

#include "vantel_core/notation/notation.hpp"

namespace vantel::browser::body {

float held(float v, float lo, float hi) {
    if (hi < lo) hi = lo;
    // A NaN fails both comparisons and would come back unchanged, which is why `held_or` tests
    // `isfinite` first.
    return v < lo ? lo : (v > hi ? hi : v);
}

float held_or(float v, float fallback, float lo, float hi) { return std::isfinite(v) ? held(v, lo, hi) : fallback; }

std::map<Section, float> unscaled_scrolls(std::span<const float, kSections.size()> targets, float scale) {
    std::map<Section, float> out;
    // A target of 300 at scale 1.5 is kept as 200; `scale` must not be zero.
    for (std::size_t i = 0; i < kSections.size(); ++i)
        if (targets[i] > 0.0f) out.emplace(kSections[i], targets[i] / scale);
    return out;
}

std::array<float, kSections.size()> scaled_scrolls(const std::map<Section, float>& scrolled, float scale) {
    std::array<float, kSections.size()> out{};
    // The enum's value is the index, so `kSections` must stay in enum order; sections without an
    // entry stay at 0.
    for (const auto& [section, offset] : scrolled) out[static_cast<std::size_t>(section)] = offset * scale;
    return out;
}

}  // namespace vantel::browser::body

namespace nt = vantel_core::notation;
namespace body = vantel::browser::body;

void nt::Codec<body::BrowserStyle>::write(Writer& w, const body::BrowserStyle& s) { nt::detail::write_fields(w, s); }

void nt::Codec<body::BrowserStyle>::read(Reader& r, body::BrowserStyle& s) {
    // `Stored` is a distinct type that this specialisation does not match, so the raw read does
    // not come back into this function.
    s = body::read_stored<body::BrowserStyle>(r);
    s.zoom = body::held_or(s.zoom, body::BrowserStyle{}.zoom, body::kLeastZoom, body::kMostZoom);
    // A height that is not a number is no height: the section goes back to its content's.
    std::erase_if(s.pinned, [](const auto& pin) { return !std::isfinite(pin.second); });
}
