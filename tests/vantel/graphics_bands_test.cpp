// A frame rasterised in bands on a pool of threads, or tile by tile, against one serial replay of
// the whole image: every byte the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "support/default_frame.hpp"
#include "vantel/graphics/raster.hpp"

namespace {

using namespace vantel;
using graphics::Color;
using graphics::Image;
using graphics::Rows;

// The pixels of `a` and `b` that differ in `rows`.
std::size_t differing(const Image& a, const Image& b, Rows rows) {
    std::size_t n = 0;
    for (int y = rows.top; y < rows.end(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) == b.pixel(x, y) ? 0 : 1;
    return n;
}

Image serial(const graphics::Scene& scene, int w, int h, Color base) {
    Image img(w, h);
    img.clear(base);
    graphics::Rasterizer r;
    r.rasterize(scene, img);
    return img;
}

// The default patch with the debug statistics and layout on, the pointer over a panel.
struct Frame {
    test::DefaultFrame frame;
    Frame(std::uint32_t w, std::uint32_t h, float scale) : frame(w, h, scale) {
        frame.settings.debug.stats = true;
        frame.settings.debug.layout = true;
        (void)frame.settled();
    }
    const graphics::Scene& scene() const { return frame.scene; }
};

TEST(RasterBands, BandsOnThePoolMatchOneSerialReplay) {
    struct Case {
        std::uint32_t w, h;
        float scale;
        unsigned threads;
        Color base;
    };
    const Case cases[] = {
        {1920, 1080, 1.0f, 0, {0, 0, 0, 0}},
        {1600, 1000, 2.0f, 3, {0, 0, 0, 0}},
        {800, 500, 1.0f, 5, {0.2f, 0.1f, 0.3f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.scale);
        Frame f(c.w, c.h, c.scale);
        const int w = static_cast<int>(c.w), h = static_cast<int>(c.h);
        const Image want = serial(f.scene(), w, h, c.base);
        graphics::ParallelRasterizer bands(c.threads);
        Image got(w, h);
        // The second frame makes the pictures it met in the first and keeps them, the third
        // draws from them: each frame the same pixels as one fresh serial replay.
        for (const char* frame : {"first", "second", "third"}) {
            SCOPED_TRACE(frame);
            got.clear({1, 1, 1, 1});  // the bands clear what they draw
            bands.rasterize(f.scene(), got, c.base);
            EXPECT_EQ(differing(want, got, {0, h}), 0u);
        }
        EXPECT_GT(bands.stats().pieces_kept, 0u);
    }
}

// Each band handed on while the others draw (the renderer uploads it there) is handed on once,
// on the calling thread, with its pixels already final, and the bands tile the areas exactly.
TEST(RasterBands, BandsHandedOnAsTheyFinishAreFinalAndTileTheAreasOnce) {
    Frame f(800, 500, 1.0f);
    const Color base{0, 0, 0, 0};
    const Image want = serial(f.scene(), 800, 500, base);
    const std::vector<graphics::Area> whole{{{0, 500}, 0, 800}};
    const std::vector<graphics::Area> apart{{{20, 90}, 100, 700}, {{300, 170}, 0, 800}};
    for (const unsigned threads : {1u, 4u, 7u})
        for (const auto* areas : {&whole, &apart}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << areas->size() << " areas");
            graphics::ParallelRasterizer bands(threads);
            Image got(800, 500);
            got.clear({1, 1, 1, 1});
            // How often each pixel was handed on, and how many of those differed from the replay then.
            std::vector<int> handed(800 * 500, 0);
            std::size_t wrong = 0, off_thread = 0;
            const auto caller = std::this_thread::get_id();
            bands.rasterize(f.scene(), got, *areas, base, [&](const graphics::Area& band) {
                off_thread += std::this_thread::get_id() == caller ? 0 : 1;
                for (int y = band.rows.top; y < band.rows.end(); ++y)
                    for (int x = band.left; x < band.right; ++x) {
                        ++handed[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
                        wrong += got.pixel(x, y) == want.pixel(x, y) ? 0 : 1;
                    }
            });
            EXPECT_EQ(off_thread, 0u);
            EXPECT_EQ(wrong, 0u);
            std::size_t once = 0, outside = 0, twice = 0;
            for (int y = 0; y < 500; ++y)
                for (int x = 0; x < 800; ++x) {
                    bool inside = false;
                    for (const graphics::Area& a : *areas)
                        inside = inside || (y >= a.rows.top && y < a.rows.end() && x >= a.left && x < a.right);
                    const int n = handed[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
                    once += inside && n == 1 ? 1 : 0;
                    twice += n > 1 ? 1 : 0;
                    outside += !inside && n > 0 ? 1 : 0;
                }
            std::size_t pixels = 0;
            for (const graphics::Area& a : *areas) pixels += static_cast<std::size_t>(a.rows.count) * a.width();
            EXPECT_EQ(once, pixels);
            EXPECT_EQ(twice, 0u);
            EXPECT_EQ(outside, 0u);
        }
}

TEST(RasterBands, RowsAreDrawnAsTheWholeImageDrawsThemAndNothingElse) {
    Frame f(800, 500, 1.0f);
    const Color base{0, 0, 0, 0};
    const Image want = serial(f.scene(), 800, 500, base);
    const Color other{0.5f, 0.5f, 0.5f, 1.0f};
    const Image untouched = serial(graphics::Scene{}, 800, 500, other);
    const Rows spans[] = {{77, 211}, {0, 1}, {499, 1}, {-50, 100}, {450, 500}};
    for (const Rows& rows : spans) {
        SCOPED_TRACE(testing::Message() << "rows " << rows.top << " + " << rows.count);
        Image got(800, 500);
        got.clear(other);
        graphics::Rasterizer r;
        r.rasterize(f.scene(), got, rows, base);
        const Rows in = rows.cut({0, 500});
        EXPECT_EQ(differing(want, got, in), 0u);
        EXPECT_EQ(differing(untouched, got, {0, in.top}), 0u);
        EXPECT_EQ(differing(untouched, got, {in.end(), 500 - in.end()}), 0u);
    }
}

// A real frame under a few shapes of our own; `variant` changes one thing of them.
graphics::Scene over_frame(const graphics::Scene& frame, int variant) {
    using graphics::Vec2;
    graphics::Scene s;
    s.append(frame, {});
    auto box = [&](double x, double y, double w, double h) {
        const auto m = s.mark();
        s.rect(Vec2{x, y}, Vec2{x + w, y + h});
        return s.since(m);
    };
    s.fill(box(40, 100, 50, 20), Color{variant == 1 ? 1.0f : 0.0f, 0.5f, 0.2f, 1.0f});
    if (variant == 2) s.fill(box(300, 300, 10, 10), Color{1, 1, 1, 0.5f});
    s.push_clip(box(100, 200, 200, 40), variant == 3 ? 0.5f : 1.0f);
    s.stroke(box(90, 190, 120, 60), graphics::StrokeStyle{.width = 6.0}, Color{0.2f, 0.9f, 0.4f, 0.8f});
    s.pop_clip();
    if (variant == 4) s.push_clip(box(0, 0, 10, 10));  // opened and never closed
    graphics::Scene moved;
    moved.rect(Vec2{0, 0}, Vec2{1, 1});
    moved.fill(moved.since(0), Color{0.9f, 0.1f, 0.1f, 1.0f});
    s.append(moved, graphics::Affine::translate(20, variant == 5 ? 420 : 400) * graphics::Affine::scale(30));
    return s;
}

TEST(RasterBands, AChangedFrameRedrawsTheRowsAndColumnsItsChangesTouchAsAWholeReplayWould) {
    Frame f(800, 500, 1.0f);
    const graphics::Scene before = over_frame(f.scene(), 0);
    struct Case {
        const char* what;
        int variant;
        Rows rows;  // at the least
        bool all;
        int left, right;  // the columns, at the least
    };
    const Case cases[] = {
        {"a colour", 1, {100, 20}, false, 40, 90},          {"a shape more", 2, {300, 10}, false, 300, 310},
        {"a clip's alpha", 3, {200, 40}, false, 100, 300},  {"a clip left open", 4, {0, 500}, true, 0, 800},
        {"a sub-scene moved", 5, {400, 50}, false, 20, 50},
    };
    graphics::ParallelRasterizer bands(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const graphics::Scene after = over_frame(f.scene(), c.variant);
        const Rows rows = graphics::changed_rows(before, after, 500);
        EXPECT_LE(rows.top, c.rows.top);
        EXPECT_GE(rows.end(), c.rows.end());
        if (!c.all) {
            EXPECT_LT(rows.count, c.rows.count + 12) << "only what changed";
        }
        const Image want = serial(after, 800, 500, {0, 0, 0, 0});
        Image kept = serial(before, 800, 500, {0, 0, 0, 0});
        bands.rasterize(after, kept, rows, {0, 0, 0, 0});
        EXPECT_EQ(differing(want, kept, {0, 500}), 0u);
        // Cut to the columns the change reaches, the areas drawn over the last picture give the
        // new one: the columns come out as the whole rows draw them.
        std::vector<graphics::Area> areas;
        graphics::changed_areas(before, after, 800, 500, areas);
        ASSERT_EQ(areas.size(), 1u);
        EXPECT_EQ(areas[0].rows, rows);
        EXPECT_LE(areas[0].left, c.left);
        EXPECT_GE(areas[0].right, c.right);
        if (!c.all) {
            EXPECT_LT(areas[0].width(), c.right - c.left + 12) << "only the columns that changed";
        }
        Image in_areas = serial(before, 800, 500, {0, 0, 0, 0});
        bands.rasterize(after, in_areas, areas, {0, 0, 0, 0});
        EXPECT_EQ(differing(want, in_areas, {0, 500}), 0u);
    }
    EXPECT_TRUE(graphics::changed_rows(before, over_frame(f.scene(), 0), 500).empty());
}

// Changes far apart are bands of their own, top first, near ones joined; past the most bands
// asked for the nearest two join, and one band is the hull changed_rows gives. Each band set
// redrawn over the last picture gives the new one.
TEST(RasterBands, ChangesFarApartAreBandsOfTheirOwn) {
    using graphics::Vec2;
    auto scene = [](float a, float b, float c) {
        graphics::Scene s;
        const std::pair<double, float> boxes[] = {{20.0, a}, {30.0, a}, {240.0, b}, {460.0, c}};
        for (const auto& [y, g] : boxes) {
            const auto m = s.mark();
            s.rect(Vec2{50.0, y}, Vec2{90.0, y + 8.0});
            s.fill(s.since(m), Color{0.9f, g, 0.1f, 1.0f});
        }
        return s;
    };
    const graphics::Scene before = scene(0.1f, 0.1f, 0.1f), after = scene(0.8f, 0.8f, 0.8f);
    struct Case {
        std::size_t max;
        std::size_t count;
    };
    for (const Case c : {Case{8, 3}, Case{2, 2}, Case{1, 1}}) {
        SCOPED_TRACE(c.max);
        std::vector<Rows> bands;
        graphics::changed_bands(before, after, 500, bands, c.max);
        ASSERT_EQ(bands.size(), c.count);
        for (std::size_t i = 1; i < bands.size(); ++i) EXPECT_LT(bands[i - 1].end(), bands[i].top);
        EXPECT_LE(bands.front().top, 20);
        EXPECT_GE(bands.back().end(), 468);
        if (c.count == 3) {
            EXPECT_LT(bands[0].count + bands[1].count + bands[2].count, 60) << "the rows between stay";
        }
        if (c.count == 1) {
            EXPECT_EQ(bands.front(), graphics::changed_rows(before, after, 500));
        }
        Image kept = serial(before, 120, 500, {0, 0, 0, 0});
        graphics::Rasterizer raster;
        for (const Rows& b : bands) raster.rasterize(after, kept, b, Color{0, 0, 0, 0});
        EXPECT_EQ(differing(serial(after, 120, 500, {0, 0, 0, 0}), kept, {0, 500}), 0u);
    }
    std::vector<Rows> none{{1, 2}};
    graphics::changed_bands(before, before, 500, none);
    EXPECT_TRUE(none.empty());
}

TEST(RasterBands, TheNextFrameOfTheDefaultPatchRedrawsOnlyWhatMoved) {
    // The debug statistics show this frame's times: the next frame's text differs there.
    Frame f(800, 500, 1.0f);
    const graphics::Scene before = f.scene();
    (void)f.frame.record(1.0f / 30.0f);
    const Rows rows = graphics::changed_rows(before, f.scene(), 500);
    EXPECT_LT(rows.count, 500);
    Image kept = serial(before, 800, 500, {0, 0, 0, 0});
    graphics::ParallelRasterizer bands(3);
    bands.rasterize(f.scene(), kept, rows, {0, 0, 0, 0});
    EXPECT_EQ(differing(serial(f.scene(), 800, 500, {0, 0, 0, 0}), kept, {0, 500}), 0u);
}

// A small area (a readout, a display) is drawn on the calling thread alone: waking the pool's
// threads for it costs more than it gives, and a window at rest pays that many times a second.
// A large one is spread over them all. Either way the pixels are those of one serial replay.
TEST(RasterBands, SmallAreasWakeNoOtherThread) {
    Frame f(1920, 1080, 1.0f);
    const Image want = serial(f.scene(), 1920, 1080, {0, 0, 0, 0});
    graphics::ParallelRasterizer bands(4);
    struct Case {
        const char* what;
        std::vector<graphics::Area> areas;
        unsigned threads;
    };
    const graphics::Area readout{{8, 12}, 1656, 1721}, display{{494, 92}, 769, 958};
    const Case cases[] = {
        {"a readout", {readout}, 1u},
        {"a display", {display}, 1u},
        {"a display and a readout", {readout, display}, 1u},
        {"a band across the window", {{{300, 40}, 0, 1920}}, 1u},
        {"a quarter of the window", {{{200, 270}, 0, 1920}}, 4u},
        {"the whole window", {{{0, 1080}, 0, 1920}}, 4u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image got(1920, 1080);
        got.clear({1, 1, 1, 1});
        bands.rasterize(f.scene(), got, c.areas, {0, 0, 0, 0});
        EXPECT_EQ(bands.last_threads(), c.threads);
        std::size_t n = 0;
        for (const graphics::Area& a : c.areas)
            for (int y = a.rows.top; y < a.rows.end(); ++y)
                for (int x = a.left; x < a.right; ++x) n += want.pixel(x, y) == got.pixel(x, y) ? 0 : 1;
        EXPECT_EQ(n, 0u);
    }
}

namespace kept {

using graphics::Affine;
using graphics::PathEl;
using graphics::Vec2;

// What a frame keeps pictures of, over a real frame: a curved body, a blurred shadow confined
// outside it, a cord in a gradient; `variant` changes one of them by a little.
graphics::Scene shapes_over(const graphics::Scene& frame, int variant) {
    graphics::Scene s;
    s.append(frame, {});
    const double dx = variant == 1 ? 0.25 : 0.0;
    auto body = [&](graphics::Scene& in, double x, double y) {
        const auto m = in.mark();
        in.move_to(Vec2{x + 10, y});
        in.line_to(Vec2{x + 70, y});
        in.curve_to(Vec2{x + 76, y}, Vec2{x + 80, y + 4}, Vec2{x + 80, y + 10});
        in.line_to(Vec2{x + 80, y + 50});
        in.curve_to(Vec2{x + 80, y + 56}, Vec2{x + 76, y + 60}, Vec2{x + 70, y + 60});
        in.line_to(Vec2{x + 10, y + 60});
        in.curve_to(Vec2{x + 4, y + 60}, Vec2{x, y + 56}, Vec2{x, y + 50});
        in.line_to(Vec2{x, y + 10});
        in.curve_to(Vec2{x, y + 4}, Vec2{x + 4, y}, Vec2{x + 10, y});
        in.close();
        return in.since(m);
    };
    // The shadow's confine: its extent, less the body.
    // The body drawn the other way round makes the hole.
    const auto confine = s.mark();
    s.rect(Vec2{100, 100}, Vec2{220, 200});
    {
        graphics::Scene hole;
        const auto els = hole.path(body(hole, 120 + dx, 120));
        std::vector<PathEl> back;
        Vec2 at = els.back().end();
        for (std::size_t i = els.size(); i-- > 1;) {
            const PathEl& e = els[i];
            const Vec2 from = els[i - 1].verb == graphics::Verb::Close ? at : els[i - 1].end();
            if (e.verb == graphics::Verb::Cubic)
                back.push_back({graphics::Verb::Cubic, {e.p[1], e.p[0], from}});
            else if (e.verb == graphics::Verb::Line)
                back.push_back({graphics::Verb::Line, {from}});
        }
        s.move_to(els[0].p[0]);
        for (const PathEl& e : back) s.push_element(e);
        s.close();
    }
    const auto confined = s.since(confine);
    s.blurred_rounded_rect(120 + dx, 120, 200 + dx, 180, 10, variant == 2 ? 5.0 : 4.0, Color{0, 0, 0, 0.5f}, confined);
    s.fill(body(s, 120 + dx, 120), Color{variant == 3 ? 0.2f : 0.8f, 0.4f, 0.3f, 1.0f});
    const graphics::GradientStop stops[2] = {{0, {1, 0.5f, 0, 1}}, {1, {0, 0.5f, 1, 1}}};
    const auto cord = s.mark();
    s.move_to(Vec2{240, 130});
    s.curve_to(Vec2{300, 130}, Vec2{300, variant == 4 ? 300.0 : 290.0}, Vec2{380, 290});
    s.stroke(s.since(cord), graphics::StrokeStyle{.width = 4.0},
             graphics::LinearGradient(Vec2{240, 130}, Vec2{380, 290}, stops));
    return s;
}

TEST(KeptPictures, AChangedShapeIsNeverDrawnFromTheLastOnesPicture) {
    Frame f(800, 500, 1.0f);
    const graphics::Scene before = shapes_over(f.scene(), 0);
    graphics::ParallelRasterizer bands(4);
    Image got(800, 500);
    for (int i = 0; i < 3; ++i) bands.rasterize(before, got, {0, 0, 0, 0});
    ASSERT_GT(bands.stats().pieces_kept, 0u);
    const Image unchanged = serial(before, 800, 500, {0, 0, 0, 0});
    const char* what[] = {"", "moved by a quarter pixel", "blurred more", "recoloured", "bent"};
    for (int variant = 1; variant <= 4; ++variant) {
        SCOPED_TRACE(what[variant]);
        const graphics::Scene after = shapes_over(f.scene(), variant);
        const Image want = serial(after, 800, 500, {0, 0, 0, 0});
        EXPECT_GT(differing(unchanged, want, {0, 500}), 0u) << "the change shows";
        // Twice: drawn the first time, from its own new picture the second.
        for (int i = 0; i < 2; ++i) {
            bands.rasterize(after, got, {0, 0, 0, 0});
            EXPECT_EQ(differing(want, got, {0, 500}), 0u);
        }
        bands.rasterize(before, got, {0, 0, 0, 0});
        EXPECT_EQ(differing(unchanged, got, {0, 500}), 0u);
    }
}

TEST(KeptPictures, AFrameMovedByWholePixelsDrawsFromThePicturesTheSamePixelsMoved) {
    Frame f(800, 500, 1.0f);
    const graphics::Scene at = shapes_over(f.scene(), 0);
    graphics::Scene moved;
    moved.append(at, Affine::translate(7, -5));
    graphics::ParallelRasterizer bands(3);
    Image first(800, 500), second(800, 500);
    for (int i = 0; i < 2; ++i) bands.rasterize(at, first, {0, 0, 0, 0});
    const auto kept_before = bands.stats().pieces_kept;
    bands.rasterize(moved, second, {0, 0, 0, 0});
    EXPECT_GT(bands.stats().pieces_kept, kept_before) << "the moved frame finds the pictures";
    // Away from the edges, where the moved frame cuts what the first did not.
    std::size_t n = 0;
    for (int y = 40; y < 460; ++y)
        for (int x = 40; x < 760; ++x) n += first.pixel(x, y) == second.pixel(x + 7, y - 5) ? 0 : 1;
    EXPECT_EQ(n, 0u);
}

}  // namespace kept

}  // namespace

// A display whose trace alone moves: the frames after the first go on from the panel's pixels as
// the commands before the trace left them, and every frame is still the pixels of one serial
// replay, also where a change comes before that start, the trace grows past the area kept, a
// clip is open at the change or a whole frame comes between.
TEST(RasterBands, AnAreaGoesOnFromItsKeptStartOnlyWhileTheCommandsBeforeItStand) {
    using graphics::Vec2;
    struct Look {
        float phase = 0.0f, reach = 20.0f;
        Color body{0.3f, 0.3f, 0.35f, 1.0f};
        Color mark{0.5f, 0.5f, 0.5f, 1.0f};  // under the trace, within its reach
        bool clipped = false;                // the trace drawn inside a clip
    };
    auto scene = [](const Look& l) {
        graphics::Scene s;
        // The panel: a shadow confined outside it, a rounded body, a label inside a clip, all
        // under a transform as a sub-scene is.
        auto m = s.mark();
        s.rect(Vec2{0.0, 0.0}, Vec2{400.0, 300.0});
        const auto confine = s.since(m);
        s.blurred_rounded_rect(100.0, 100.0, 300.0, 220.0, 8.0, 4.0, {0, 0, 0, 0.5f}, confine);
        graphics::Scene panel;
        m = panel.mark();
        panel.move_to({8.0, 0.0});
        panel.line_to({192.0, 0.0});
        panel.curve_to({197.0, 0.0}, {200.0, 3.0}, {200.0, 8.0});
        panel.line_to({200.0, 112.0});
        panel.curve_to({200.0, 117.0}, {197.0, 120.0}, {192.0, 120.0});
        panel.line_to({8.0, 120.0});
        panel.curve_to({3.0, 120.0}, {0.0, 117.0}, {0.0, 112.0});
        panel.line_to({0.0, 8.0});
        panel.curve_to({0.0, 3.0}, {3.0, 0.0}, {8.0, 0.0});
        panel.close();
        panel.fill(panel.since(m), l.body);
        m = panel.mark();
        panel.rect(Vec2{10.0, 100.0}, Vec2{60.0, 112.0});
        panel.push_clip(panel.since(m), 0.8f);
        m = panel.mark();
        panel.rect(Vec2{0.0, 90.0}, Vec2{80.0, 120.0});
        panel.fill(panel.since(m), Color{0.9f, 0.9f, 0.2f, 1.0f});
        panel.pop_clip();
        s.append(panel, graphics::Affine::translate(100.0, 100.0));
        m = s.mark();
        s.rect(Vec2{150.0, 146.0}, Vec2{170.0, 158.0});
        s.fill(s.since(m), l.mark);
        if (l.clipped) {
            m = s.mark();
            s.rect(Vec2{112.0, 115.0}, Vec2{280.0, 190.0});
            s.push_clip(s.since(m));
        }
        // The trace: a band of a sine's highs and lows and its middle line.
        m = s.mark();
        const int n = 40;
        for (int i = 0; i < n; ++i) {
            const double x = 110.0 + 4.5 * i, y = 150.0 - l.reach * std::sin(0.4 * i + l.phase);
            i == 0 ? s.move_to({x, y}) : s.line_to({x, y});
        }
        for (int i = n; i-- > 0;) s.line_to({110.0 + 4.5 * i, 154.0 - l.reach * std::sin(0.4 * i + l.phase)});
        s.close();
        s.fill(s.since(m), Color{0.9f, 0.8f, 0.1f, 1.0f});
        m = s.mark();
        for (int i = 0; i < n; ++i) {
            const Vec2 p{110.0 + 4.5 * i, 152.0 - l.reach * std::sin(0.4 * i + l.phase)};
            i == 0 ? s.move_to(p) : s.line_to(p);
        }
        graphics::StrokeStyle line;
        line.width = 1.0;
        s.stroke(s.since(m), line, Color{0.9f, 0.8f, 0.1f, 1.0f});
        if (l.clipped) s.pop_clip();
        // A cord over the panel.
        m = s.mark();
        s.move_to({50.0, 140.0});
        s.curve_to({150.0, 200.0}, {250.0, 120.0}, {350.0, 180.0});
        graphics::StrokeStyle cord;
        cord.width = 3.0;
        s.stroke(s.since(m), cord, Color{0.2f, 0.6f, 0.9f, 0.7f});
        return s;
    };
    struct Step {
        const char* what;
        Look look;
        bool whole;    // drawn whole, as after a resize
        bool goes_on;  // from a kept start
    };
    const Step steps[] = {
        {"the first frame", {}, true, false},
        {"the trace moved", {.phase = 0.3f}, false, false},  // the start is kept here
        {"the trace moved again", {.phase = 0.6f}, false, true},
        {"and again", {.phase = 0.9f}, false, true},
        {"the body's colour changed", {.phase = 1.2f, .body = {0.5f, 0.2f, 0.2f, 1.0f}}, false, false},
        {"the trace alone again", {.phase = 1.5f, .body = {0.5f, 0.2f, 0.2f, 1.0f}}, false, true},
        {"a mark under the trace changed",
         {.phase = 1.6f, .body = {0.5f, 0.2f, 0.2f, 1.0f}, .mark = {0.1f, 0.9f, 0.1f, 1.0f}},
         false,
         false},
        {"the trace grown past the area kept",
         {.phase = 1.8f, .reach = 40.0f, .body = {0.5f, 0.2f, 0.2f, 1.0f}, .mark = {0.1f, 0.9f, 0.1f, 1.0f}},
         false,
         false},
        {"drawn whole between", {.phase = 2.1f, .reach = 40.0f}, true, false},
        {"after the whole frame", {.phase = 2.4f, .reach = 40.0f}, false, false},
        // The clip opens where the trace stood: the start before it stands.
        {"a clip around the trace", {.phase = 2.7f, .reach = 40.0f, .clipped = true}, false, true},
        // Inside it no start is kept; the one before it stands.
        {"inside the clip", {.phase = 3.0f, .reach = 40.0f, .clipped = true}, false, true},
        {"inside the clip again", {.phase = 3.3f, .reach = 40.0f, .clipped = true}, false, true},
    };
    // And with the reach of the commands that stand in place taken from the frame before: the
    // trace moved, grown past its area and the body's colour are bounded anew.
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "the standing commands' reach kept" : "every command bounded");
        graphics::ParallelRasterizer bands(2);
        Image got(400, 300);
        graphics::Scene before;
        const Color base{0, 0, 0, 0};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const graphics::Scene after = scene(step.look);
            const std::uint64_t kept = bands.stats().starts_kept;
            if (step.whole) {
                bands.rasterize(after, got, base);
            } else {
                std::vector<graphics::Area> areas;
                std::size_t unchanged = 0;
                std::vector<std::uint32_t> changed;
                const bool placed = graphics::changed_areas(before, after, 400, 300, areas, 8, &unchanged, &changed);
                ASSERT_FALSE(areas.empty());
                ASSERT_LT(areas[0].width(), 400) << "an area, not whole rows";
                if (placed) {
                    EXPECT_FALSE(changed.empty());
                }
                bands.rasterize(after, got, areas, base, {}, unchanged, in_place && placed ? &changed : nullptr);
            }
            EXPECT_EQ(bands.stats().starts_kept - kept, step.goes_on ? 1u : 0u);
            EXPECT_EQ(differing(serial(after, 400, 300, base), got, {0, 300}), 0u);
            before = after;
        }
    }
}
