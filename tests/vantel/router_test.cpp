/*
 * Drives ParamRouter with plain channels in place of running workers and checks where each write
 * ends up. A write may reach the parameter store, the panels, the owning worker's channel, the
 * reshape list when it changes a module's shape, or the held list when hold-back is on. Rig owns
 * all of these and the router works on them by reference, so a test builds the Rig, acts through
 * the router and then reads the Rig's members. The last test replaces the recording panel sink
 * with the one that writes into real panels.
 */
#include <gtest/gtest.h>

#include <set>

#include "support/expect_fatal.hpp"
#include "vantel/engine/params/router.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/panel_writes.hpp"

namespace {

using namespace vantel::engine::router;
using vantel::engine::ModuleWrite;
using vantel::engine::ui_param_store::declared_for;
using K = vantel_dsp::modules::ModuleDiscriminants;
using F32 = ParamValue::F32;
using U8 = ParamValue::U8;
using U16 = ParamValue::U16;
using vantel_dsp::shape_rule::ShapeRule;

constexpr ModuleId kOnWorker1{1};  // a Vca, no shape rule
constexpr ModuleId kArranger{2};   // on worker 0
constexpr ModuleId kUnowned{3};    // placed on no worker
constexpr ModuleId kShaped{4};     // on worker 0, its shape rule reads parameter 0
constexpr ModuleId kPoly{5};       // KeyPoly on worker 0, its rule reads every parameter

using vantel_dsp::shape_rule::AxisRule;

// Reads `first` as the spatial count and `second` as the voice count.
ShapeRule rule_reading(ParamId first, ParamId second) {
    return ShapeRule{AxisRule{AxisRule::Param{1, first}}, AxisRule{AxisRule::Param{1, second}}, AxisRule{}};
}

struct Rig {
    // The number is an index into `senders`. An empty destination means a known module that no
    // worker runs, whose writes are stored but not sent; a module with no entry at all is a fatal
    // error.
    std::unordered_map<ModuleId, ParamDestination> destinations{
        {kOnWorker1, {1}}, {kArranger, {0}}, {kUnowned, {}}, {kShaped, {0}}, {kPoly, {0}}};
    std::vector<ControlSender> senders;
    std::vector<vantel_core::chan::Receiver<WorkerMessage>> receivers;
    vantel::engine::router::ShapeRules rules;
    std::vector<std::pair<ModuleId, ModuleWrite>> reshape;
    vantel::engine::ui_param_store::UiParamStore store;
    // Empty until a write marks a change. A fresh Rig per case keeps one case's mark out of the
    // next.
    std::optional<Instant> changed;
    // What the panels were told.
    struct Panels final : vantel::engine::router::PanelSink {
        std::set<ModuleId> present;
        std::vector<std::pair<ModuleId, ParamId>> params;
        std::vector<std::pair<ToggleId, bool>> toggles;
        // The router refuses to write to a module without a panel, so `present` decides which
        // modules it accepts.
        bool has_panel(ModuleId m) const override { return present.contains(m); }
        // Only the address is recorded; values are checked through the store.
        void notify_param(ModuleId m, ParamId p, const ParamValue&) override { params.emplace_back(m, p); }
        void notify_toggle(ModuleId, ToggleId t, bool flash) override { toggles.emplace_back(t, flash); }
    } panels;
    // Each held message is paired with the generation the router was given when it was made.
    std::vector<std::pair<std::uint64_t, WorkerMessage>> held;

