/*
 * Checks two drawing helpers without a window: a load history fed with made-up callback timings,
 * and a selection frame drawn off screen. The load tests push reports one at a time and read back
 * samples and column peaks, so the number and order of updates decide the expected values. The
 * frame test records into a scene, rasterizes it and probes single pixels.
 */
#include <gtest/gtest.h>

#include "vantel/config/config.hpp"
#include "vantel/drawing/dsp_performance.hpp"
#include "vantel/drawing/selection_frame.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

using namespace vantel::drawing;
using vantel::engine::EngineReport;
using namespace std::chrono_literals;

namespace {
// Half of the elapsed time goes into the first field, the one last_dsp_time() gives back: 5 ms in,
// 2500 us out.
EngineReport::CallbackTiming timing(std::chrono::nanoseconds elapsed, std::uint64_t frames = 480,
                                    float rate = 48000.0f) {
    return {elapsed / 2, elapsed, frames, rate};
}
}  // namespace

TEST(DspPerformance, LoadIsElapsedOverTheBuffer) {
    DspPerformance p(timing(10ms));
    EXPECT_EQ(p.filled(), 0u);
    p.update(timing(10ms));  // 480 frames at 48 kHz: exactly the buffer
    EXPECT_FLOAT_EQ(p.sample(0), 1.0f);
    p.update(timing(5ms));
    EXPECT_FLOAT_EQ(p.sample(1), 0.5f);
    // The new report weighs one twentieth: 0.95 x 10 ms + 0.05 x 5 ms = 9.75 ms.
    EXPECT_EQ(p.smoothed_callback(), std::chrono::nanoseconds(9'750'000));
    EXPECT_EQ(p.last_dsp_time(), 2500us);
    // 600 reports exceed the 512 kept, so both earlier samples are pushed out.
    for (int i = 0; i < 600; ++i) p.update(timing(1ms));
    EXPECT_EQ(p.filled(), 512u);
    EXPECT_FLOAT_EQ(p.sample(511), 0.1f);
}

TEST(DspPerformance, ColumnPeaksEveryEighteenReportsWrappingAfterTwentyNine) {
    DspPerformance p(timing(1ms));
    auto peaks = p.column_peaks();
    ASSERT_EQ(peaks.size(), 30u);
    for (float v : peaks) EXPECT_EQ(v, 0.0f);
    for (int i = 0; i < 17; ++i) p.update(timing(i == 3 ? 20ms : 1ms));
    EXPECT_FLOAT_EQ(p.column_peaks()[29], 2.0f);  // the running column
    EXPECT_EQ(p.column_peaks()[28], 0.0f);
    p.update(timing(1ms));
    peaks = p.column_peaks();
    EXPECT_FLOAT_EQ(peaks[28], 2.0f);  // the newest completed column comes last
    EXPECT_EQ(peaks[29], 0.0f);
    EXPECT_EQ(peaks[0], 0.0f);
    // Columns 2 .. 29 at load 0.5; the 30th overwrites the oldest, the 2.0 one.
    for (int i = 0; i < 28 * 18; ++i) p.update(timing(5ms));
    // The peak outlives its sample: after 522 reports the 20 ms one is no longer among the last
    // 512.
    EXPECT_FLOAT_EQ(p.column_peaks()[0], 2.0f);
    for (int i = 0; i < 18; ++i) p.update(timing(5ms));
    peaks = p.column_peaks();
    // Entry 29 is left out because it is the running column, which has just restarted.
    for (int i = 0; i < 29; ++i) EXPECT_FLOAT_EQ(peaks[i], 0.5f) << i;
}

TEST(SelectionFrame, StrokedOrBandedByTheLook) {
    vantel::theme::Theme theme;
    auto draw = [&](SelectionFrame::Kind kind, bool border) {
        vantel::graphics::Scene scene;
        vantel::elevation::ShadowRenderer shadows;
        // At scale 2 the panel covers pixels 20 to 140 across and 20 to 100 down.
        vantel::surface::ScaledGraphics g(scene, shadows, 2.0f, 200, 200);
        vantel::config::PanelBorder look;
        look.shown = border;
        look.thickness = 3.0f;
        SelectionFrame::draw(kind, g, 10, 10, 60, 40, look, vantel::config::PanelCorners{}, theme);
        vantel::graphics::Image img(200, 200);
        vantel::graphics::rasterize(scene, img);
        return img;
    };
    const auto strong = draw(SelectionFrame::Kind::Strong, false);
    const auto p = strong.pixel(100, 20);  // on the top edge at y = 10 x 2
    EXPECT_EQ(p.a, 255);
    EXPECT_GT(p.r, p.b);
    EXPECT_EQ(strong.pixel(100, 26).a, 0);  // 2.5 units x 2 wide: ends 2.5 px inside
    const auto normal = draw(SelectionFrame::Kind::Normal, false);
    EXPECT_GT(normal.pixel(100, 20).b, normal.pixel(100, 20).r);
    const auto band = draw(SelectionFrame::Kind::Normal, true);
    EXPECT_EQ(band.pixel(100, 22).a, 0);    // inside the panel
    EXPECT_EQ(band.pixel(100, 17).a, 255);  // in the 3-unit band above it
}
