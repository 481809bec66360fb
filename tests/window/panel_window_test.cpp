// The default patch's panels in the program's own window under the virtual display: the panel
// depth from the settings, the hover on the Sin's input, and the layout overlay switched on by
// its action with the pointer over the Sin, and the Attn's knob turned by a drag and saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/golden.hpp"
#include "vantel/widgets/fader.hpp"
#include "window_run.hpp"

using vantel_test::fresh_folder;

using namespace vantel;
using namespace vantel::window_test;

TEST(WindowPanels, PlatesDepthDrawsOnlyTheBodies) {
    auto folder = fresh_folder("panels-plates");
    app_folder(folder, [](config::Config& c) { c.debug.panel_depth = config::module_panel::PanelDepth::Plates; });
    const auto shot = capture({}, folder);
    ASSERT_TRUE(shot);
    test::expect_golden(*shot, "window_panels_plates");
}

TEST(WindowPanels, TheSinsInputShowsHovered) {
    const DefaultView view;
    auto folder = fresh_folder("panels-hover-input");
    app_folder(folder);
    const auto shot = capture({"--hover", view.sin_input()}, folder);
    ASSERT_TRUE(shot);
    test::expect_golden(*shot, "window_panels_hover_sin_input");
    // The few pixels the hover changes, which the golden's share would let pass: the connected
    // input's dot and label turn yellow.
    const graphics::Color want = view.frame.theme.current.yellow;
    const auto port = view.sin_input_pixel();
    std::size_t yellow = 0;
    for (int y = port[1] - 8; y <= port[1] + 8; ++y)
        for (int x = port[0] - 4; x <= port[0] + 24; ++x) {
            const graphics::Pixel p = shot->pixel(x, y - kTop);
            yellow += std::abs(p.r - want.r * 255.0f) < 40.0f && std::abs(p.g - want.g * 255.0f) < 40.0f &&
                      std::abs(p.b - want.b * 255.0f) < 40.0f;
        }
    EXPECT_GE(yellow, 8u);
}

TEST(WindowPanels, TheLayoutActionShowsTheOverlaysWithTheSinsDots) {
    const DefaultView view;
    auto folder = fresh_folder("panels-layout-debug");
    app_folder(folder);
    const auto shot = capture({"--perform", "ToggleLayoutDebug", "--hover", view.sin_middle()}, folder);
    ASSERT_TRUE(shot);
    test::expect_golden(*shot, "window_panels_layout_debug");
}

// The default patch's graph spread over the workers, one row of task chips each, top left.
TEST(WindowPanels, TheJobsActionShowsEachWorkersTasks) {
    auto folder = fresh_folder("panels-jobs-overlay");
    app_folder(folder);
    const auto shot = capture({"--perform", "ToggleJobsOverlay"}, folder);
    ASSERT_TRUE(shot);
    test::expect_golden(*shot, "window_panels_jobs_overlay");
}

namespace {

using K = vantel_dsp::modules::ModuleDiscriminants;

// The part of a capture (below the title bar) that shows a panel, its corner at window pixel
// `at`.
graphics::Image crop(const graphics::Image& shot, std::array<int, 2> at, int w, int h) {
    graphics::Image out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.set_pixel(x, y, shot.pixel(at[0] + x, at[1] - kTop + y));
    return out;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// A panel of each kind of control, opened from its file: the fixture's panels between them carry
// every kind the controls layer draws, and the window shows them as the golden does.
TEST(WindowPanels, EveryKindOfControlOpensFromItsFile) {
    using D = widgets::WidgetKindDiscriminant;
    const DefaultView view(project_from(fixture("every-control.vntl")));
    std::vector<D> kinds;
    for (const auto& [id, panel] : view.frame.world.panels) {
        for (const auto& w : panel.widgets) kinds.push_back(w.kind.discriminant().kind);
        for (const auto& w : panel.belt_widgets) kinds.push_back(w.kind.discriminant().kind);
    }
    for (const D want : {D::Button, D::Knob, D::Fader, D::NumberSpinner, D::CycleSelector, D::Led, D::Title, D::Readout,
                         D::Range, D::Slider})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), want), kinds.end()) << widgets::kind_name(want);

    auto folder = fresh_folder("panels-every-control");
    app_folder(folder);
    const auto shot = capture({fixture("every-control.vntl").string()}, folder);
    ASSERT_TRUE(shot);
    test::expect_golden(*shot, "window_panels_every_control");
}

