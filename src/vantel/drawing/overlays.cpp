// The two debugging overlays: the DSP load graph and the UI timing table.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vantel/drawing/dsp_performance.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::drawing {

namespace {

using graphics::Point;

// Converts through double, so fractions survive: 1,500,000 ns gives 1.5.
double ms(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

// Works in raw pixels: the window size is multiplied by the scale, while margins, text size and
// graph size are fixed numbers. The text is laid out first because the graph is placed above it.
void DspPerformance::draw(surface::ScaledGraphics& g, float width, float height, fonts::Fonts& fonts,
                          const theme::Theme& theme) {
    const theme::Colors& c = theme.current;
    const float s = g.scale();
    const double buffer = sample_rate_ > 0.0f ? double(frames_) / double(sample_rate_) : 0.0;
    // 5 ms smoothed against 480 frames at 48000 Hz, a 10 ms buffer, gives 50. Without a buffer
    // length the usage is 0.
    const double usage = buffer > 0.0 ? 100.0 * std::chrono::duration<double>(smoothed_).count() / buffer : 0.0;
    text_.clear();
    fmt::format_to(std::back_inserter(text_), "DSP: {:.1f}ms / {:.1f}ms ({} smp)  usage {:.0f}%", ms(last_dsp_),
                   buffer * 1000.0, frames_, std::isfinite(usage) ? usage : 0.0);
    const fonts::ScaledTextBlock block = fonts.layout_mono_light_uncached(text_, 22, 1.0f);
    const float tw = block.width(), th = block.height();
    const float right = width * s - 110, bottom = height * s - 110;
    const float tx = right - tw, ty = bottom - th;
    g.draw_raw_text(tx, ty, c.foreground, block);
    // A line needs two points, so the graph waits for the second load.
    if (filled_ <= 1) return;
    // The graph ends 24 pixels above the text and shares its right edge, until the lower limit of
    // 10 keeps it inside a small window.
    const float left = std::max(right - 300.0f, 10.0f), top = std::max(ty - 24.0f - 70.0f, 10.0f);
    // The box spans loads 0 to 1.5, so a load of 1.0 lies a third of the way down: this line marks
    // a full buffer.
    g.draw_raw_line_dashed(left, top + 70.0f / 3.0f, left + 300, top + 70.0f / 3.0f, 1.0f, c.muted, {10.0, 10.0});
    g.stroke_box(left, top, left + 300, top + 70, 1.0f, c.foreground);
    points_.clear();
    // 511 is kSamples - 1, so a full ring spans the whole width and a shorter history leaves the
    // right part empty. Loads above 1.5 are drawn at the top edge.
    for (std::size_t i = 0; i < filled_; ++i)
        points_.push_back({left + float(i) / 511.0f * 300.0f, top + (1.0f - std::min(sample(i) / 1.5f, 1.0f)) * 70.0f});
    // The colour follows the smoothed usage, so a single slow callback need not turn the line red.
    g.draw_raw_polyline(points_, 1.0f, usage > 100.0 ? c.red : c.foreground);
}

void UiPerformance::draw(surface::ScaledGraphics& g, float width, float height, fonts::Fonts& fonts,
                         const theme::Theme& theme, float frame_time) {
    const theme::Colors& c = theme.current;
    const float s = g.scale();
    const float ft = std::isfinite(frame_time) ? frame_time : 0.0f;
    // A non-finite frame time was replaced by 0 above, since a NaN would otherwise stay in this
    // average for good. The floor keeps it usable as the divisor for the bars.
    smoothed = std::max(smoothed + (ft - smoothed) * 0.05f, 0.0001f);
    // Measured from a fixed sample text, so the bars don't shift as the numbers change.
    const float w0 = fonts.layout_mono_light_uncached("overlays  000.00ms", 22, 1.0f).width();
    // A frame that took no time (or an unmeasurable one) shows 0 frames a second, not infinity.
    const double fps = ft > 0.0f ? 1.0 / double(ft) : 0.0;
    const int zoom = s > 0.0f ? int(100.0f * s) : 0;
    text_.clear();
    fmt::format_to(std::back_inserter(text_), "FPS:{:.0f}  P:{}/{}  C:{}/{}  zoom:{}%", fps, counters[0], counters[1],
                   counters[2], counters[3], zoom);
    const fonts::ScaledTextBlock header = fonts.layout_mono_light_uncached(text_, 22, 1.0f);
    const float hx = width * s - header.width() - 110, hy = height * s - 286;
    g.draw_raw_text(hx, hy, c.foreground, header);
    static constexpr const char* kRows[6] = {"total", "overlays", "cord+vh", "draw", "service", "messages"};
    const float x0 = width * s - 110 - 200 - 22 - w0;
    for (std::size_t n = 1; n <= 6; ++n) {
        // Rows stack upwards from the header: "total" is nearest to it, 39 pixels above, and
        // "messages" is topmost at 169.
        const float y = hy - 13 - 26 * float(n);
        text_.clear();
        fmt::format_to(std::back_inserter(text_), "{:>8}  {:>6.2f}ms", kRows[n - 1], durations[n - 1] * 1000.0f);
        g.draw_raw_text(x0, y, c.foreground, fonts.layout_mono_light_uncached(text_, 22, 1.0f));
        const float tx = x0 + w0 + 22;
        g.draw_raw_rect(tx, y + 2, tx + 200, y + 24, c.surface_mid);
        // Share of the smoothed frame time: 10 ms of 16 ms is 0.625, a bar 125 pixels long in the
        // cursor colour, as it exceeds half.
        const float f = smoothed > 0.0f ? std::min(durations[n - 1] / smoothed, 1.0f) : 0.0f;
        if (f > 0.001f) g.draw_raw_rect(tx, y + 2, tx + f * 200, y + 24, f > 0.5f ? c.cursor : c.foreground);
    }
}

}  // namespace vantel::drawing