    Rig() {
        for (int i = 0; i < 2; ++i) {
            auto [tx, rx] = vantel_core::chan::channel<WorkerMessage>();
            senders.push_back(std::move(tx));
            receivers.push_back(std::move(rx));
        }
        store.declare(kOnWorker1, declared_for(K::Vca));
        store.declare(kArranger, declared_for(K::Arranger));
        store.declare(kUnowned, declared_for(K::Vca));
        store.declare(kShaped, declared_for(K::Stack));
        store.declare(kPoly, declared_for(K::KeyPoly));
        // One parameter feeds both axes here, so writing parameter 0 changes the shape and writing
        // parameter 1 does not.
        rules.emplace(kShaped, rule_reading(ParamId{0}, ParamId{0}));
        // Parameter 130 is a note event that the rule also reads, the one case where a shape rule
        // and a command meet.
        rules.emplace(kPoly, rule_reading(ParamId{0}, ParamId{130}));
        panels.present = {kOnWorker1, kArranger, kUnowned, kShaped, kPoly};
    }
    // The router must not outlive the rig, because it keeps using the rig's members. Entries added
    // to `destinations` after this call are seen by it too.
    ParamRouter router(bool holding = false, std::uint64_t generation = 0) {
        std::optional<HoldBack> hb;
        if (holding) hb.emplace(HoldBack{held, generation});
        return ParamRouter(destinations, senders, rules, reshape, store, changed, panels, hb);
    }
    // Takes out everything queued without blocking, so a second call on the same worker gives only
    // what was sent in between.
    std::vector<WorkerMessage> drain(std::size_t w) {
        std::vector<WorkerMessage> out;
        while (auto m = receivers[w].try_recv()) out.push_back(std::move(*m));
        return out;
    }
};

// Throws if the message is of another kind, which fails the test instead of reading a wrong
// member.
std::uint64_t param_of(const WorkerMessage& m) { return std::get<WorkerMessage::Param>(m.v).param.value; }

// Three effects are told apart: every case is sent, only settings are stored, and only an edit of
// a setting marks a change. Performing on a setting therefore updates the store without the mark,
// and commands and note events leave no trace but the message.
TEST(ParamRouter, EditsStoreMarkAndSendToTheOwner) {
    struct Case {
        const char* what;
        bool edit;
        ModuleId module;
        std::uint64_t param;
        bool stored, marked;
        std::size_t worker;
    } cases[] = {
        {"performance on a setting", false, kOnWorker1, 0, true, false, 1},
        {"edit of a setting", true, kOnWorker1, 0, true, true, 1},
        {"edit of a command", true, kArranger, 0, false, false, 0},
        {"note event of a KeyPoly", true, kPoly, 130, false, false, 0},
    };
    for (const auto& c : cases) {
        Rig rig;
        auto r = rig.router();
        const bool reshaped =
            c.edit ? r.param(c.module, ParamId{c.param}, U16{1}) : r.performance(c.module, ParamId{c.param}, U16{1});
        EXPECT_FALSE(reshaped) << c.what;
        EXPECT_EQ(rig.store.get_param({c.module, ParamId{c.param}}).has_value(), c.stored) << c.what;
        EXPECT_EQ(rig.changed.has_value(), c.marked) << c.what;
        const auto got = rig.drain(c.worker);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(param_of(got[0]), c.param) << c.what;
        EXPECT_TRUE(rig.reshape.empty()) << c.what;
    }
}

TEST(ParamRouter, ShapeChangingWritesWaitForTheAssignment) {
    Rig rig;
    auto r = rig.router();
    // True tells the caller that a new assignment is needed. The write waits in `reshape` and is
    // kept from the worker, whose module still has the old shape.
    EXPECT_TRUE(r.param(kShaped, ParamId{0}, U8{3}));
    EXPECT_FALSE(r.param(kShaped, ParamId{1}, U8{3}));
    ASSERT_EQ(rig.reshape.size(), 1u);
    EXPECT_EQ(rig.reshape[0], (std::pair{kShaped, ModuleWrite{ModuleWrite::Param{ParamId{0}, U8{3}}}}));
    const auto sent = rig.drain(0);
    ASSERT_EQ(sent.size(), 1u);
    // The channel holds the write of parameter 1 alone, which proves that parameter 0 was held
    // back.
    EXPECT_EQ(param_of(sent[0]), 1u);
    // A strike is never queued to land again with the assignment, even where the rule reads it.
    EXPECT_FALSE(r.param(kPoly, ParamId{130}, U8{5}));
    EXPECT_TRUE(r.param(kPoly, ParamId{0}, U16{2}));
    // One entry from kShaped and one from kPoly's parameter 0; the strike before it added none.
    EXPECT_EQ(rig.reshape.size(), 2u);
}

TEST(ParamRouter, PanelsSeeWritesAndUnownedModulesDropThem) {
    Rig rig;
    auto r = rig.router();
    EXPECT_FALSE(r.param(kOnWorker1, ParamId{1}, F32{0.5f}));
    ASSERT_EQ(rig.panels.params.size(), 1u);
    EXPECT_EQ(rig.panels.params[0], (std::pair{kOnWorker1, ParamId{1}}));

    EXPECT_FALSE(r.param(kUnowned, ParamId{0}, F32{0.5f}));
    // The store keeps the value although no worker receives it.
    EXPECT_EQ(rig.store.get_param({kUnowned, ParamId{0}}), ParamValue{F32{0.5f}});
    r.layout(kUnowned, LayoutParamId{0}, U8{2});
    EXPECT_EQ(rig.store.get_layout_param(kUnowned, LayoutParamId{0}), ParamValue{U8{2}});
    EXPECT_TRUE(rig.drain(0).empty());
    // The single message is the first write, to kOnWorker1, so neither write to kUnowned strayed
    // to this worker.
    EXPECT_EQ(rig.drain(1).size(), 1u);
}

TEST(ParamRouter, ToggleFlashesItsButtonOnlyWhenSwitchedOn) {
    Rig rig;
    auto r = rig.router();
    // Switching off is still stored, sent and reported to the panel, but with the flash flag
    // false.
    EXPECT_FALSE(r.toggle(kArranger, ToggleId{0}, false));
    EXPECT_FALSE(r.toggle(kArranger, ToggleId{0}, true));
    EXPECT_EQ(rig.panels.toggles, (std::vector<std::pair<ToggleId, bool>>{{ToggleId{0}, false}, {ToggleId{0}, true}}));
    EXPECT_EQ(rig.store.get_toggle({kArranger, ToggleId{0}}), true);
    EXPECT_EQ(rig.drain(0).size(), 2u);
}

TEST(ParamRouter, HeldBackWritesKeepTheirGenerationAndOrder) {
    Rig rig;
    auto r = rig.router(true, 42);
    // The writes go to modules on two different workers, so the check below shows one common order
    // across both.
    r.param(kOnWorker1, ParamId{0}, F32{0.1f});
    r.toggle(kArranger, ToggleId{1}, true);
    r.layout(kOnWorker1, LayoutParamId{0}, U8{1});
    ASSERT_EQ(rig.held.size(), 3u);
    for (const auto& [g, m] : rig.held) EXPECT_EQ(g, 42u);
    EXPECT_TRUE(std::holds_alternative<WorkerMessage::Param>(rig.held[0].second.v));
    EXPECT_TRUE(std::holds_alternative<WorkerMessage::Toggle>(rig.held[1].second.v));
    EXPECT_TRUE(std::holds_alternative<WorkerMessage::Layout>(rig.held[2].second.v));
    EXPECT_TRUE(rig.drain(0).empty());
    EXPECT_TRUE(rig.drain(1).empty());
}

TEST(ParamRouter, WriteAllRunsEveryWrite) {
    Rig rig;
    auto r = rig.router();
    const std::pair<ModuleId, ModuleWrite> writes[] = {
        {kShaped, {ModuleWrite::Param{ParamId{0}, U8{2}}}},
        {kOnWorker1, {ModuleWrite::Param{ParamId{0}, F32{1}}}},
        {kArranger, {ModuleWrite::Toggle{ToggleId{1}, true}}},
    };
    // The first write already answers true. Stopping there would leave both channels empty, but
    // the two later writes must still arrive, one on each worker.
    EXPECT_TRUE(r.write_all(writes));
    EXPECT_EQ(rig.drain(1).size(), 1u);
    EXPECT_EQ(rig.drain(0).size(), 1u);
    // Without the shape-changing write at the front, nothing asks for a new assignment.
    EXPECT_FALSE(r.write_all(std::span(writes).subspan(1)));
}

TEST(ParamRouter, AdoptStoresWithoutSending) {
    Rig rig;
    auto r = rig.router();
    r.adopt(kOnWorker1, ParamId{0}, F32{0.3f});
    EXPECT_EQ(rig.store.get_param({kOnWorker1, ParamId{0}}), ParamValue{F32{0.3f}});
    EXPECT_TRUE(rig.changed.has_value());
    // The value is stored and marked as an edit would be, but no message goes back to the worker.
    EXPECT_TRUE(rig.drain(1).empty());
    // Parameter 0 of the Arranger is a command, which the store does not keep, so there is no
    // setting to adopt.
    EXPECT_FATAL(r.adopt(kArranger, ParamId{0}, U16{1}),
                 "a module sets only settings of its own, not ParamAddress { module: ModuleId(2), param: ParamId(0) }");
}

TEST(ParamRouter, UnknownModulesAreBrokenContracts) {
    Rig rig;
    // Module 9 is declared and has a panel, so the lack of a destination is the only thing the
    // router can object to.
    rig.store.declare(ModuleId{9}, declared_for(K::Vca));
    rig.panels.present.insert(ModuleId{9});
    auto r = rig.router();
    EXPECT_FATAL(r.param(ModuleId{9}, ParamId{0}, F32{0}), "param write to ModuleId(9), which nothing owns");
    // Module 10 is the reverse: it has an owner and a declaration but no panel. The entry is added
    // after the router was built and still counts.
    rig.destinations[ModuleId{10}] = {0};
    rig.store.declare(ModuleId{10}, declared_for(K::Vca));
    EXPECT_FATAL(r.param(ModuleId{10}, ParamId{0}, F32{0}), "write to ModuleId(10), which has no panel");
}

}  // namespace