// The pointer on the Attn's knob: the knob shows its value (0.50) where its label was. Only the
// panel is compared, so that the few changed pixels weigh.
TEST(WindowPanels, AHoveredKnobShowsItsValue) {
    const DefaultView view(project_from(fixture("every-control.vntl")));
    const auto& attn = view.panel_of(K::Attn);
    const graphics::Point at = *attn.pos();
    const auto ring = view.knob_ring(attn, attn.widgets.front());
    ASSERT_TRUE(ring);
    auto folder = fresh_folder("panels-hover-knob");
    app_folder(folder);
    const auto shot = capture({fixture("every-control.vntl").string(), "--hover", as_text(*ring)}, folder);
    ASSERT_TRUE(shot);
    const auto corner = view.pixel(at);
    test::expect_golden(crop(*shot, corner, static_cast<int>(attn.size[0]), static_cast<int>(attn.size[1])),
                        "window_panels_hover_knob");
}

// The default patch's Attn knob turned by a drag up in the window, then saved: the saved project
// holds the turned amount, and the window shows the knob at it.
TEST(WindowPanels, AKnobTurnedByADragIsSavedAndDrawn) {
    const DefaultView view;
    const auto& attn = view.panel_of(K::Attn);
    const auto& knob = attn.widgets.front();
    const auto* k = knob.kind.get_if<widgets::knob::RotaryKnob>();
    ASSERT_NE(k, nullptr);
    const auto ring = *view.knob_ring(attn, knob);
    const auto move = [](int x, int y) {
        return "Event(Move(" + std::to_string(x) + ".0," + std::to_string(y) + ".0))";
    };
    auto folder = fresh_folder("panels-knob-turn");
    app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "p.vntl"));
    // 40 pixels up at the default sensitivity (half the range per 100 pixels) turn 0.5 to 0.7. The
    // drag is one move: while a knob is held the system pointer is kept where the press was, so
    // each move travels from there.
    std::vector<std::string> args{"p.vntl"};
    for (const std::string& step :
         {move(ring[0], ring[1]), std::string("Event(Mouse(Left,Pressed))"), std::string("Wait(30)"),
          move(ring[0], ring[1] - 40), std::string("Wait(30)"), std::string("Event(Mouse(Left,Released))"),
          std::string("Wait(30)"), std::string("Event(Action(SaveProject))"), std::string("Wait(30)")})
        args.insert(args.end(), {"--input", step});
    vantel_test::Run run;
    const auto shot = capture(args, folder, &run);
    ASSERT_TRUE(shot) << run.out;

    const auto saved = project_from(folder / "p.vntl");
    const auto found = std::find_if(saved.modules.begin(), saved.modules.end(), [](const project::ProjectModule& m) {
        return m.module_state.discriminant == K::Attn;
    });
    ASSERT_NE(found, saved.modules.end()) << run.out;
    auto module = vantel_dsp::modules::Module::create(K::Attn, found->module_state.id());
    ASSERT_TRUE(module.load(found->module_state.state).ok()) << found->module_state.state;
    const auto amp = module.param_setting(k->param);
    ASSERT_TRUE(amp && amp->is<vantel_core::param::ParamValue::F32>()) << found->module_state.state;
    EXPECT_NEAR(amp->as_float(), 0.7f, 1e-4f) << found->module_state.state << "\n" << run.out;

    test::expect_golden(*shot, "window_panels_attn_knob_turned");
}

// A full-scale sine through a VCA at full gain, played on SDL's dummy device: once the engine's
// level reports are heard, the fader's meter lane is filled by its level bar from above the
// lane's top quarter down to its bottom.
TEST(WindowPanels, AFullScaleSineLiftsTheVcasMeterIntoTheTopQuarterOfItsLane) {
    const DefaultView view(project_from(fixture("vca-full-scale-sine.vntl")));
    const auto& vca = view.panel_of(K::Vca);
    const graphics::Point at = *vca.pos();
    const auto& widget = vca.widgets.front();
    const auto* fader = widget.kind.get_if<widgets::fader::Fader>();
    ASSERT_NE(fader, nullptr);
    const float top = at.y + widget.centre.y - fader->height / 2.0f;
    const float x = at.x + widget.centre.x;

    auto folder = fresh_folder("panels-vca-meter");
    app_folder(folder);
    const char* display = std::getenv("DISPLAY");
    const std::vector<std::string> env{std::string("DISPLAY=") + (display ? display : ""), "SDL_AUDIODRIVER=dummy"};
    vantel_test::Run run;
    const auto shot = capture({fixture("vca-full-scale-sine.vntl").string()}, folder, &run, env);
    ASSERT_TRUE(shot);
    // The bar: the foreground at 80 % over the peak's 28 % over the lane.
    const theme::Colors& c = view.frame.theme.current;
    const auto over = [](graphics::Color top_colour, float alpha, std::array<float, 3> under) {
        return std::array<float, 3>{top_colour.r * alpha + under[0] * (1.0f - alpha),
                                    top_colour.g * alpha + under[1] * (1.0f - alpha),
                                    top_colour.b * alpha + under[2] * (1.0f - alpha)};
    };
    const std::array<float, 3> lane{c.surface_mid.r, c.surface_mid.g, c.surface_mid.b};
    const std::array<float, 3> bar = over(c.foreground, 0.8f, over(c.foreground, 0.28f, lane));
    for (const float share : {0.25f, 0.5f, 0.97f}) {
        const auto px = view.pixel({x, top + share * fader->height + 1.0f});
        const graphics::Pixel p = shot->pixel(px[0], px[1] - kTop);
        const float got[3] = {p.r / 255.0f, p.g / 255.0f, p.b / 255.0f};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], bar[static_cast<std::size_t>(i)], 6.0f / 255.0f)
                << "at " << share << " of the lane, channel " << i << "; lane " << lane[static_cast<std::size_t>(i)]
                << "\n"
                << run.out;
    }
}

