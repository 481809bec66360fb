#include "vantel/present/backdrop.hpp"

#include <algorithm>
#include <cmath>

namespace vantel::present {

using graphics::Color;

namespace {

struct Premul {
    float r = 0, g = 0, b = 0, a = 0;
};

Premul premul(const float c[4], float k) { return {c[0] * c[3] * k, c[1] * c[3] * k, c[2] * c[3] * k, c[3] * k}; }

void over(Premul& dst, Premul src) {
    const float keep = 1.0f - src.a;
    dst = {src.r + dst.r * keep, src.g + dst.g * keep, src.b + dst.b * keep, src.a + dst.a * keep};
}

float band(float c, float h, float p) {
    return std::clamp(std::min(c + h, p + 0.5f) - std::max(c - h, p - 0.5f), 0.0f, 1.0f);
}

std::int64_t euclid_mod(std::int64_t a, std::int64_t m) {
    const std::int64_t r = a % m;
    return r < 0 ? r + m : r;
}

}  // namespace

Color backdrop_at(const BackdropUniform& u, float px, float py) {
    const Premul canvas = premul(u.bg, 1.0f);
    if ((u.flags & (kLines | kDots)) == 0) return {canvas.r, canvas.g, canvas.b, canvas.a};
    const std::int64_t step = std::max<std::int32_t>(u.step, 1);
    const std::int64_t stride = std::max<std::int32_t>(u.stride, 1);
    // The nearest mark only; halfway goes to the even cell, as the shader's roundEven does.
    auto index = [&](float p, float cam) {
        const float w = cam + p / u.scale;
        return static_cast<std::int64_t>(std::nearbyint((w - u.origin) / (u.pitch * static_cast<float>(stride)))) *
               stride;
    };
    const std::int64_t ix = index(px, u.camera[0]), iy = index(py, u.camera[1]);
    const float mx = (static_cast<float>(ix) * u.pitch + u.origin - u.camera[0]) * u.scale;
    const float my = (static_cast<float>(iy) * u.pitch + u.origin - u.camera[1]) * u.scale;
    auto presence = [&](std::int64_t i) { return euclid_mod(i, step) == 0 ? 1.0f : u.fine_alpha; };
    auto strength = [&](std::int64_t i, float o) {
        const float boost = euclid_mod(i, 8 * step) == 0 ? 2.0f : 1.0f;
        return std::min(presence(i) * o * boost, 1.0f);
    };
    Premul layer;
    if (u.flags & kLines) {
        const float h = u.line_half * u.scale;
        over(layer, premul(u.ink, band(mx, h, px) * strength(ix, u.line_opacity)));
        over(layer, premul(u.ink, band(my, h, py) * strength(iy, u.line_opacity)));
    }
    if (u.flags & kDots) {
        const float alpha = std::min(strength(ix, u.dot_opacity), strength(iy, u.dot_opacity));
        if (alpha > 0.0f) {
            if (u.flags & kKnockout) {
                const float k = u.knockout_half * u.scale;
                over(layer, premul(u.bg, band(mx, k, px) * band(my, k, py) * std::min(presence(ix), presence(iy))));
            }
            const float r = u.dot_radius * u.scale;
            const float coverage = (u.flags & kRound) ? std::clamp(r - std::hypot(px - mx, py - my) + 0.5f, 0.0f, 1.0f)
                                                      : band(mx, r, px) * band(my, r, py);
            over(layer, premul(u.ink, coverage * alpha));
        }
    }
    float fade = 1.0f;
    if (u.flags & kSpotlight)
        fade = std::pow(std::max(1.0f - std::hypot(px - u.spot_centre[0], py - u.spot_centre[1]) / u.spot_radius, 0.0f),
                        u.spot_falloff);
    const float keep = 1.0f - layer.a * fade;
    return {canvas.r * keep + layer.r * fade, canvas.g * keep + layer.g * fade, canvas.b * keep + layer.b * fade,
            canvas.a * keep + layer.a * fade};
}

}  // namespace vantel::present
