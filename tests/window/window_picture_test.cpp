#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/default_frame.hpp"
#include "support/gl_window.hpp"
#include "support/png_decode.hpp"
#include "support/temp_dir.hpp"
#include "vantel/drawing/dsp_performance.hpp"
#include "vantel/gpu/gl.hpp"
#include "vantel/gpu/renderer.hpp"
#include "vantel/present/presenter.hpp"
#include "vantel/screens/capture/capture.hpp"

// Xlib's headers come after ours: they define macros (None, Status, Bool) our names would meet.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vantel {
namespace {

constexpr std::uint32_t kW = 1280, kH = 720;
constexpr auto kDither = config::present::DitherPattern::BlueNoise;

// The window's path for one frame: the renderer's bands into the texture, then the kept picture
// presented in them. The picture read back.
struct WindowPath {
    gpu::Renderer renderer;
    present::WindowPicture shown;

    bool frame(present::Presenter& presenter, gpu::FrameTexture& texture, const graphics::Scene& scene,
               const present::BackdropUniform& backdrop) {
        bool drew = false;
        EXPECT_TRUE(gpu::render_to_texture(renderer, scene, texture, gpu::RenderParams{.width = kW, .height = kH}, [&] {
                        drew = shown.present(presenter, texture, renderer.last_damage(), renderer.damage_from(), kW, kH,
                                             kDither, backdrop) != present::WindowPicture::Shown::Nothing;
                    }).ok());
        return drew;
    }
    std::vector<std::uint8_t> pixels() const {
        auto px = shown.picture()->read_pixels();
        EXPECT_TRUE(px.ok());
        return px.ok() ? *px : std::vector<std::uint8_t>{};
    }
};

// The same scene drawn whole by a renderer, a texture and a picture of their own.
std::vector<std::uint8_t> whole(present::Presenter& presenter, const graphics::Scene& scene,
                                const present::BackdropUniform& backdrop) {
    gpu::FrameTexture texture(kW, kH);
    WindowPath fresh;
    EXPECT_TRUE(fresh.frame(presenter, texture, scene, backdrop));
    EXPECT_EQ(fresh.shown.last_rows(), static_cast<int>(kH));
    return fresh.pixels();
}

// The first knob of a float parameter on the canvas.
std::optional<std::pair<vantel_core::ids::ModuleId, vantel_core::param::ParamId>> float_knob(
    const test::DefaultFrame& f) {
    for (const auto& [id, panel] : f.world.panels)
        for (const auto& w : panel.widgets)
            if (const auto* k = w.kind.get_if<widgets::knob::RotaryKnob>()) {
                const auto v = f.world.params.get_param({id, k->param});
                if (v && v->is<vantel_core::param::ParamValue::F32>()) return std::pair{id, k->param};
            }
    return std::nullopt;
}

// Where two pictures differ first, for the failure message.
std::string first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return "pixel (" + std::to_string(i / 4 % kW) + ", " + std::to_string(i / 4 / kW) + ")";
    return "none";
}

// One change after another to the default patch, each small enough to be presented in bands or
// not. Empty, with a failure, where the patch lacks what they change.
struct Change {
    const char* what;
    std::function<void()> change;
    bool small;  // presented in bands narrower than the window
};
std::vector<Change> changes(test::DefaultFrame& f) {
    const auto knob = float_knob(f);
    EXPECT_TRUE(knob.has_value()) << "the default patch has a knob of a float";
    const auto first = f.world.panels.begin()->first;
    // A widget with a help text, for the hint.
    std::optional<std::pair<vantel_core::ids::ModuleId, widgets::WidgetKey>> helped;
    for (const auto& [id, panel] : f.world.panels)
        for (const auto& w : panel.widgets)
            if (w.hint && !w.hint->view().empty() && !helped) helped = {id, w.key};
    EXPECT_TRUE(helped.has_value()) << "the default patch has a widget with a help text";
    if (!knob || !helped) return {};
    const auto t0 = widgets::staging::Clock::now();

    return {
        {"a knob turned",
         [&f, knob] {
             const float v = f.world.params.get_param({knob->first, knob->second})->as_float();
             f.world.params.set_param(knob->first, knob->second,
                                      vantel_core::param::ParamValue::F32{v == 0.0f ? 0.5f : v * 0.5f});
         },
         true},
        {"a panel selected", [&f, first] { f.selection.insert(first); }, true},
        {"the output meter risen",
         [&f, t0] {
             using namespace std::chrono_literals;
             f.titlebar.push_levels(t0, {0.5f, 0.4f, 0.3f, 0.25f});
             f.titlebar.advance(1.0f / 60.0f, t0, 0ms);
         },
         true},
        {"the hint shown over a widget",
         [&f, helped] {
             f.settings.general.show_hints = true;
             f.hover = canvas::hover::Hover{canvas::hover::Hover::PanelItem{
                 canvas::hover::HoveredWidget{canvas::hover::HoveredWidget::Widget{helped->second}}, helped->first}};
         },
         false},
        {"a panel dragged, its cords' ends with it",
         [&f, first] {
             auto& p = f.world.panels.at(first);
             const auto* at = std::get_if<layout::module_panel::PanelPlacement::Settled>(&p.placement.v);
             ASSERT_NE(at, nullptr);
             p.placement.v =
                 layout::module_panel::PanelPlacement::Dragging{at->cell, static_cast<float>(at->cell.x) * 24.0f + 7.0f,
                                                                static_cast<float>(at->cell.y) * 24.0f + 30.0f};
         },
         false},
        {"the pointer moved (the spotlight: a whole present)",
         [&f] {
             f.view.pointer = {f.view.pointer.x + 40.0f, f.view.pointer.y - 25.0f};
         },
         false},
    };
}

