/*
 * Keeps a decaying decibel level for each edge of a reported spread and shades a transfer curve up
 * to those levels. push_spreads queues the pairs with their positions in time, service takes what
 * the queue releases and updates `levels` once per call, and draw reads nothing from the view but
 * `levels`. The curve itself is computed from the settings on each draw, so it does not depend on
 * any signal having arrived.
 */
#include "vantel/widgets/clipper_display.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/fonts/embolden.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/display_view.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/mix/clipper.hpp"

namespace vantel::widgets::clipper_display {

namespace {

// Lies well under the -12 dB where the axes start, so a level resting here has a fraction of 0 and
// shades nothing.
constexpr float kFloorDb = -70.0f;
// How fast a held level falls, in dB a second.
constexpr float kFall = 36.0f;
// Taken off all four sides: a display 16 or less in either direction has no plot area and draws
// nothing.
constexpr float kInset = 8.0f;

// The 1e-6 keeps the logarithm away from zero, so silence reads -120 dB and 1.0 reads 0 dB. With
// `value` as the first argument of std::max a NaN comes through unchanged, which the isnan tests
// in service rely on.
float decibels(float value) { return 20.0f * std::log10(std::max(value, 1e-6f)); }

// Both axes run from -12 dB to +6 dB, the ceiling two thirds of the way.
float fraction(float db) { return std::clamp((db + 12.0f) / 18.0f, 0.0f, 1.0f); }

}  // namespace

// The rows lie flat in one buffer, so pair i is values 2i and 2i + 1, queued at the position the
// span gives for i.
void ClipperView::push_spreads(const vantel_dsp::BlockRows<float>& rows) {
    VANTEL_ASSERT(rows.width != 0, "a Clipper's spread is two edges, not 0");
    const std::vector<float>& values = rows.rows.buf();
    // Comes before the width test, so a block without one full row is ignored whatever its width,
    // while a filled block of another width is fatal.
    if (values.size() < rows.width) return;
    if (rows.width != 2) vantel_core::fatal(fmt::format("a Clipper's spread is two edges, not {}", rows.width));
    for (std::size_t i = 0; (i + 1) * 2 <= values.size(); ++i)
        spreads.push(rows.span.at(static_cast<std::uint32_t>(i)), {values[2 * i], values[2 * i + 1]});
}

void ClipperView::service(const display::ViewServiceCtx& ctx) {
    // One call may release several pairs: the peak keeps the highest of them for each edge, and
    // `current` ends as the last.
    spreads.release(ctx.now, ctx.delay, [this](const std::array<float, 2>& pair) {
        for (std::size_t side = 0; side < 2; ++side) {
            const float level = decibels(pair[side]);
            const float held = frame_peak[side].value_or(kFloorDb);
            // A NaN reading keeps what is held.
            frame_peak[side] = std::isnan(level) ? held : std::max(held, level);
        }
        current = pair;
    });
    // `current` outlives the frame, so when nothing is released the level settles on the last
    // reading instead of falling past it.
    for (std::size_t side = 0; side < 2; ++side) {
        const float now = decibels(current[side]);
        float level = frame_peak[side].value_or(kFloorDb);
        if (!std::isnan(now)) level = std::max(level, now);
        // A higher reading is taken at once and a lower one is approached at the fall rate: from
        // -6 dB with silence and a dt of 0.5 the level drops 18 dB to -24.
        levels[side] = std::max(std::max(level, levels[side] - kFall * ctx.dt), kFloorDb);
        // Without the reset the old peak would count again in the next call and the level could
        // never fall.
        frame_peak[side].reset();
    }
}

void ClipperDisplay::draw(const display::DisplayDrawCtx& ctx) {
    const auto* view = ctx.view ? std::get_if<ClipperView>(&ctx.view->v) : nullptr;
    VANTEL_ASSERT(view != nullptr, "the Clipper's curve draws from the Clipper's view");
    const float w = std::max(width - 2.0f * kInset, 0.0f), h = std::max(height - 2.0f * kInset, 0.0f);
    if (w == 0.0f || h == 0.0f) return;
    const theme::Colors& c = ctx.theme.current;
    const float left = ctx.origin.x + kInset, top = ctx.origin.y + kInset, right = left + w, bottom = top + h;
    const auto ink = [&](float k) { return theme::mix(c.surface, c.foreground, k); };
    ctx.g.draw_line(left, top, left, bottom, 1.0f, ink(0.8f));
    ctx.g.draw_line(left, bottom, right, bottom, 1.0f, ink(0.8f));
    // A third of the 18 dB span is 6 dB, so these two lines mark -6 dB in and out, and the pair at
    // two thirds marks 0 dB.
    ctx.g.draw_line(left + w / 3.0f, top, left + w / 3.0f, bottom, 1.0f, ink(0.9f));
    ctx.g.draw_line(left, bottom - h / 3.0f, right, bottom - h / 3.0f, 1.0f, ink(0.9f));
    ctx.g.draw_line(left + 2.0f * w / 3.0f, top, left + 2.0f * w / 3.0f, bottom, 1.0f, ink(0.8f));
    ctx.g.draw_line(left, bottom - 2.0f * h / 3.0f, right, bottom - 2.0f * h / 3.0f, 1.0f, ink(0.8f));

    const auto shape = vantel_dsp::modules::clipper::Curve::of(ctx.settings.param(params[0]).as_float(),
                                                               ctx.settings.param(params[1]).as_float());
    curve.clear();
    // About one segment per unit of width and never fewer than two, which also keeps the division
    // by n off zero.
    const auto n = static_cast<std::size_t>(std::max(w, 2.0f));
    for (std::size_t j = 0; j <= n; ++j) {
        const float u = static_cast<float>(j) / static_cast<float>(n);
        // u goes to decibels, then to amplitude for the curve, and back to decibels: u = 2/3 is 0
        // dB, an amplitude of 1.0.
        const float out = decibels(shape.apply(std::pow(10.0f, (u * 18.0f - 12.0f) / 20.0f)));
        curve.push_back({left + u * w, bottom - fraction(out) * h});
    }
    // Fills the area under the curve from the left edge to the held input level, with two
    // triangles per segment reaching down to the axis.
    const auto shade = [&](float held, graphics::Color colour) {
        const float reach = fraction(held);
        if (reach <= 0.0f || curve.size() < 2) return;
        const float limit = left + reach * w;
        triangles.clear();
        for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
            const graphics::Point at = curve[i];
            const float x1 = std::min(curve[i + 1].x, limit);
            // The points run from left to right, so once one lies at or past the limit the rest do
            // too.
            if (at.x >= x1) break;
            triangles.push_back({at, graphics::Point{x1, curve[i + 1].y}, graphics::Point{x1, bottom}});
            triangles.push_back({at, graphics::Point{x1, bottom}, graphics::Point{at.x, bottom}});
        }
        ctx.g.draw_triangulated(triangles, 0.0f, 0.0f, colour);
    };
    // The high edge goes first, so that the low edge's shade lies over it and the band between
    // them stays visible; the curve is stroked last, on top of both.
    shade(view->levels[1], ink(0.75f));
    shade(view->levels[0], ink(0.86f));
    ctx.g.draw_polyline(curve, 1.5f, c.surface);
    const auto& t = label.get(ctx.fonts, fonts::kMonoFamily, 500, "-6", 10.0f, ctx.g.scale());
    ctx.g.draw_scaled_text(right - t.width(), bottom - h / 3.0f - 6.0f, ink(0.6f), t);
}

}  // namespace vantel::widgets::clipper_display
