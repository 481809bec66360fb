/*
 * Builds a panel for the module kinds in turn, runs the layout passes over it and checks that the
 * outcome is finite, consistent and realisable. Data goes one way: a Module and a port flow give a
 * descriptor through dispatch_build, run_all_passes fills a fresh LayoutCache from it, and
 * expect_sound compares the two. Resizable panels repeat that path per handle step and are also
 * held against the drag preview. A second test feeds the cached sizes to the widget builders, so
 * it depends on the passes having run first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/dispatch.hpp"
#include "vantel/layout/pass.hpp"
#include "vantel/widgets/widget.hpp"
#include "vantel_dsp/modules/module.hpp"

using namespace vantel::layout;
using vantel_dsp::modules::Module;
using vantel_dsp::modules::ModuleDiscriminants;

namespace {

bool finite(const vantel::graphics::Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

// The cache runs parallel to the descriptor: entry i of widgets and ports belongs to slot i and
// port i, so the counts are asserted before the loops. A failed ASSERT leaves only this helper,
// and the caller goes on with its next case; the trace names the kind and step that failed.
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
// a fault and with finite geometry, with its belt text measured and without.
TEST(LayoutKinds, EveryKindLaysOutAtEveryResizeStep) {
    vantel::fonts::Fonts fonts;
    for (auto kind : vantel_dsp::modules::ModuleDiscriminantsIter{}) {
        const std::string name(vantel_dsp::modules::name(kind));
        Module m = Module::create(kind, vantel_core::ids::ModuleId{7});
        for (auto flow :
             {vantel_panel_decl::orient::PortFlow::Forward, vantel_panel_decl::orient::PortFlow::Reversed}) {
            const auto d = dispatch::dispatch_build(flow, m, {});
            // The cast gives both list entries one pointer type; a bare nullptr beside &fonts
            // would leave the loop's list type undeducible.
            for (vantel::fonts::Fonts* measured : {static_cast<vantel::fonts::Fonts*>(nullptr), &fonts}) {
                cache::LayoutCache c;
                pass::run_all_passes(d, c, measured);
                expect_sound(d, c, name + (measured ? " with fonts" : ""));
            }
            if (!d.resize) continue;
            const auto& axes = d.resize->axes;
            // The preview while the handle is dragged, then the panel rebuilt at the step it is
            // let go on.
            auto step = [&](const vantel::layout::module_panel::ResizeSteps& steps, std::uint16_t v, bool main) {
                const std::string at = name + " at " + std::to_string(v) + (main ? " along" : " across");
                // The preview takes one optional step per axis, and the axis not being dragged
                // stays empty.
                const auto skeleton =
                    main ? (*d.resize->preview)({v, std::nullopt}, {}) : (*d.resize->preview)({std::nullopt, v}, {});
                EXPECT_TRUE(std::isfinite(skeleton.frame.w) && skeleton.frame.w > 0.0f) << at;
                for (const auto& k : skeleton.knobs) EXPECT_TRUE(std::isfinite(k.x) && std::isfinite(k.y)) << at;
                Module resized = Module::create(kind, vantel_core::ids::ModuleId{7});
                resized.set_layout_param(steps.param, vantel_core::param::ParamValue::U16{v});
                const auto rd = dispatch::dispatch_build(flow, resized, {});
                cache::LayoutCache c;
                pass::run_all_passes(rd, c, &fonts);
                expect_sound(rd, c, at);
                // The step's listed extent, the preview and the rebuilt panel agree.
                const float extent = c.outer[main ? 0 : 1];
                // The extents list starts at the axis minimum, so with min 3 the step 5 reads
                // entry 2; at() throws on a list shorter than the range instead of reading past
                // it. Equality is exact, so all three sources must come to the same float.
                EXPECT_EQ(extent, steps.extents.at(v - steps.min)) << at;
                EXPECT_EQ(extent, main ? skeleton.frame.w : skeleton.frame.h) << at;
            };
            if (axes.main)
                for (std::uint32_t v = axes.main->min; v <= axes.main->max; ++v)
                    step(*axes.main, static_cast<std::uint16_t>(v), true);
            if (axes.cross)
                for (std::uint32_t v = axes.cross->min; v <= axes.cross->max; ++v)
                    step(*axes.cross, static_cast<std::uint16_t>(v), false);
        }
    }
}

// Every widget of every kind's panel realises from its spec at the size the passes gave it: the
// declarations hold nothing the builders refuse.
TEST(LayoutKinds, EveryKindsWidgetsRealise) {
    vantel::fonts::Fonts fonts;
    for (auto kind : vantel_dsp::modules::ModuleDiscriminantsIter{}) {
        const std::string name(vantel_dsp::modules::name(kind));
        Module m = Module::create(kind, vantel_core::ids::ModuleId{7});
        const auto d = dispatch::dispatch_build(vantel_panel_decl::orient::PortFlow::Forward, m, {});
        cache::LayoutCache c;
        pass::run_all_passes(d, c, &fonts);
        ASSERT_EQ(c.widgets.size(), d.slots.size()) << name;
        for (std::size_t i = 0; i < d.slots.size(); ++i) {
            const auto& l = c.widgets[i];
            const auto kind_of = d.slots[i].widget.spec.realize(l.size_variant, l.cell_rect.w, l.cell_rect.h, &fonts);
            // The discriminant's number must equal the variant index, so the kind enum and the
            // variant's alternatives have to keep the same order.
            EXPECT_EQ(static_cast<std::size_t>(kind_of.discriminant().kind), kind_of.v.index()) << name;
        }
        // Belt widgets are realised at variant 0 just to run the builders' own checks; the result
        // is dropped.
        for (std::size_t i = 0; i < d.belt.size(); ++i) {
            const auto& r = c.belt_slots[i].rect;
            (void)d.belt[i].widget.realize(0, r.w, r.h, &fonts);
        }
    }
}