// The default patch changed one way after another, each frame drawn in its damaged bands over the
// last: the picture equals, byte for byte, the same frame drawn whole, and a change presents
// fewer rows than the whole height when it is small.
TEST(WindowPicture, ADamagedFrameIsTheFrameDrawnWhole) {
    test::GlWindow window(kW, kH);
    present::Presenter presenter;
    test::DefaultFrame f(kW, kH, 1.0f);
    auto backdrop = f.settled().uniform();
    gpu::FrameTexture& texture = window.surface().frame();
    WindowPath path;
    ASSERT_TRUE(path.frame(presenter, texture, f.scene, backdrop));

    const std::vector<Change> cases = changes(f);
    ASSERT_FALSE(cases.empty());
    for (const Change& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        if (testing::Test::HasFatalFailure()) return;
        // Long enough for the knob's and the panel's springs to arrive.
        for (int i = 0; i < 30; ++i) (void)f.record(1.0f / 30.0f);
        backdrop = f.record(1.0f / 30.0f).uniform();
        ASSERT_TRUE(path.frame(presenter, texture, f.scene, backdrop)) << "the change draws";
        if (c.small) {
            EXPECT_GT(path.shown.last_rows(), 0);
            EXPECT_LT(path.shown.last_rows(), static_cast<int>(kH));
            EXPECT_LT(path.shown.last_pixels(), static_cast<std::int64_t>(path.shown.last_rows()) * kW)
                << "the change is drawn in its columns alone";
        }
        const auto damaged = path.pixels();
        const auto full = whole(presenter, f.scene, backdrop);
        EXPECT_TRUE(damaged == full) << "first difference at " << first_difference(damaged, full);
    }

    EXPECT_TRUE(f.hint.shown && f.hint.level > 0.5f) << "the hint's card is up";

    // Two changes far apart are two bands, and the rows between them are not presented.
    graphics::Scene two = f.scene;
    for (float y : {40.0f, 660.0f}) {
        const auto mark = two.mark();
        two.rect({100.0f, y}, {140.0f, y + 10.0f});
        two.fill(two.since(mark), graphics::Color{0.9f, 0.5f, 0.1f, 1.0f});
    }
    ASSERT_TRUE(path.frame(presenter, texture, two, backdrop));
    EXPECT_EQ(path.renderer.last_damage().size(), 2u);
    EXPECT_LT(path.shown.last_rows(), 40);
    EXPECT_TRUE(path.pixels() == whole(presenter, two, backdrop));

    // Nothing changed: nothing drawn, and the picture stays what it was.
    const auto before = path.pixels();
    const std::uint64_t draws = presenter.draws();
    EXPECT_FALSE(path.frame(presenter, texture, two, backdrop));
    EXPECT_EQ(presenter.draws(), draws);
    EXPECT_TRUE(path.pixels() == before);
    // Until the window may have lost it: then the kept picture goes to the window again, with no
    // pass drawn for it.
    path.shown.forget();
    EXPECT_TRUE(path.frame(presenter, texture, two, backdrop));
    EXPECT_EQ(presenter.draws(), draws);
    EXPECT_TRUE(path.pixels() == before);
}

