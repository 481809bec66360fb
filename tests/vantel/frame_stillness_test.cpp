#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "support/default_frame.hpp"
#include "support/fonts.hpp"
#include "vantel/layout/panel_build.hpp"
#include "vantel/messages/messages.hpp"

namespace vantel {
namespace {

using namespace std::chrono_literals;
using Stillness = frame_stages::Stillness;
constexpr std::uint32_t kW = 1280, kH = 720;
constexpr float kDt = 1.0f / 60.0f;

// The default patch twice: the window's, recorded only when its stillness finds a changed
// input, and one recorded every frame. The picture the window shows is its last recording, so
// after every frame the two scenes must be equal.
struct Pair {
    test::DefaultFrame window{kW, kH, 1.0f}, every{kW, kH, 1.0f};
    messages::Messages window_strip, every_strip;
    Stillness still;
    std::uint64_t revision = 0;
    Stillness::Clock::time_point now = Stillness::Clock::now();
    int frame = 0;

    Pair() {
        window.messages = &window_strip;
        every.messages = &every_strip;
    }

    // Applies `change` to both copies, then one frame of each as the window's loop steps its
    // title bar and draws; whether the window's recorded.
    bool step(const std::function<void(test::DefaultFrame&)>& change = {}) {
        now += 16667us;
        for (test::DefaultFrame* f : {&window, &every}) {
            if (change) change(*f);
            f->titlebar.advance(kDt, now, 0ms);
        }
        const bool recorded = window.record_unless_still(kDt, still, revision, now);
        (void)every.record(kDt);
        EXPECT_TRUE(window.scene == every.scene) << "frame " << frame << " shows a stale picture";
        ++frame;
        return recorded;
    }
    // Frames until nothing moves, then how many of the next `n` recorded.
    int recorded_once_settled(int n) {
        for (int i = 0; i < 180; ++i) (void)step();
        int recorded = 0;
        for (int i = 0; i < n; ++i) recorded += step() ? 1 : 0;
        return recorded;
    }
};

TEST(FrameStillness, ASteadyFrameRecordsNothingAndShowsWhatAFullRedrawWould) {
    Pair p;
    EXPECT_TRUE(p.step()) << "the first frame is recorded";
    EXPECT_EQ(p.recorded_once_settled(120), 0);
    // Forgotten (a new context, a window shown again): the next frame records whatever its inputs.
    p.still.forget();
    EXPECT_TRUE(p.step());
    // The caller's own revision is an input.
    ++p.revision;
    EXPECT_TRUE(p.step());
    EXPECT_EQ(p.recorded_once_settled(60), 0);
}

// Each kind of change records the frame it lands in and every frame the picture moves after it,
// the window's picture matching the one recorded every frame throughout, and a still window
// again records nothing.
TEST(FrameStillness, EachKindOfChangeRecordsUntilThePictureHoldsStill) {
    Pair p;
    ASSERT_EQ(p.recorded_once_settled(30), 0);
    const auto& panels = p.window.world.panels;
    ASSERT_FALSE(panels.empty());
    const auto first = panels.begin()->first;
    std::optional<std::pair<vantel_core::ids::ModuleId, vantel_core::param::ParamId>> knob;
    std::optional<std::pair<vantel_core::ids::ModuleId, widgets::WidgetKey>> helped;
    for (const auto& [id, panel] : panels)
        for (const auto& w : panel.widgets) {
            if (const auto* k = w.kind.get_if<widgets::knob::RotaryKnob>(); k && !knob) {
                const auto v = p.window.world.params.get_param({id, k->param});
                if (v && v->is<vantel_core::param::ParamValue::F32>()) knob = {{id, k->param}};
            }
            if (w.hint && !w.hint->view().empty() && !helped) helped = {id, w.key};
        }
    ASSERT_TRUE(knob && helped) << "the default patch has a knob of a float and a widget with a help text";

    struct Case {
        const char* what;
        std::function<void(test::DefaultFrame&)> change;
        int frames;  // enough for what it sets off to come to rest
        bool title_bar_only = false;
    };
    const Case cases[] = {
        {"a knob written",
         [&](test::DefaultFrame& f) {
             const float v = f.world.params.get_param({knob->first, knob->second})->as_float();
             f.world.params.set_param(knob->first, knob->second,
                                      vantel_core::param::ParamValue::F32{v == 0.0f ? 0.5f : v * 0.5f});
         },
         60},
        {"the pointer moved onto a panel, its hint coming up",
         [&](test::DefaultFrame& f) {
             f.settings.general.show_hints = true;
             const auto at = f.world.panels.at(helped->first).pos();
             f.view.pointer = {at->x - f.view.pan.x + 20.0f, at->y - f.view.pan.y + 20.0f};
             f.hover = canvas::hover::Hover{canvas::hover::Hover::PanelItem{
                 canvas::hover::HoveredWidget{canvas::hover::HoveredWidget::Widget{helped->second}}, helped->first}};
         },
         180},
        {"a panel landing",
         [&](test::DefaultFrame& f) {
             auto& panel = f.world.panels.at(first);
             const auto* at = std::get_if<layout::module_panel::PanelPlacement::Settled>(&panel.placement.v);
             ASSERT_NE(at, nullptr);
             layout::module_panel::PanelManipulator(panel).land(at->cell.x + 3, at->cell.y,
                                                                layout::module_panel::landing_spring());
         },
         120},
        {"the output meter struck",
         [&](test::DefaultFrame& f) {
             f.titlebar.push_levels(p.now, {0.9f, 0.8f, 0.5f, 0.4f});
         },
         240, true},
        {"a message on the strip, fading out",
         [&](test::DefaultFrame& f) { f.messages->push("Saved", test::shared_fonts()); }, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t overlays_before = p.window.overlay_records;
        bool failed = false;
        EXPECT_TRUE(p.step([&](test::DefaultFrame& f) {
            c.change(f);
            failed = failed || testing::Test::HasFatalFailure();
        })) << "the frame of the change is recorded";
        if (failed) return;
        const int recorded_at = p.frame;
        int recorded = 0;
        for (int i = 0; i < c.frames; ++i) {
            // The landing glides as the handler's frame advance steps it.
            for (test::DefaultFrame* f : {&p.window, &p.every})
                for (auto& [id, panel] : f->world.panels)
                    (void)layout::module_panel::PanelManipulator(panel).advance_landing(kDt);
            recorded += p.step() ? 1 : 0;
        }
        EXPECT_GT(recorded, 0) << "what the change set off is recorded (" << p.frame - recorded_at << " frames)";
        // A readout moving over a settled canvas records the overlays alone over the kept one.
        if (c.title_bar_only) {
            EXPECT_GT(p.window.overlay_records, overlays_before);
        }
        EXPECT_EQ(p.recorded_once_settled(60), 0);
    }
}

}  // namespace
}  // namespace vantel
