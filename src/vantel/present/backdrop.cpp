#include "vantel/present/backdrop.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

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

// Pixels [lo, hi) of one axis.
struct Span {
    int lo = 0, hi = 0;
};

// Beyond this many units from the origin single precision no longer places a mark within the
// margin below.
constexpr double kFarthest = 1e5;
// The pass shades blocks of 4 x 4 pixels: a span ends on a block's edge, so that no block is
// shaded by both passes.
constexpr int kBlock = 4;

bool all_finite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

int block_floor(int v, int anchor) {
    const int d = v - anchor;
    return anchor + (d >= 0 ? d / kBlock : -((-d + kBlock - 1) / kBlock)) * kBlock;
}
int block_ceil(int v, int anchor) { return -block_floor(-v, -anchor); }

// The spans of pixels lo to hi on one axis whose centres may lie within `reach` pixels (and the
// half pixel a band's coverage adds) of a mark, the marks `period` units apart from `origin`,
// seen from `camera` at `scale`; blocks counted from `anchor`. False when there are too many
// marks for it to pay.
bool near_marks(double camera, double scale, double period, double origin, double reach, int lo, int hi, int anchor,
                std::vector<Span>& out) {
    out.clear();
    if (hi <= lo) return true;
    const double first = std::floor((camera + lo / scale - origin) / period) - 1.0;
    const double last = std::ceil((camera + hi / scale - origin) / period) + 1.0;
    if (last - first > 1024.0) return false;
    // A band covers the pixels whose squares meet it; a whole pixel more, as the pass places the
    // marks in single precision.
    const double margin = reach + 1.0;
    for (double n = first; n <= last; n += 1.0) {
        const double mark = (n * period + origin - camera) * scale;
        Span s{block_floor(static_cast<int>(std::floor(mark - margin)), anchor),
               block_ceil(static_cast<int>(std::ceil(mark + margin)), anchor)};
        s.lo = std::max(s.lo, lo);
        s.hi = std::min(s.hi, hi);
        if (s.hi <= s.lo) continue;
        if (!out.empty() && s.lo <= out.back().hi)
            out.back().hi = std::max(out.back().hi, s.hi);
        else
            out.push_back(s);
    }
    return true;
}

int length(const std::vector<Span>& spans) {
    int n = 0;
    for (const Span& s : spans) n += s.hi - s.lo;
    return n;
}

graphics::Area rect(int top, int bottom, int left, int right) { return {{top, bottom - top}, left, right}; }

}  // namespace

void split_marks(const BackdropUniform& u, const graphics::Area& area, int height, std::vector<graphics::Area>& marked,
                 std::vector<graphics::Area>& plain) {
    marked.clear();
    plain.clear();
    if (area.empty()) return;
    if ((u.flags & (kLines | kDots)) == 0) {
        plain.push_back(area);
        return;
    }
    const bool knockout = (u.flags & kKnockout) != 0;
    // Lines cross the whole target both ways: what they leave plain is a grid of small cells.
    const bool bounded = (u.flags & kLines) == 0 && u.scale > 0.0f && u.pitch > 0.0f &&
                         all_finite({u.bg[0], u.bg[1], u.bg[2], u.bg[3], u.ink[0], u.ink[1], u.ink[2], u.ink[3],
                                     u.camera[0], u.camera[1], u.scale, u.pitch, u.origin, u.fine_alpha, u.dot_radius,
                                     u.dot_opacity, knockout ? u.knockout_half : 0.0f});
    if (!bounded) {
        marked.push_back(area);
        return;
    }
    const double scale = u.scale;
    const double period = static_cast<double>(u.pitch) * std::max<std::int32_t>(u.stride, 1);
    const double reach =
        std::max({0.0, static_cast<double>(u.dot_radius), knockout ? static_cast<double>(u.knockout_half) : 0.0}) *
        scale;
    const bool near = std::abs(u.camera[0]) + area.right / scale <= kFarthest &&
                      std::abs(u.camera[1]) + area.rows.end() / scale <= kFarthest && std::abs(u.origin) <= kFarthest;
    if (period * scale < 2.0 * (reach + 4.0) || !near) {
        marked.push_back(area);
        return;
    }
    // Beyond the spotlight's reach its light is nothing and the marks with it.
    int left = area.left, right = area.right, top = area.rows.top, bottom = area.rows.end();
    if ((u.flags & kSpotlight) != 0) {
        // A falloff of zero or less lights the marks beyond it too, or by more than one.
        if (!(u.spot_falloff > 0.0f && u.spot_radius > 0.0f) ||
            !all_finite({u.spot_falloff, u.spot_radius, u.spot_centre[0], u.spot_centre[1]}) ||
            std::abs(u.spot_centre[0]) + u.spot_radius > kFarthest ||
            std::abs(u.spot_centre[1]) + u.spot_radius > kFarthest) {
            marked.push_back(area);
            return;
        }
        const double r = static_cast<double>(u.spot_radius) + 2.0;
        left = std::max(left, static_cast<int>(std::floor(u.spot_centre[0] - r)));
        right = std::min(right, static_cast<int>(std::ceil(u.spot_centre[0] + r)));
        top = std::max(top, static_cast<int>(std::floor(u.spot_centre[1] - r)));
        bottom = std::min(bottom, static_cast<int>(std::ceil(u.spot_centre[1] + r)));
    }
    if (right <= left || bottom <= top) {
        plain.push_back(area);
        return;
    }
    // Kept by the thread: a present allocates nothing once they have grown.
    thread_local std::vector<Span> columns, rows;
    // Blocks of columns count from the left edge, blocks of rows from the bottom one.
    if (!near_marks(u.camera[0], scale, period, u.origin, reach, left, right, 0, columns) ||
        !near_marks(u.camera[1], scale, period, u.origin, reach, top, bottom, height, rows)) {
        marked.push_back(area);
        return;
    }
    // Dots show only near a mark on both axes: strips across one of them hold them all.
    const std::int64_t by_columns = static_cast<std::int64_t>(length(columns)) * (bottom - top);
    const std::int64_t by_rows = static_cast<std::int64_t>(length(rows)) * (right - left);
    const std::int64_t whole = static_cast<std::int64_t>(area.rows.count) * area.width();
    if (std::min(by_columns, by_rows) * 4 > whole * 3) {
        marked.push_back(area);
        return;
    }
    const int a_top = area.rows.top, a_bottom = area.rows.end();
    auto add_plain = [&](int t, int b, int l, int r) {
        if (b > t && r > l) plain.push_back(rect(t, b, l, r));
    };
    if (by_rows <= by_columns) {
        int y = a_top;
        for (const Span& s : rows) {
            add_plain(y, s.lo, area.left, area.right);
            marked.push_back(rect(s.lo, s.hi, left, right));
            add_plain(s.lo, s.hi, area.left, left);
            add_plain(s.lo, s.hi, right, area.right);
            y = s.hi;
        }
        add_plain(y, a_bottom, area.left, area.right);
    } else {
        add_plain(a_top, top, area.left, area.right);
        int x = area.left;
        for (const Span& s : columns) {
            add_plain(top, bottom, x, s.lo);
            marked.push_back(rect(top, bottom, s.lo, s.hi));
            x = s.hi;
        }
        add_plain(top, bottom, x, area.right);
        add_plain(bottom, a_bottom, area.left, area.right);
    }
}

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