// A capture written while the window shows a frame drawn in its damaged bands is, read back from
// its PNG by an independent decoder, that very picture, for each dither.
TEST(WindowPicture, ACaptureReadBackFromItsPngIsTheFrameShown) {
    test::GlWindow window(kW, kH);
    present::Presenter presenter;
    test::DefaultFrame f(kW, kH, 1.0f);
    gpu::FrameTexture& texture = window.surface().frame();
    vantel_test::TempDir dir;
    const auto knob = float_knob(f);
    ASSERT_TRUE(knob.has_value());
    using config::present::DitherPattern;
    for (DitherPattern pattern : {DitherPattern::BlueNoise, DitherPattern::Bayer, DitherPattern::Off}) {
        SCOPED_TRACE(static_cast<int>(pattern));
        WindowPath path;
        auto backdrop = f.settled().uniform();
        const auto frame = [&] {
            EXPECT_TRUE(gpu::render_to_texture(
                            path.renderer, f.scene, texture, gpu::RenderParams{.width = kW, .height = kH},
                            [&] {
                                (void)path.shown.present(presenter, texture, path.renderer.last_damage(),
                                                         path.renderer.damage_from(), kW, kH, pattern, backdrop);
                            })
                            .ok());
        };
        frame();
        const float v = f.world.params.get_param({knob->first, knob->second})->as_float();
        f.world.params.set_param(knob->first, knob->second,
                                 vantel_core::param::ParamValue::F32{v == 0.0f ? 0.5f : v * 0.7f});
        for (int i = 0; i < 30; ++i) (void)f.record(1.0f / 30.0f);
        backdrop = f.record(1.0f / 30.0f).uniform();
        frame();
        ASSERT_LT(path.shown.last_rows(), static_cast<int>(kH)) << "the turn is drawn in its bands";
        const auto shot = dir.path() / "shot.png";
        ASSERT_TRUE(screens::capture::write_png(presenter, texture, kW, kH, backdrop, pattern, shot).ok());
        std::string why;
        const auto png = test::decode_png(shot, &why);
        ASSERT_TRUE(png) << why;
        ASSERT_EQ(png->width, kW);
        ASSERT_EQ(png->height, kH);
        const auto shown = path.pixels();
        EXPECT_TRUE(png->rgba == shown) << "first difference at " << first_difference(png->rgba, shown);
    }
}

// The program's tail on a window of its own: the default patch, its renderer and kept picture, and
// a target the same texture is presented whole into, to compare with.
struct WindowTail {
    test::GlWindow window{kW, kH};
    present::Presenter presenter;
    present::Offscreen whole_present{kW, kH};
    test::DefaultFrame f{kW, kH, 1.0f};
    gpu::Renderer renderer;
    present::WindowPicture shown;
};

