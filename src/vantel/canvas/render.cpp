/*
 * Keeps the animated outlines of a drop plan and turns the canvas settings and camera into the
 * values the backdrop is drawn with. For the preview, retarget sets where each mark should go,
 * advance moves the springs by a time step and draw strokes them at their current values. For the
 * backdrop, make takes the decisions once and uniform copies them into a flat block with flag
 * bits. A backdrop without marks passes on its background colour alone.
 */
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
        // Returning before the id enters `seen` is what lets the final sweep remove the mark of a
        // panel without a footprint.
        if (!size) return;
        seen.insert(id);
        const float tx = static_cast<float>(at.x) * 32.0f, ty = static_cast<float>(at.y) * 32.0f;
        auto it = marks_.find(id);
        if (it != marks_.end()) {
            it->second.displaced = displaced;
            it->second.w = size->w;
            it->second.h = size->h;
            // Changing just the target leaves the spring's current value alone, so the mark glides
            // on from where it is drawn. Its size, set above, jumps at once.
            it->second.x.target = tx;
            it->second.y.target = ty;
            return;
        }
        auto spring = [](float v) { return utils::butter_spring::Spring{v, 0.0f, v, kMarkStiffness, kMarkDamping}; };
        marks_.emplace(id, Mark{spring(tx), spring(ty), size->w, size->h, displaced});
    };
    for (const auto& [id, at] : plan.dropped) take(id, at, false);
    for (const auto& [id, at] : plan.displaced) take(id, at, true);
    // Runs after both lists are taken; any earlier it would drop marks that the plan still holds.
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
    // The last test asks whether even the coarsest step, 1024 cells, stays under the minimum
    // pitch. Past this line the doubling below therefore ends with marks at least that far apart.
    if (!sane || s.grid == config::GridShape::None || !(f > 0.0f) || 1024.0f * f < s.min_screen_pitch) return b;
    std::uint32_t step = 1;
    while (step < 1024 && static_cast<float>(step) * f < s.min_screen_pitch) step *= 2;
    b.marks = true;
    b.step = step;
    // Fades the marks halfway between the coarse ones. With a minimum pitch of 12 and f of 4, step
    // becomes 4 and the fade 16 / 12 - 1 = 0.33. It nears 1 as the coarse pitch reaches twice the
    // minimum, just where step halves, so zooming shows no jump. The division is reached only when
    // the minimum exceeds f, so it is not by zero.
    b.fine_alpha = f < s.min_screen_pitch
                       ? std::clamp(static_cast<float>(step) * f / s.min_screen_pitch - 1.0f, 0.0f, 1.0f)
                       : 0.0f;
    // Dividing by the view scale cancels the zoom, so marks keep their size on screen. With window
    // scale 2 and view scale 0.5, j is 4: a dot size of 3 becomes 12 canvas units, or 6 pixels
    // when drawn.
    const float j = s.mark_scale == config::MarkScale::Screen ? window_scale / scale : 1.0f;
    const bool lines = s.grid == config::GridShape::Lines || s.grid == config::GridShape::LinesAndDots;
    const bool dots = s.grid == config::GridShape::Dots || s.grid == config::GridShape::LinesAndDots;
    if (lines) b.lines = Lines{s.line_thickness * j / 2.0f, s.line_opacity};
    if (dots) {
        const float r = s.dot_size * j / 2.0f;
        const bool knockout = s.grid == config::GridShape::LinesAndDots;
        // Dots less than 4 pixels across on screen are not marked round, whatever the setting.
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
    // Clears the flags, which are built up with |= below, and leaves zeros in the fields of
    // features that are off.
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
    // A non-zero fade implies a step of at least 2, so the halved stride cannot become 0.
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

}  // namespace vantel::canvas::render