namespace {

// The world's panels as the router meets them: a write of a parameter the layout follows marks
// the panel's mirror stale, any other leaves it; a toggle switched on flashes its button.
TEST(ParamRouter, WritesReachTheWorldsPanels) {
    namespace mp = vantel::layout::module_panel;
    namespace ws = vantel::layout::widget_spec;
    Rig rig;
    mp::PanelMap map;
    mp::ModulePanel& panel = map[kOnWorker1] = mp::ModulePanel::for_module(K::Vca, kOnWorker1, 1);
    static const ParamId kShaping[] = {ParamId{1}};
    vantel::layout::descriptor::PanelDescriptor d;
    // Only parameter 1 is named as shaping the layout, so parameter 0 serves as the
    // counterexample.
    d.shaping_params = kShaping;
    panel.layout = mp::LayoutSnapshot::of(d);
    ws::ButtonSpec button;
    button.toggle = ToggleId{0};
    panel.widgets.push_back({ws::WidgetSpec{button}.realize(0, 20, 20, nullptr), {}, {}, 0, {ToggleId{0}}});
    mp::PanelWrites panels(map);
    // Built by hand because Rig::router would pass the recording sink; the other members are the
    // same, with no hold-back.
    ParamRouter r(rig.destinations, rig.senders, rig.rules, rig.reshape, rig.store, rig.changed, panels, std::nullopt);

    // The harmless write comes first, since nothing here clears the stale flag once it is set.
    r.param(kOnWorker1, ParamId{0}, F32{0.5f});
    EXPECT_FALSE(panel.layout->stale);
    r.param(kOnWorker1, ParamId{1}, F32{0.5f});
    EXPECT_TRUE(panel.layout->stale);
    r.toggle(kOnWorker1, ToggleId{0}, false);
    EXPECT_EQ(panel.view.leds.button(ToggleId{0}).flash, 0.0f);
    r.toggle(kOnWorker1, ToggleId{0}, true);
    EXPECT_EQ(panel.view.leds.button(ToggleId{0}).flash, 1.0f);
    // kArranger has an owner and a declaration, but the map holds a panel for kOnWorker1 alone.
    EXPECT_FATAL(r.param(kArranger, ParamId{0}, U16{1}), "write to ModuleId(2), which has no panel");
}

}  // namespace