// Tight RGBA rows of the window's back buffer, the top row first.
std::vector<std::uint8_t> back_buffer() {
    std::vector<std::uint8_t> up(std::size_t{kW} * kH * 4), down(up.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const std::size_t row = std::size_t{kW} * 4;
    for (std::uint32_t y = 0; y < kH; ++y) std::memcpy(down.data() + y * row, up.data() + (kH - 1 - y) * row, row);
    return down;
}

// Where the window shows rows alone its back buffer is the picture, drawn whole or in a small
// change's areas alone, and after every frame it holds, byte for byte, the frame presented whole
// from the same texture. Only the first frame is swapped; the frame after the swap draws the
// whole back buffer again, and from then on what the window is shown is shown as areas: the
// whole window after a change of the spotlight or an exposure, a turn's few rows.
TEST(WindowPicture, RowsShownAloneKeepTheWindowsBackBufferThePicture) {
    WindowTail tail;
    auto& [window, presenter, whole_present, f, renderer, shown] = tail;
    gpu::Surface& surface = window.surface();
    if (!surface.shows_rows()) GTEST_SKIP() << "this window system shows no rows alone";
    gpu::FrameTexture& texture = surface.frame();
    using Shown = present::WindowPicture::Shown;
    // One frame through the program's tail: the rows it showed, the back buffer checked against
    // the frame presented whole before the window is shown it; -1 for nothing shown.
    const auto frame = [&](const present::BackdropUniform& backdrop, Shown expected = Shown::Rows) {
        Shown how = Shown::Nothing;
        EXPECT_TRUE(
            gpu::render_to_texture(renderer, f.scene, texture, gpu::RenderParams{.width = kW, .height = kH}, [&] {
                how = shown.present(presenter, texture, renderer.last_damage(), renderer.damage_from(), kW, kH, kDither,
                                    backdrop, true);
            }).ok());
        if (how == Shown::Nothing) return -1;
        EXPECT_EQ(how, expected);
        EXPECT_EQ(shown.picture(), nullptr) << "no picture kept aside";
        const auto back = back_buffer();
        presenter.present(texture.name(), whole_present.framebuffer(), kW, kH, kDither, backdrop);
        const auto want = whole_present.read_pixels();
        EXPECT_TRUE(want.ok() && back == *want) << "the back buffer is the frame presented whole; first difference at "
                                                << (want.ok() ? first_difference(*want, back) : want.error().message);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        (void)present::show(surface, shown, how, kH);
        int rows = 0;
        for (const auto& area : shown.shown_areas()) rows += area.rows.count;
        return rows;
    };
    const auto knob = float_knob(f);
    ASSERT_TRUE(knob.has_value());
    const auto turn = [&](float by) {
        const float v = f.world.params.get_param({knob->first, knob->second})->as_float();
        f.world.params.set_param(knob->first, knob->second,
                                 vantel_core::param::ParamValue::F32{v == 0.0f ? 0.5f : v * by});
        for (int i = 0; i < 30; ++i) (void)f.record(1.0f / 30.0f);
        return f.record(1.0f / 30.0f).uniform();
    };
    const int all = static_cast<int>(kH);
    auto backdrop = f.settled().uniform();
    EXPECT_EQ(frame(backdrop, Shown::Whole), all) << "the first frame is swapped";
    EXPECT_EQ(frame(turn(1.2f)), all) << "after the swap the back buffer is drawn whole";
    for (float by : {0.5f, 1.5f, 0.8f}) {
        SCOPED_TRACE("a turn by " + std::to_string(by));
        backdrop = turn(by);
        const int rows = frame(backdrop);
        EXPECT_GT(rows, 0);
        EXPECT_LT(rows, all / 4);
    }
    EXPECT_EQ(frame(backdrop), -1);
    // The spotlight moved: a whole present; the next small change is rows again.
    f.view.pointer = {f.view.pointer.x + 40.0f, f.view.pointer.y - 25.0f};
    backdrop = f.record(1.0f / 30.0f).uniform();
    EXPECT_EQ(frame(backdrop), all);
    EXPECT_LT(frame(turn(0.5f)), all / 4);
    // An exposed window shows whole again.
    shown.forget();
    EXPECT_EQ(frame(backdrop), all);
    // A frame at a new size is swapped, where the drivers take the window's new buffers.
    EXPECT_EQ(shown.present(presenter, texture, {}, 0, kW / 2, kH / 2, kDither, backdrop, true), Shown::Whole);
}

// What the window itself shows, as tight RGBA rows with the alpha made opaque, the top row first;
// empty where it cannot be read.
std::vector<std::uint8_t> window_pixels(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    Display* display = info.info.x11.display;
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, kW, kH, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<std::uint8_t> rgba(std::size_t{kW} * kH * 4);
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
            const unsigned long p = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            std::uint8_t* o = rgba.data() + (std::size_t{y} * kW + x) * 4;
            o[0] = static_cast<std::uint8_t>(p >> 16);
            o[1] = static_cast<std::uint8_t>(p >> 8);
            o[2] = static_cast<std::uint8_t>(p);
            o[3] = 255;
        }
    XDestroyImage(image);
    return rgba;
}

