#include <gtest/gtest.h>

#include <cmath>

#include "vantel/layout/dispatch.hpp"
#include "vantel/layout/pass.hpp"
#include "vantel_dsp/modules/module.hpp"

using namespace vantel::layout;
using vantel_dsp::modules::Module;
using vantel_dsp::modules::ModuleDiscriminants;

namespace {

bool finite(const cache::Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

void expect_sound(const descriptor::PanelDescriptor& d, const cache::LayoutCache& c, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(std::isfinite(c.outer[0]) && std::isfinite(c.outer[1]));
    EXPECT_TRUE(finite(c.content));
    EXPECT_TRUE(finite(c.body));
    ASSERT_EQ(c.widgets.size(), d.slots.size());
    for (const auto& w : c.widgets) {
        EXPECT_TRUE(finite(w.cell_rect));
        EXPECT_TRUE(std::isfinite(w.centre[0]) && std::isfinite(w.centre[1]));
        EXPECT_TRUE(std::isfinite(w.visual[0]) && std::isfinite(w.visual[1]));
    }
    for (const auto& b : c.belt_slots) EXPECT_TRUE(finite(b.rect));
    ASSERT_EQ(c.ports.size(), d.ports.size());
    for (const auto& p : c.ports) {
        EXPECT_GE(p.ranking.count(), 1u);
        EXPECT_TRUE(std::isfinite(p.calm_position[0]) && std::isfinite(p.calm_position[1]));
    }
}

}  // namespace

// Every kind at its default settings, and at every step of its resize handles, lays out without
// a fault and with finite geometry.
TEST(LayoutKinds, EveryKindLaysOutAtEveryResizeStep) {
    for (auto kind : vantel_dsp::modules::ModuleDiscriminantsIter{}) {
        const std::string name(vantel_dsp::modules::name(kind));
        Module m = Module::create(kind, vantel_core::ids::ModuleId{7});
        for (auto flow : {vantel_panel_decl::orient::PortFlow::Forward, vantel_panel_decl::orient::PortFlow::Reversed}) {
            const auto d = dispatch::dispatch_build(flow, m, {});
            cache::LayoutCache c;
            pass::run_all_passes(d, c);
            expect_sound(d, c, name);
            if (!d.resize) continue;
            const auto& axes = d.resize->axes;
            auto drag = [&](std::optional<std::uint16_t> main, std::optional<std::uint16_t> cross) {
                const auto skeleton = (*d.resize->preview)({main, cross}, {});
                EXPECT_TRUE(std::isfinite(skeleton.frame.w) && skeleton.frame.w > 0.0f) << name;
                for (const auto& k : skeleton.knobs) EXPECT_TRUE(std::isfinite(k.x) && std::isfinite(k.y)) << name;
            };
            if (axes.main)
                for (std::uint32_t v = axes.main->min; v <= axes.main->max; ++v)
                    drag(static_cast<std::uint16_t>(v), std::nullopt);
            if (axes.cross)
                for (std::uint32_t v = axes.cross->min; v <= axes.cross->max; ++v)
                    drag(std::nullopt, static_cast<std::uint16_t>(v));
        }
    }
}
