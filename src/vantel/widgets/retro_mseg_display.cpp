/*
 * Shows one of the envelope shapes copied at build time, with a cursor that follows the readings
 * as they are heard. Readings are staged in the view, service moves the due one into its shown
 * field, and draw picks the shape and cursor from there. Draw refills a point buffer that the
 * markers, segments and dots then share.
 */
#include "vantel/widgets/retro_mseg_display.hpp"

#include <algorithm>

#include "vantel/fonts/embolden.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/display_view.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::retro_mseg {

namespace rm = vantel_dsp::modules::retro_mseg;

MsegReading toward(const MsegReading& last, const MsegReading& next, float f) {
    // With a cursor missing on either side, or a change of shape, there is nothing to blend, so
    // the last reading holds.
    if (!last.cursor || !next.cursor || last.shape != next.shape) return last;
    MsegReading r = last;
    // Only the value moves; the position stays that of the last reading. From 0.2 toward 0.6 with
    // f at 0.25 gives 0.3.
    r.cursor->value += (next.cursor->value - last.cursor->value) * f;
    return r;
}

void RetroMsegView::service(const display::ViewServiceCtx& ctx) {
    // When no reading is due, the one shown before stays.
    if (auto heard = staged.heard(ctx.now, ctx.delay, toward)) shown = *heard;
}

RetroMsegDisplay RetroMsegDisplay::build(std::vector<rm::EnvelopeData> shapes, std::uint8_t role, float width,
                                         float height) {
    return RetroMsegDisplay{width, height, std::move(shapes),
                            role == static_cast<std::uint8_t>(rm::EnvelopeRole::Position)};
}

void RetroMsegDisplay::draw(const display::DisplayDrawCtx& ctx) {
    const auto* view = ctx.view ? std::get_if<RetroMsegView>(&ctx.view->v) : nullptr;
    VANTEL_ASSERT(view != nullptr, "an envelope's shape draws from its own view");
    if (shapes.empty()) return;
    const theme::Colors& c = ctx.theme.current;
    const float x0 = ctx.origin.x, y0 = ctx.origin.y, w = width, h = height;
    // A shape index past the table falls back to the first shape.
    const rm::EnvelopeData& shape = view->shown.shape < shapes.size() ? shapes[view->shown.shape] : shapes.front();
    if (!shape.enabled || shape.points.empty()) {
        const auto& t = caption.get(ctx.fonts, fonts::kDisplayFamily, 300, "no envelope", 10.0f, ctx.g.scale());
        ctx.g.draw_scaled_text(x0 + (w - t.width()) / 2.0f, y0 + (h - t.height()) / 2.0f, c.surface_mid, t);
        return;
    }
    // The last point's position stands for the full width: with points at 0, 100 and 400 and a
    // width of 200, the middle one lands at 50. A last position of 0 is replaced by 1 to avoid
    // dividing by zero.
    const float length = shape.points.back().first == 0 ? 1.0f : static_cast<float>(shape.points.back().first);
    const auto level = [&](float v) { return bipolar ? (v + 1.0f) / 2.0f : v; };
    points.clear();
    for (const rm::Point& p : shape.points)
        points.push_back({x0 + static_cast<float>(p.first) / length * w, y0 + (1.0f - level(p.second)) * h});
    const std::size_t n = points.size();
    // The sustain and loop indices come with the shape data, so each is checked against the point
    // count before use.
    if (shape.sustain_on && shape.sustain_point < n) {
        const float sx = points[shape.sustain_point].x;
        ctx.g.draw_line(sx, y0, sx, y0 + h, 1.0f, c.surface_mid);
    }
    if (shape.loop_on && shape.loop_start < n && shape.loop_end < n)
        ctx.g.draw_rect(points[shape.loop_start].x, y0, points[shape.loop_end].x, y0 + h, c.muted.with_alpha(0.07f));
    for (std::size_t i = 1; i < n; ++i)
        ctx.g.draw_line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, 1.0f, c.surface_high);
    for (const graphics::Point& p : points) ctx.g.draw_rect(p.x - 1.5f, p.y - 1.5f, p.x + 1.5f, p.y + 1.5f, c.muted);
    if (const auto& cursor = view->shown.cursor) {
        // The cursor's position is already a fraction of the width, unlike the points' positions,
        // and is not divided by the length.
        const float p = std::clamp(cursor->position, 0.0f, 1.0f);
        const float u = std::clamp(level(cursor->value), 0.0f, 1.0f);
        const float px = x0 + p * w, py = y0 + (1.0f - u) * h;
        ctx.g.draw_line(px, y0, px, y0 + h, 1.0f, c.muted);
        ctx.g.draw_circle_outline(px, py, 2.5f, 1.0f, c.muted);
    }
}

}  // namespace vantel::widgets::retro_mseg