// Where the window takes a frame's pixels straight, the changed pixels that are opaque are put
// into it and the pass draws only around those that are not: after every change the window shows,
// pixel for pixel, the frame presented whole. A knob turned on its opaque panel draws no pass at
// all; a change over the canvas still does.
TEST(WindowPicture, ChangedPixelsPutStraightShowTheFrameDrawnWhole) {
    WindowTail tail;
    auto& [window, presenter, whole_present, f, renderer, shown] = tail;
    gpu::Surface& surface = window.surface();
    if (!surface.puts_pixels()) GTEST_SKIP() << "this window system takes no pixels straight";
    SDL_ShowWindow(window.window());
    gpu::FrameTexture& texture = surface.frame();
    // One frame through the program's tail, its small changes uploaded only for a pass that reads
    // them; then the window against the frame presented whole from the texture given its due.
    const auto frame = [&](const present::BackdropUniform& backdrop, const graphics::Scene* scene = nullptr) {
        EXPECT_TRUE(gpu::render_to_texture(
                        renderer, scene ? *scene : f.scene, texture,
                        gpu::RenderParams{.width = kW, .height = kH, .defer_compared = true},
                        [&] {
                            const present::WindowPicture::Straight straight{renderer.image(), renderer.last_changes(),
                                                                            [&] { renderer.upload_owed(texture); }};
                            const auto how = shown.present(presenter, texture, renderer.last_damage(),
                                                           renderer.damage_from(), kW, kH, kDither, backdrop, true,
                                                           renderer.changes_known() ? &straight : nullptr);
                            glBindFramebuffer(GL_FRAMEBUFFER, 0);
                            (void)present::show(surface, shown, how, kH);
                        })
                        .ok());
        const auto got = window_pixels(window.window());
        renderer.upload_owed(texture);
        presenter.present(texture.name(), whole_present.framebuffer(), kW, kH, kDither, backdrop);
        auto want = whole_present.read_pixels();
        ASSERT_TRUE(want.ok()) << want.error().message;
        for (std::size_t i = 3; i < want->size(); i += 4) (*want)[i] = 255;
        ASSERT_EQ(got.size(), want->size()) << "the window reads back";
        EXPECT_TRUE(got == *want) << "the window shows the frame presented whole; first difference at "
                                  << first_difference(*want, got);
    };
    frame(f.settled().uniform());
    // The first frame is swapped; the next draws the whole back buffer, here for the spotlight moved.
    f.view.pointer = {f.view.pointer.x + 10.0f, f.view.pointer.y};
    frame(f.record(1.0f / 30.0f).uniform());
    const std::vector<Change> cases = changes(f);
    ASSERT_FALSE(cases.empty());
    bool put_alone = false;
    for (const Change& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        if (testing::Test::HasFatalFailure()) return;
        for (int i = 0; i < 30; ++i) (void)f.record(1.0f / 30.0f);
        const std::uint64_t draws = presenter.draws();
        frame(f.record(1.0f / 30.0f).uniform());
        if (testing::Test::HasFatalFailure()) return;
        // The pass drawn for the comparison counts one.
        const std::uint64_t passes = presenter.draws() - draws - 1;
        if (c.small && !shown.put_areas().empty() && passes == 0) put_alone = true;
    }
    EXPECT_TRUE(put_alone) << "a small change on a panel is put with no pass drawn";

    // An opaque fill beside a translucent one on the plain canvas, in the same rows: the first put,
    // the second put as the plain canvas's shades measured by the passes before give it.
    const auto backdrop = f.record(1.0f / 30.0f).uniform();
    frame(backdrop);
    graphics::Scene mixed = f.scene;
    for (const auto& [x, alpha] : {std::pair{100.0f, 1.0f}, std::pair{140.0f, 0.5f}}) {
        const auto mark = mixed.mark();
        mixed.rect({x, 40.0f}, {x + 40.0f, 50.0f});
        mixed.fill(mixed.since(mark), graphics::Color{0.9f, 0.5f, 0.1f, alpha});
    }
    const std::uint64_t draws = presenter.draws();
    frame(backdrop, &mixed);
    EXPECT_EQ(presenter.draws() - draws, 1u) << "no pass but the comparison's";
    ASSERT_FALSE(shown.put_areas().empty());
    ASSERT_FALSE(shown.known_areas().empty());
    EXPECT_LE(shown.put_areas().front().right, shown.known_areas().front().left + 1)
        << "the opaque fill is put, the translucent one known";

    // The translucent fill flickering between two levels, as a display's trace does over its
    // panel's rim, where the backdrop's marks may show (lines leave nothing plain): each level's
    // pixels are drawn by the pass once, then put as it drew them, until the pass's other inputs
    // change.
    const auto lined = [](present::BackdropUniform u) {
        u.flags |= present::kLines;
        return u;
    };
    frame(lined(backdrop), &mixed);
    graphics::Scene fainter = f.scene;
    for (const auto& [x, alpha] : {std::pair{100.0f, 1.0f}, std::pair{140.0f, 0.3f}}) {
        const auto mark = fainter.mark();
        fainter.rect({x, 40.0f}, {x + 40.0f, 50.0f});
        fainter.fill(fainter.since(mark), graphics::Color{0.9f, 0.5f, 0.1f, alpha});
    }
    struct Step {
        const char* what;
        const graphics::Scene* scene;
        bool moved;            // the pointer moved first: the spotlight, a whole present
        std::uint64_t passes;  // drawn for the frame, the comparison's not counted
    };
    const Step steps[] = {
        {"the fainter level, new", &fainter, false, 1},
        {"the first level, new here", &mixed, false, 1},
        {"the fainter level again", &fainter, false, 0},
        {"the first level again", &mixed, false, 0},
        {"the pointer moved", &fainter, true, 1},
        {"the first level, forgotten", &mixed, false, 1},
        {"the fainter level, forgotten", &fainter, false, 1},
        {"the first level, known again", &mixed, false, 0},
    };
    present::BackdropUniform now = lined(backdrop);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.moved) {
            f.view.pointer = {f.view.pointer.x + 5.0f, f.view.pointer.y};
            now = lined(f.record(1.0f / 30.0f).uniform());
        }
        const std::uint64_t before = presenter.draws();
        frame(now, step.scene);
        if (testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(presenter.draws() - before - 1, step.passes);
        if (step.passes == 0) {
            EXPECT_FALSE(shown.known_areas().empty()) << "put as the pass drew it";
        }
    }
}

