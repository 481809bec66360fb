// The default patch's frame drawn through the frame's stages and laid over the backdrop on the
// processor, against the PNGs under tests/golden/ (VANTEL_UPDATE_GOLDEN=1 writes them anew).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/default_frame.hpp"
#include "support/golden.hpp"
#include "vantel/files/project.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

using namespace vantel;

TEST(FrameGolden, TheDefaultPatchInEachLook) {
    struct Case {
        const char* name;
        float scale;
        bool light;
        bool debug;
    };
    const Case cases[] = {
        {"frame_default_aura_x1", 1.0f, false, false}, {"frame_default_aura_x2", 2.0f, false, false},
        {"frame_default_light_x1", 1.0f, true, false}, {"frame_default_light_x2", 2.0f, true, false},
        {"frame_default_debug_x1", 1.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = static_cast<std::uint32_t>(800 * c.scale), h = static_cast<std::uint32_t>(500 * c.scale);
        test::DefaultFrame frame(w, h, c.scale);
        if (c.light) frame.use_light_theme();
        frame.settings.debug.stats = c.debug;
        frame.settings.debug.layout = c.debug;
        if (c.debug) {
            // The pointer on the middle of the first panel wholly in the window, which shows its
            // layout dots.
            const drawing::CanvasView view{
                .pan = {frame.view.pan.x, frame.view.pan.y},
                .extent = {static_cast<float>(w) / c.scale, static_cast<float>(h) / c.scale}};
            std::optional<graphics::Rect> shown;
            for (const auto& [id, panel] : frame.world.panels) {
                const auto r = drawing::panel_rect(panel);
                const graphics::Rect v = view.visible();
                if (r && r->x >= v.x && r->y >= v.y && r->right() <= v.right() && r->bottom() <= v.bottom()) {
                    shown = r;
                    break;
                }
            }
            ASSERT_TRUE(shown);
            frame.view.pointer = {shown->x + shown->w / 2 - frame.view.pan.x,
                                  shown->y + shown->h / 2 - frame.view.pan.y};
        }
        const canvas::render::Backdrop backdrop = frame.settled();
        graphics::Image drawn(static_cast<int>(w), static_cast<int>(h));
        graphics::rasterize(frame.scene, drawn);
        test::expect_golden(test::composite(drawn, backdrop.uniform()), c.name);
    }
}

// Each panel depth over the default patch: plates alone, then displays and ports, then the
// controls; the last depth is the default look above.
TEST(FrameGolden, TheDefaultPatchAtEachPanelDepth) {
    using config::module_panel::PanelDepth;
    struct Case {
        const char* name;
        PanelDepth depth;
    };
    const Case cases[] = {
        {"frame_default_plates", PanelDepth::Plates},
        {"frame_default_displays", PanelDepth::Displays},
        {"frame_default_controls", PanelDepth::Controls},
    };
    for (const Case& c : cases)
        for (const float scale : {1.0f, 2.0f}) {
            const std::string name = std::string(c.name) + (scale == 1.0f ? "_x1" : "_x2");
            SCOPED_TRACE(name);
            const auto w = static_cast<std::uint32_t>(800 * scale), h = static_cast<std::uint32_t>(500 * scale);
            test::DefaultFrame frame(w, h, scale);
            frame.settings.debug.panel_depth = c.depth;
            const canvas::render::Backdrop backdrop = frame.settled();
            graphics::Image drawn(static_cast<int>(w), static_cast<int>(h));
            graphics::rasterize(frame.scene, drawn);
            test::expect_golden(test::composite(drawn, backdrop.uniform()), name);
        }
}

// One module of every kind on a grid, so that every control kind shows on a panel: buttons,
// knobs, faders, spinners, selectors, LEDs, meters, titles and readouts, at their defaults.
TEST(FrameGolden, EveryKindsPanelWithItsControls) {
    project::Project every;
    std::uint64_t id = 1;
    for (const auto kind : vantel_dsp::modules::ModuleDiscriminantsIter{}) {
        vantel_dsp::modules::Module m = vantel_dsp::modules::Module::create(kind, vantel_core::ids::ModuleId{id});
        project::ProjectModule pm;
        pm.module_state.discriminant = kind;
        pm.module_state.state = m.dump();
        pm.module_state.cordman.module_id = vantel_core::ids::ModuleId{id};
        const auto i = static_cast<std::int32_t>(id - 1);
        pm.panel_position = {(i % 8) * 13, (i / 8) * 10};
        every.modules.push_back(std::move(pm));
        ++id;
    }
    test::DefaultFrame frame(1664, 1120, 1.0f, std::move(every));
    frame.view.zoom = 0.5f;
    frame.view.pan = {-16.0f, -96.0f};
    const canvas::render::Backdrop backdrop = frame.settled();
    graphics::Image drawn(1664, 1120);
    graphics::rasterize(frame.scene, drawn);
    test::expect_golden(test::composite(drawn, backdrop.uniform()), "frame_every_kind");
}

}  // namespace