// Forty cords into one VCA's control input: the project opens and its panel's ports are placed,
// with one warning in the log for the ports its edges cannot seat.
TEST(WindowPanels, FortyCordsIntoOneVcaInputOpenWithOneWarning) {
    auto folder = fresh_folder("panels-forty-cords");
    app_folder(folder);
    vantel_test::Run run;
    const auto shot = capture({fixture("forty-cords-into-a-vca.vntl").string()}, folder, &run);
    ASSERT_TRUE(shot);
    const std::string log = run.out + run.err;
    EXPECT_EQ(count(run.out, "has room for port CV"), 1u) << log;
    EXPECT_EQ(count(run.out, " WARN "), 1u) << log;
    EXPECT_EQ(count(run.out, " ERROR "), 0u) << log;
}

// With hints on, the pointer resting on the Phasor's knob, on its output and on a row of the
// document menu shows that one's help text on a card beside the pointer after the hint's delay.
// The project's view point puts the Phasor in the middle of the window. Only the card and its
// shadow are compared.
TEST(WindowPanels, HintsShowForAKnobAPortAndAMenuRow) {
    project::Project project = world::default_patch();
    project.view = project::ViewPoint{.x = 200.0f, .y = 420.0f};
    const DefaultView view(project);
    const auto& phasor = view.panel_of(K::Phasor);
    const graphics::Point at = *phasor.pos();
    const auto& knob = phasor.widgets.back();
    const auto ring = view.knob_ring(phasor, knob);
    ASSERT_TRUE(ring);
    ASSERT_TRUE(knob.hint);
    std::array<int, 2> out{};
    for (const auto& port : phasor.ports)
        if (port.name == "O") out = view.pixel({at.x + port.rest.x, at.y + port.rest.y});
    ASSERT_NE(out, (std::array<int, 2>{})) << "the Phasor has its output";
    // The document menu's "Save" row, below its mark at the bar's left end.
    const std::array<int, 2> save{60, 98};

    struct Case {
        const char* golden;
        std::array<int, 2> pointer;  // where it rests
        std::vector<std::string> steps;
        int w, h;  // the card's size, its shadow's reach around it
    } cases[] = {
        {"window_hint_knob", *ring, {}, 110, 40},
        {"window_hint_port", out, {}, 320, 40},
        {"window_hint_menu_row",
         save,
         {"Event(Move(20.0,14.0))", "Event(Mouse(Left,Pressed))", "Event(Mouse(Left,Released))", "Wait(30)",
          "Event(Move(" + std::to_string(save[0]) + ".0," + std::to_string(save[1]) + ".0))"},
         320,
         56},
    };
    for (const Case& c : cases) {
        auto folder = fresh_folder(c.golden);
        app_folder(folder, [](config::Config& settings) { settings.general.show_hints = true; });
        ASSERT_TRUE(saved::save_to_file(project, folder / "p.vntl"));
        // The pointer rests where `--hover` puts it, or where the input steps (which cannot come
        // with it) leave it.
        std::vector<std::string> args{"p.vntl"};
        if (c.steps.empty()) args.insert(args.end(), {"--hover", as_text(c.pointer)});
        for (const auto& step : c.steps) args.insert(args.end(), {"--input", step});
        const auto shot = capture(args, folder);
        ASSERT_TRUE(shot) << c.golden;
        // The card stands 16 right of and 4 below the pointer; its shadow reaches a little further.
        test::expect_golden(crop(*shot, {c.pointer[0] + 12, c.pointer[1]}, c.w, c.h), c.golden);
    }
}
