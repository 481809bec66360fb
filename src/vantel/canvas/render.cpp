#include "vantel/canvas/render.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "vantel/config/config.hpp"
#include "vantel/surface/scaled.hpp"

namespace vantel::canvas::render {

void DropPreview::retarget(const placement::DropPlan& plan, const FootprintOf& footprint) {
    std::set<ModuleId> seen;
    auto take = [&](ModuleId id, placement::ResolvedPos at, bool displaced) {
        const auto size = footprint(id);
        if (!size) return;
        seen.insert(id);
        const float tx = static_cast<float>(at.x) * 32.0f, ty = static_cast<float>(at.y) * 32.0f;
        auto it = marks_.find(id);
        if (it != marks_.end()) {
            it->second.displaced = displaced;
            it->second.w = size->w;
            it->second.h = size->h;
            it->second.x.target = tx;
            it->second.y.target = ty;
            return;
        }
        auto spring = [](float v) { return utils::butter_spring::Spring{v, 0.0f, v, kMarkStiffness, kMarkDamping}; };
        marks_.emplace(id, Mark{spring(tx), spring(ty), size->w, size->h, displaced});
    };
    for (const auto& [id, at] : plan.dropped) take(id, at, false);
    for (const auto& [id, at] : plan.displaced) take(id, at, true);
    std::erase_if(marks_, [&](const auto& e) { return !seen.contains(e.first); });
}

void DropPreview::advance(float dt) {
    for (auto& [id, m] : marks_) {
        m.x.update(dt);
        m.y.update(dt);
    }
}

void DropPreview::draw(surface::ScaledGraphics& g, Color dropped, Color displaced,
                       const config::PanelCorners& corners) const {
    const auto outline = corners.outline();
    for (const auto& [id, m] : marks_) {
        const Color c = m.displaced ? displaced.times_alpha(0.175f) : dropped.times_alpha(0.25f);
        const float x0 = m.x.value, y0 = m.y.value;
        g.stroke_outline(x0, y0, x0 + vantel_panel_decl::grid::cells_px(m.w),
                         y0 + vantel_panel_decl::grid::cells_px(m.h), outline, 2.0f, c);
    }
}

namespace {
bool finite_all(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}
}  // namespace

Backdrop Backdrop::make(Color ink, Color background, const config::Canvas& s, float camera_x, float camera_y,
                        float scale, float pointer_x, float pointer_y, float window_scale) {
    Backdrop b;
    b.ink = ink;
    b.background = background;
    b.camera_x = camera_x;
    b.camera_y = camera_y;
    b.scale = scale;
    const float f = 32.0f * scale;
    const bool sane =
        finite_all({s.dot_size, s.line_thickness, s.line_opacity, s.dot_opacity, s.min_screen_pitch, s.spotlight_radius,
                    s.spotlight_falloff, camera_x, camera_y, scale, pointer_x, pointer_y, window_scale});
    if (!sane || s.grid == config::GridShape::None || !(f > 0.0f) || 1024.0f * f < s.min_screen_pitch) return b;
    std::uint32_t step = 1;
    while (step < 1024 && static_cast<float>(step) * f < s.min_screen_pitch) step *= 2;
    b.marks = true;
    b.step = step;
    b.fine_alpha = f < s.min_screen_pitch
                       ? std::clamp(static_cast<float>(step) * f / s.min_screen_pitch - 1.0f, 0.0f, 1.0f)
                       : 0.0f;
    const float j = s.mark_scale == config::MarkScale::Screen ? window_scale / scale : 1.0f;
    const bool lines = s.grid == config::GridShape::Lines || s.grid == config::GridShape::LinesAndDots;
    const bool dots = s.grid == config::GridShape::Dots || s.grid == config::GridShape::LinesAndDots;
    if (lines) b.lines = Lines{s.line_thickness * j / 2.0f, s.line_opacity};
    if (dots) {
        const float r = s.dot_size * j / 2.0f;
        const bool knockout = s.grid == config::GridShape::LinesAndDots;
        b.dots = Dots{knockout, r + 1.6f * j, r, s.dot_opacity,
                      s.dot_shape == config::DotShape::Round && 2.0f * r * scale >= 4.0f};
    }
    if (s.spotlight)
        b.spotlight = Spotlight{scale * (pointer_x - camera_x), scale * (pointer_y - camera_y), s.spotlight_radius,
                                s.spotlight_falloff};
    return b;
}

BackdropUniform Backdrop::uniform() const {
    BackdropUniform u;
    std::memset(&u, 0, sizeof u);
    u.bg[0] = background.r;
    u.bg[1] = background.g;
    u.bg[2] = background.b;
    u.bg[3] = background.a;
    if (!marks) return u;
    u.ink[0] = ink.r;
    u.ink[1] = ink.g;
    u.ink[2] = ink.b;
    u.ink[3] = ink.a;
    u.camera[0] = camera_x;
    u.camera[1] = camera_y;
    u.scale = scale;
    u.pitch = 32.0f;
    u.origin = -4.0f;
    u.fine_alpha = fine_alpha;
    u.step = static_cast<std::int32_t>(step);
    u.stride = fine_alpha > 0.0f ? static_cast<std::int32_t>(step / 2) : static_cast<std::int32_t>(step);
    if (lines) {
        u.flags |= kLines;
        u.line_half = lines->half;
        u.line_opacity = lines->opacity;
    }
    if (dots) {
        u.flags |= kDots;
        u.dot_radius = dots->radius;
        u.dot_opacity = dots->opacity;
        if (dots->knockout) {
            u.flags |= kKnockout;
            u.knockout_half = dots->knockout_half;
        }
        if (dots->round) u.flags |= kRound;
    }
    if (spotlight) {
        u.flags |= kSpotlight;
        u.spot_radius = spotlight->radius;
        u.spot_centre[0] = spotlight->x;
        u.spot_centre[1] = spotlight->y;
        u.spot_falloff = spotlight->falloff;
    }
    return u;
}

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
    auto index = [&](float p, float cam) {
        const float w = cam + p / u.scale;
        return static_cast<std::int64_t>(std::round((w - u.origin) / (u.pitch * static_cast<float>(stride)))) * stride;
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

}  // namespace vantel::canvas::render