// The default patch left alone while it plays its steady tone: each frame the engine's readings
// waver a little (the level of a block, the time a callback took), yet once the meter has risen
// the frames name no damage and present nothing, until the level really moves.
TEST(WindowPicture, AnIdlePatchPlayingASteadyToneReachesFramesWithNoDamage) {
    test::GlWindow window(kW, kH);
    present::Presenter presenter;
    test::DefaultFrame f(kW, kH, 1.0f);
    gpu::FrameTexture& texture = window.surface().frame();
    WindowPath path;
    using namespace std::chrono_literals;
    const auto timing = [](int i) {
        return engine::EngineReport::CallbackTiming{.busy = std::chrono::nanoseconds(40000 + (i * 7919) % 9000),
                                                    .callback = std::chrono::nanoseconds(52000 + (i * 104729) % 11000),
                                                    .frames = 512,
                                                    .sample_rate = 48000.0f};
    };
    drawing::DspPerformance dsp(timing(0));
    f.dsp = &dsp;
    const auto t0 = widgets::staging::Clock::now();
    int frame_no = 0;
    present::BackdropUniform backdrop{};
    // One frame with `n` readings of a sine of amplitude `level`, as its blocks report it.
    const auto frame = [&](float level, int n) {
        for (int k = 0; k < n; ++k, ++frame_no) {
            const float waver = 1.0f - 0.0003f * static_cast<float>(frame_no % 5);
            const float rms = level * 0.7071f * (1.0f + 0.004f * static_cast<float>(frame_no % 3 - 1));
            f.titlebar.push_levels(t0, {level * waver, level * waver, rms, rms});
            dsp.update(timing(frame_no));
        }
        f.titlebar.advance(1.0f / 60.0f, t0, 0ms);
        backdrop = f.record(1.0f / 60.0f).uniform();
        return path.frame(presenter, texture, f.scene, backdrop);
    };
    ASSERT_TRUE(frame(0.5f, 2)) << "the first frame draws";
    for (int i = 0; i < 120; ++i) (void)frame(0.5f, 2);  // the RMS bar rises to the tone
    const std::uint64_t draws = presenter.draws();
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE("idle frame " + std::to_string(i));
        EXPECT_FALSE(frame(0.5f, 1 + i % 2));
        EXPECT_TRUE(path.renderer.last_damage().empty());
    }
    EXPECT_EQ(presenter.draws(), draws) << "no present pass while idle";
    const auto idle = path.pixels();
    EXPECT_TRUE(idle == whole(presenter, f.scene, backdrop)) << "the kept picture is the frame";

    // Louder by 6 dB: the meter's rows in the title bar are drawn, and only they.
    ASSERT_TRUE(frame(1.0f, 2));
    ASSERT_FALSE(path.renderer.last_damage().empty());
    for (const auto& area : path.renderer.last_damage()) EXPECT_LE(area.rows.end(), 28);
}

}  // namespace
}  // namespace vantel
