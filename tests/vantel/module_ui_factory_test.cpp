// The panel factory: the kinds' table, the first build of every kind from a live module, and the
// rebuild from the parameter store and the drawn cords that needs no module object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patch_fixture.hpp"
#include "resize_steps.hpp"
#include "vantel/cord/store.hpp"
#include "vantel/cord/wiring.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/widgets/module_ui/factory.hpp"
#include "vantel_dsp/modules/module.hpp"

using namespace vantel_test;
using vantel::widgets::module_ui::BackdropHook;
using vantel::widgets::module_ui::KindEntry;
using vantel::widgets::module_ui::MenuHook;
using vantel::widgets::module_ui::ModulePanel;
using vantel::widgets::module_ui::PanelManipulator;
using vantel_dsp::modules::Module;
using vantel_panel_decl::orient::PortFlow;
namespace ui = vantel::widgets::module_ui;
namespace ph = vantel::widgets::port_handle;

namespace {

// What two builds of one panel must agree on.
struct Shape {
    // Sizes and counts stand in for the panel's contents: two builds agree when these five values
    // match, whatever the ports and widgets hold.
    std::array<float, 2> size;
    vantel_panel_decl::grid::GridSize footprint;
    std::size_t ports;
    std::size_t widgets;
    std::size_t belt;
    bool operator==(const Shape&) const = default;
};
// Fills the fields by position, so the order here must follow the order of the declarations in
// Shape.
Shape shape_of(const ModulePanel& p) {
    return {p.size, p.footprint, p.ports.size(), p.widgets.size(), p.belt_widgets.size()};
}

// An empty canvas: no cords, no registries but what the modules' introduction read.
struct Canvas {
    vantel::cord::CordStore cords = vantel::cord::CordStore::make();
    vantel::cord::wiring::Wiring wiring;
    vantel::engine::ui_param_store::UiParamStore store;
    // Some backdrops cannot be built without this; the breakpoint envelope's hook ends fatally
    // when its module was not read first.
    vantel_dsp::layout_ctx::IntroducedState introduced;

    // Only the introduced state is supplied, the other three registries are null. The pointer
    // leads into this canvas, which must therefore outlive the result.
    vantel_dsp::layout_ctx::UiConcepts concepts() const { return {nullptr, nullptr, nullptr, &introduced}; }
    // Fills the panel in place from the cords, the wiring and the store, without a module. The
    // panel must have a kind, because it is dereferenced here.
    void rebuild(ModulePanel& p) {
        ui::rematerialise_panel(*p.kind, PanelManipulator(p), {}, cords, wiring, concepts(), store);
    }
};

// The multi-slot sources a panel shows on its signal inputs, in port order.
std::vector<std::string> slots(const ModulePanel& p) {
    // Outputs, and inputs whose slot is not a multi-slot, are skipped. An entry reads
    // "module:port", so port 0 of module 3 is "3:0".
    std::vector<std::string> out;
    for (const auto& port : p.ports)
        if (const auto* in = std::get_if<ph::SignalIn>(&port.role))
            if (const auto* s = std::get_if<ph::MultiSlot>(&in->slot))
                out.push_back(std::to_string(s->source.module_id.value) + ":" +
                              std::to_string(s->source.port_idx.value));
    return out;
}

}  // namespace

