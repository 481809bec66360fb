// The default patch's frame drawn through the frame's stages and laid over the backdrop on the
// processor, against the PNGs under tests/golden/ (VANTEL_UPDATE_GOLDEN=1 writes them anew).
#include <gtest/gtest.h>

#include <string>

#include "support/default_frame.hpp"
#include "support/golden.hpp"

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
            // The pointer on the first panel, which shows its layout dots.
            ASSERT_FALSE(frame.world.panels.empty());
            const auto r = drawing::panel_rect(frame.world.panels.begin()->second);
            ASSERT_TRUE(r);
            frame.view.pointer = {r->x + r->w / 2 - frame.view.pan.x, r->y + r->h / 2 - frame.view.pan.y};
        }
        const canvas::render::Backdrop backdrop = frame.settled();
        graphics::Image drawn(static_cast<int>(w), static_cast<int>(h));
        graphics::rasterize(frame.scene, drawn);
        test::expect_golden(test::composite(drawn, backdrop.uniform()), c.name);
    }
}

}  // namespace