TEST(PanelFactory, TheKindTableHoldsEveryKindsPortsAndHooks) {
    using B = BackdropHook;
    using Mh = MenuHook;
    // Each row gives the kind, its number of inputs, its number of outputs, and its backdrop and
    // menu hooks. The rows are compared by position, so a new kind has to be entered at the same
    // place as in the table itself.
    const std::vector<KindEntry> expected{
        {K::Arranger, 3, 5, B::None, Mh::Arranger},
        {K::AudioCollector, 8, 1, B::None, Mh::None},
        {K::Ad, 3, 1, B::Ad, Mh::None},
        {K::Adsr, 5, 1, B::Adsr, Mh::None},
        {K::Attn, 1, 1, B::None, Mh::None},
        {K::Bank, 1, 1, B::Bank, Mh::None},
        {K::BiUni, 1, 1, B::None, Mh::None},
        {K::ButterworthLpf, 3, 1, B::None, Mh::None},
        {K::ChannelMerge, 2, 1, B::None, Mh::None},
        {K::ChannelSplit, 1, 2, B::None, Mh::None},
        {K::Clipper, 1, 1, B::Clipper, Mh::None},
        {K::Clock, 0, 4, B::None, Mh::None},
        {K::Declick, 1, 1, B::None, Mh::None},
        {K::Delay, 4, 1, B::None, Mh::None},
        {K::Machine, 5, 1, B::Machine, Mh::SlotSampler},
        {K::Dispatcher, 4, 48, B::None, Mh::Dispatcher},
        {K::Fold, 1, 1, B::None, Mh::None},
        {K::Headroom, 2, 1, B::None, Mh::None},
        {K::Hpf, 2, 1, B::None, Mh::None},
        {K::KeyPoly, 0, 2, B::None, Mh::None},
        {K::Lpf, 2, 1, B::None, Mh::None},
        {K::Mixer, 32, 1, B::None, Mh::None},
        {K::MotionDetector, 1, 1, B::None, Mh::None},
        {K::Noise, 1, 1, B::None, Mh::None},
        {K::Out, 1, 0, B::None, Mh::None},
        {K::Pan, 2, 1, B::None, Mh::None},
        {K::Phasor, 4, 1, B::None, Mh::None},
        {K::VoiceFold, 1, 1, B::None, Mh::None},
        {K::Quantize, 1, 1, B::None, Mh::None},
        {K::SampleHold, 3, 1, B::None, Mh::None},
        {K::KeyzoneSampler, 6, 1, B::Keyzone, Mh::None},
        {K::RetroMseg, 5, 1, B::RetroMseg, Mh::None},
        {K::Roller, 5, 1, B::Roller, Mh::SlotSampler},
        {K::Sampler, 4, 1, B::Sampler, Mh::Sampler},
        {K::Scope, 1, 1, B::Scope, Mh::None},
        {K::Seq, 2, 1, B::None, Mh::None},
        {K::TrackerSequencer, 8, 8, B::None, Mh::Tracker},
        {K::TrigSeq, 2, 1, B::None, Mh::None},
        {K::Sin, 1, 1, B::None, Mh::None},
        {K::Spectrum, 1, 1, B::Spectrum, Mh::None},
        {K::Sqr, 1, 1, B::None, Mh::None},
        {K::TeleTx, 16, 0, B::None, Mh::TeleTx},
        {K::TeleRx, 0, 16, B::None, Mh::TeleRx},
        {K::Stack, 1, 1, B::None, Mh::None},
        {K::StereoUnison, 1, 1, B::None, Mh::None},
        {K::Trigger, 1, 1, B::None, Mh::None},
        {K::Trig, 0, 1, B::None, Mh::None},
        {K::UniBi, 1, 1, B::None, Mh::None},
        {K::Unison, 1, 3, B::None, Mh::None},
        {K::UnisonFold, 1, 1, B::None, Mh::None},
        {K::Value, 0, 1, B::None, Mh::None},
        {K::Vca, 2, 1, B::None, Mh::None},
        {K::VoiceMeter, 1, 0, B::None, Mh::None},
    };
    const auto table = ui::kind_table();
    // Stops here when the lengths differ, since the loop below indexes both tables up to the
    // expected length.
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(table[i], expected[i]) << vantel_dsp::modules::name(expected[i].kind);
}

// Every kind is built from its live module and rebuilt from a record of the store and a cord
// manager of the canvas, at its defaults and at every step of its resize axes; both ways give
// the same panel, and each build raises the ports-dirty flag, also when it was raised already.
TEST(PanelFactory, EveryKindBuildsLiveAndFromTheStoreAtEveryResizeStep) {
    for (auto kind : vantel_dsp::modules::ModuleDiscriminantsIter{}) {
        // Each kind gets a canvas of its own, so no parameters or introduced state carry over from
        // another kind.
        Canvas canvas;
        // Called with the module at each resize step. It builds the panel both ways, compares
        // them, and hands the live one back to the helper.
        const auto built = [&](const Module& m, const std::string& at) {
            ModulePanel live;
            // Has to come before make_panel, because a backdrop may need what the module
            // introduced.
            vantel::world::read_introduced(canvas.introduced, m);
            // Starting from a raised flag as well shows that a build sets it and does not toggle
            // it.
            for (bool before : {false, true}) {
                bool dirty = before;
                live = ui::make_panel(m, {}, canvas.concepts(), dirty, PortFlow::Forward);
                EXPECT_TRUE(dirty) << at;
            }
            EXPECT_EQ(live.kind, kind) << at;
            EXPECT_EQ(live.incarnation, m.incarnation().value) << at;
            EXPECT_TRUE(
                std::holds_alternative<vantel::layout::module_panel::PanelPlacement::Unplaced>(live.placement.v))
                << at;
            // Copies the module's current values into the store. The rebuild gets no module, so
            // without this it would not see the values of the present step.
            ui::seed_store(m, canvas.store);
            // Starts from a fresh panel that knows little more than its kind and id, so what is
            // compared below comes from the rebuild and not from the live panel.
            ModulePanel rebuilt = ModulePanel::for_module(kind, m.id(), 0);
            canvas.rebuild(rebuilt);
            EXPECT_EQ(shape_of(rebuilt), shape_of(live)) << at;
            return live;
        };
        at_every_resize_step(kind, built);
    }
}

// Seeding stores how a toggle persists along with the module's declarations. Trig's toggle 0 is a
// command, and Attn declares neither toggles nor parameters, so its lists stay empty.
TEST(PanelFactory, SeedingRecordsTheKindsCommands) {
    vantel::engine::ui_param_store::UiParamStore store;
    ui::seed_store(Module::create(K::Trig, M(1)), store);
    ui::seed_store(Module::create(K::Attn, M(2)), store);
    EXPECT_EQ(store.persist_toggle(M(1), vantel_core::param::ToggleId{0}),
              vantel::engine::ui_param_store::Persist::Command);
    EXPECT_TRUE(store.declared(M(2)).toggles.empty());
    EXPECT_TRUE(store.declared(M(2)).params.empty());
}

// A world of a VCA whose CV input takes cords from Phasors 3 and 5, and a Machine.
struct RebuildWorld : ::testing::Test {
    // A module entry is id, kind and grid position; a cord entry is source module, source port,
    // target module and target port. {5, 0, 8, 1} thus runs from output 0 of Phasor 5 to input 1
    // of the VCA.
    vantel::world::World w = vantel::world::from_project(
        project_of({{3, K::Phasor, 0, 0}, {5, K::Phasor, 0, 6}, {8, K::Vca, 10, 0}, {9, K::Machine, 20, 0}},
                   {{5, 0, 8, 1}, {3, 0, 8, 1}}),
        {});

    // Rebuilds from the world's cords, wiring and parameters and does not hand over the registry,
    // so what the modules hold cannot reach the panel this way.
    void rebuild(std::uint64_t id) {
        ModulePanel& p = w.panels.at(M(id));
        ui::rematerialise_panel(*p.kind, PanelManipulator(p), {}, w.cords, w.wiring, w.ui_concepts(), w.params);
    }
};

// The panel follows the parameter store while the module keeps its own layout values; this test
// holds the two apart.
TEST_F(RebuildWorld, ALayoutWriteShowsOnTheRebuiltPanelAndLeavesTheModuleAlone) {
    const ModulePanel& p = w.panels.at(M(9));
    // The test needs a kind that can be resized along its main axis, which is why it uses the
    // Machine.
    ASSERT_TRUE(p.resize && p.resize->axes.main);
    const auto& axis = *p.resize->axes.main;
    // Taken as a copy before the rebuild, because p refers to the very panel that is changed in
    // place.
    const auto before = shape_of(p);
    const auto held = w.registry.staged_mut(M(9))->layout_values();
    // Writes the largest value the axis allows. The footprint check below relies on the Machine
    // not starting at that size.
    w.params.set_layout_param(M(9), axis.param, vantel_core::param::ParamValue::U16{axis.max});
    rebuild(9);
    EXPECT_NE(shape_of(w.panels.at(M(9))).footprint, before.footprint);
    EXPECT_EQ(w.registry.staged_mut(M(9))->layout_values(), held);
    // Its place stays: only the layout changed.
    EXPECT_EQ(w.panels.at(M(9)).placement.claimed_cell(), (vantel_panel_decl::grid::GridPos{20, 0}));
}

TEST_F(RebuildWorld, ARemovedCordLeavesItsInputOnTheRebuildButStaysWithTheModule) {
    // The project lists the cord from 5 first, yet the input shows 3 before 5: the order shown is
    // not the order of the list.
    EXPECT_EQ(slots(w.panels.at(M(8))), (std::vector<std::string>{"3:0", "5:0"}));
    // Changes the canvas side only, the cord store and its wiring. The module is not told, so it
    // still has two input cords at the end, while the rebuilt panel shows one.
    vantel::cord::CordsManipulator(w.cords, w.wiring).remove_signal(cord_id(5, 0, 8, 1));
    rebuild(8);
    EXPECT_EQ(slots(w.panels.at(M(8))), (std::vector<std::string>{"3:0"}));
    EXPECT_EQ(w.registry.staged_mut(M(8))->get_input_cords().size(), 2u);
}

TEST_F(RebuildWorld, APanelWithoutAKindIsLeftAlone) {
    ModulePanel bare;
    bare.module = M(8);
    // Called directly and not through rebuild(), which would dereference the missing kind. Module
    // 8 exists and has cords, so the empty result comes from the kind alone.
    PanelManipulator(bare).materialize_from_mirror({}, w.cords, w.wiring, {}, w.params);
    EXPECT_FALSE(bare.layout);
    EXPECT_TRUE(bare.ports.empty());
    EXPECT_TRUE(bare.widgets.empty());
}
