/*
 * Checks the hooks that turn a module's settings and a layout context into the widget spec drawn
 * behind its panel, and then the views and input rules that go with each kind. Most tests store
 * slots or an envelope in a fixture under one module id, pass the fixture's context to a hook, and
 * read the matching alternative out of the returned spec. One test carries specs further, into
 * realised widgets. The view tests ask for a kind's display or matrix view and compare its
 * starting values, and the last test reads a VCA parameter back through the store.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "support/expect_fatal.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/module_ui/backdrops.hpp"
#include "vantel/widgets/module_ui/combine.hpp"
#include "vantel/widgets/module_ui/views.hpp"
#include "vantel/widgets/panel_view.hpp"
#include "vantel/widgets/widget.hpp"
#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/module/arrived.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/modules/envelope/envelope_layout.hpp"
#include "vantel_dsp/modules/generator/machine.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace {

namespace mu = vantel::widgets::module_ui;
namespace ws = vantel::layout::widget_spec;
namespace st = vantel_dsp::sample::slot_table;
namespace sd = vantel_dsp::sample::data;
using vantel::widgets::display::DisplayViewKind;
using vantel_core::ids::ModuleId;
using vantel_dsp::layout_ctx::LayoutCtx;
using vantel_dsp::layout_ctx::SlotConfigRegistry;
using vantel_dsp::modules::ModuleDiscriminants;

// Configurations are stored under this id and the context names the same one, so a hook finds them
// only while both sides agree.
constexpr ModuleId kModule{7};

// The settings the hooks that read nothing are handed.
struct NoSettings : vantel_core::param::HasParamDispatch {};

// Zero frames gives a sample object with no values in it, which is a different input from a null
// sample; the pad test needs both.
sd::SharedSample sample_of(std::size_t frames) {
    return sd::SampleData::from_values(std::vector<float>(frames, 0.25f), 1, 44'100, sd::BitDepth::F32).into_arc();
}

// Without a choke group the slot keeps what make gave it, and a null sample stands for a slot that
// has none.
st::Slot slot(std::string name, std::optional<std::uint8_t> choke = std::nullopt, sd::SharedSample s = nullptr) {
    st::Slot out = st::Slot::make(std::move(name), std::move(s));
    // Tests whether a group was given, not its number, so group 0 would be set as well.
    if (choke) out.choke = st::ChokeGroupId{*choke};
    return out;
}

// A layout context over a registry that holds the module's configuration, when given one.
struct Fixture {
    SlotConfigRegistry slots;
    vantel_dsp::layout_ctx::IntroducedState introduced;

    // The context holds plain pointers into this fixture, so the fixture must outlive it. What is
    // stored after the call is still seen through the pointers.
    LayoutCtx ctx() const {
        LayoutCtx c;
        c.concepts.slot_configs = &slots;
        c.concepts.introduced = &introduced;
        c.module = kModule;
        return c;
    }
    // Stores a flat slot table for the module. Calling it with an empty vector is not the same as
    // never calling it: the first registers a table without slots, the second leaves no
    // configuration.
    void flat(std::vector<st::Slot> table) {
        slots.set(kModule, st::SlotConfig{st::SlotConfig::Flat{
                               std::make_shared<const st::SlotTable>(st::SlotTable{std::move(table), {}})}});
    }
};

// Runs the machine hook for a panel of the given extents and returns the machine spec by value,
// since the widget spec it sits in ends with this function.
ws::MachineSpec machine(std::uint16_t width, std::uint16_t height, const LayoutCtx& ctx) {
    vantel_dsp::modules::machine::State state;
    state.main_cells = width;
    state.cross_cells = height;
    const ws::WidgetSpec spec = mu::machine_backdrop(state, ctx);
    EXPECT_NE(spec.get_if<ws::MachineSpec>(), nullptr);
    return *spec.get_if<ws::MachineSpec>();
}

// The expected columns are a third of the width held to 6..24, and the rows half the height, from
// 1 to 8. Width 30 counts as 24 and gives 8 columns; height 20 would give 10 rows and stops at 8.
TEST(Backdrops, TheMachineGridFollowsThePanelExtents) {
    const Fixture f;
    struct Case {
        std::uint16_t width, height, columns, rows;
    } cases[] = {
        {12, 6, 4, 3},   // the default-sized kit
        {4, 6, 2, 3},    // narrower than 6 counts as 6
        {30, 6, 8, 3},   // wider than 24 counts as 24
        {12, 2, 4, 1},   // below 4 high: one row
        {12, 20, 4, 8},  // at most 8 rows
    };
    for (const Case& c : cases) {
        const ws::MachineSpec spec = machine(c.width, c.height, f.ctx());
        EXPECT_EQ(spec.columns, c.columns) << c.width << " x " << c.height;
        EXPECT_EQ(spec.rows, c.rows) << c.width << " x " << c.height;
    }
}

// The display value is 0 when no slot has a group, 1 when all slots share one, and 2 for a
// mixture. The count is the number of different groups: {3, none} is a mixture with a count of 1,
// {1, 2} a mixture with a count of 2.
TEST(Backdrops, TheMachineSumsUpItsChokeGroups) {
    using G = std::optional<std::uint8_t>;
    struct Case {
        const char* what;
        std::vector<G> groups;
        std::uint8_t display, count;
    } cases[] = {
        {"all in group 3", {3, 3}, 1, 1}, {"one grouped, one free", {3, std::nullopt}, 2, 1},
        {"two groups", {1, 2}, 2, 2},     {"none grouped", {std::nullopt, std::nullopt}, 0, 0},
        {"no slots", {}, 0, 0},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the slots of the previous case out of the registry.
        Fixture f;
        std::vector<st::Slot> table;
        for (const G& g : c.groups) table.push_back(slot("pad", g));
        f.flat(std::move(table));
        const ws::MachineSpec spec = machine(12, 6, f.ctx());
        EXPECT_EQ(spec.pads.size(), c.groups.size()) << c.what;
        EXPECT_EQ(spec.group_display, c.display) << c.what;
        // The count is only compared when some slot is grouped; with display 0 the test leaves it
        // open.
        if (c.display != 0) {
            EXPECT_EQ(spec.group_count, c.count) << c.what;
        }
    }
    // Here no configuration was stored at all, unlike the "no slots" case above. The temporary
    // fixture lives until the end of the full expression, so the context's pointers hold for the
    // whole call.
    const ws::MachineSpec none = machine(12, 6, Fixture{}.ctx());
    EXPECT_TRUE(none.pads.empty());
    EXPECT_EQ(none.group_display, 0);
}

// Covers the three states of a slot's sample: one with 64 frames, one that exists but has none,
// and a null one. The last two must look the same on the pad.
TEST(Backdrops, MachinePadsShowOnlySamplesWithFrames) {
    Fixture f;
    const sd::SharedSample kick = sample_of(64);
    st::Slot loud = slot("kick", 2, kick);
    // Every setting moves to a value of its own here, so a field that is not carried over to the
    // pad shows up in the comparison below.
    loud.volume = 0.5f;
    loud.pan = -0.25f;
    loud.muted = true;
    loud.solo = true;
    f.flat({loud, slot("blank", std::nullopt, sample_of(0)), slot("none")});
    const ws::MachineSpec spec = machine(12, 6, f.ctx());
    // Stops the test on a wrong count, because the lines below index the pads directly.
    ASSERT_EQ(spec.pads.size(), 3u);
    const vantel::widgets::machine::PadDisplayInfo want{"kick", kick, 0.5f, -0.25f, 2, true, true};
    EXPECT_EQ(spec.pads[0], want) << "the slot's sample is shared, not copied";
    EXPECT_EQ(spec.pads[1].name, "blank");
    EXPECT_EQ(spec.pads[1].sample, nullptr) << "an empty sample shows as none";
    EXPECT_EQ(spec.pads[2].sample, nullptr);
}

// Both hooks read the slot configuration, but each wants its own form of it: the roller a flat
// table, the key-zone sampler a set of key maps. The end of the test hands each the other's form
// and expects an empty list, not a failure.
TEST(Backdrops, RollerAndKeyzoneListTheModulesSlots) {
    Fixture f;
    const sd::SharedSample a = sample_of(8);
    f.flat({slot("a", std::nullopt, a), slot("b")});
    const auto roller = mu::roller_backdrop(NoSettings{}, f.ctx());
    ASSERT_NE(roller.get_if<ws::RollerSpec>(), nullptr);
    const std::vector<vantel::widgets::roller::SlotDisplayInfo> slots{{"a", a}, {"b", nullptr}};
    EXPECT_EQ(roller.get_if<ws::RollerSpec>()->slots, slots);

    // Two key maps: map 0 gives slot 0 keys 36..47, map 1 slot 1 keys 60..60; slot 1 holds no
    // sample, and a zone naming a slot past the table has none either.
    st::NoteMap low, high;
    // The first two arguments are the lowest and highest key, both included, and the last is the
    // slot index.
    low.fill_zone(36, 47, 36, 0);
    high.fill_zone(60, 60, 60, 1);
    // The table below has two slots, so index 5 names nothing; the zone must still be listed.
    high.fill_zone(70, 71, 70, 5);
    st::KeyzoneConfig config;
    config.slots = {slot("piano", std::nullopt, a), slot("empty")};
    const st::NoteMap maps[] = {low, high};
    config.bank = st::NoteMapBank::from_slots(maps);
    // A second fixture keeps the flat table in the first one intact, as the last check needs a
    // module with a flat table and no key maps.
    Fixture zones;
    zones.slots.set(kModule,
                    st::SlotConfig{st::SlotConfig::Keyzone{std::make_shared<const st::KeyzoneConfig>(config)}});
    const auto spec = mu::keyzone_backdrop(NoSettings{}, zones.ctx());
    ASSERT_NE(spec.get_if<ws::KeyzoneSamplerSpec>(), nullptr);
    // This refers into spec, which stays alive to the end of the test.
    const auto& got = spec.get_if<ws::KeyzoneSamplerSpec>()->maps;
    ASSERT_EQ(got.size(), 2u);
    using Info = vantel::widgets::keyzone_sampler::KeyzoneDisplayInfo;
    EXPECT_EQ(got[0], (std::vector<Info>{{"piano", true, 36, 47}}));
    // Map 1 lists two zones: the one whose slot has no sample and the one whose slot does not
    // exist. Neither is dropped.
    ASSERT_EQ(got[1].size(), 2u);
    EXPECT_EQ(got[1][0], (Info{"empty", false, 60, 60, 1}));
    EXPECT_FALSE(got[1][1].has_sample);
    EXPECT_EQ(got[1][1].slot, 5) << "a zone keeps its slot, lit by that slot's sound";

    // Without a configuration both show nothing; a key-zone module has no flat table.
    EXPECT_TRUE(mu::roller_backdrop(NoSettings{}, Fixture{}.ctx()).get_if<ws::RollerSpec>()->slots.empty());
    EXPECT_TRUE(mu::roller_backdrop(NoSettings{}, zones.ctx()).get_if<ws::RollerSpec>()->slots.empty());
    // The other way round: a flat table holds no key maps, so there is nothing to list.
    EXPECT_TRUE(mu::keyzone_backdrop(NoSettings{}, f.ctx()).get_if<ws::KeyzoneSamplerSpec>()->maps.empty());
}

// What a breakpoint envelope answers when it is introduced.
struct Carrying {
    std::optional<vantel_dsp::modules::retro_mseg::CarriedEnvelope> env;
    // Carrying has no base class, so IntroducedState::read can only work with it through these
    // member functions. All but envelope() answer with nothing, which leaves the envelope as the
    // one thing to be recorded.
    std::optional<std::vector<std::uint8_t>> demux_instruments() const { return std::nullopt; }
    std::optional<vantel_dsp::modules::retro_mseg::CarriedEnvelope> envelope() const { return env; }
    std::optional<vantel_dsp::module::PoolRule> pool_rule() const { return std::nullopt; }
    std::optional<std::shared_ptr<const vantel_dsp::module::arrived::ArrivedState>> arrived() const {
        return std::nullopt;
    }
};

// The hook takes the shapes from the introduced state and not from the settings, so the order
// matters: the module must be read before its backdrop is built.
TEST(Backdrops, TheBreakpointEnvelopeDrawsTheShapesItWasIntroducedWith) {
    namespace rm = vantel_dsp::modules::retro_mseg;
    Fixture f;
    // Must run before the read below, while the fixture knows of no envelope; the hook then ends
    // fatally instead of returning an empty spec.
    EXPECT_FATAL(mu::retro_mseg_backdrop(NoSettings{}, f.ctx()),
                 "an envelope's panel is built after its module was read past");
    rm::CarriedEnvelope carried;
    carried.bank = rm::EnvelopeBank::from_slots({rm::EnvelopeData::moving({{0, 0.0f}, {8, 1.0f}}, 0.0f),
                                                 rm::EnvelopeData::moving({{0, 1.0f}, {4, 0.5f}}, 0.0f)});
    carried.role = rm::EnvelopeRole::Position;
    // Records the envelope under the id that ctx() names. The next context points at the same
    // state and so finds it.
    f.introduced.read(kModule, Carrying{carried});
    const auto spec = mu::retro_mseg_backdrop(NoSettings{}, f.ctx());
    ASSERT_NE(spec.get_if<ws::RetroMsegSpec>(), nullptr);
    EXPECT_EQ(spec.get_if<ws::RetroMsegSpec>()->shapes, carried.bank.shapes);
    EXPECT_EQ(spec.get_if<ws::RetroMsegSpec>()->companion, 1);
}

// These hooks are given settings and a context with nothing in them, and must still return their
// full spec.
TEST(Backdrops, FixedDisplaysCarryTheirKindsValues) {
    namespace env = vantel_dsp::modules::envelope;
    using Hook = ws::WidgetSpec (*)(const mu::Settings&, const mu::LayoutCtx&);
    const std::vector<env::Handle> ad(std::begin(env::ad::CONTROLS), std::end(env::ad::CONTROLS));
    const std::vector<env::Handle> adsr(std::begin(env::adsr::CONTROLS), std::end(env::adsr::CONTROLS));
    // Pins the number of controls on its own, because the specs below are built from the same
    // arrays and would follow a change in their length unnoticed.
    ASSERT_EQ(ad.size(), 4u);
    ASSERT_EQ(adsr.size(), 7u);
    const struct {
        Hook hook;
        ws::WidgetSpec want;
    } cases[] = {
        {mu::ad_backdrop, ws::EnvelopeSpec{0, ad}},
        {mu::adsr_backdrop, ws::EnvelopeSpec{1, adsr}},
        {mu::bank_backdrop, ws::SliderBankSpec{0, 19.0f, 4.0f}},
        {mu::clipper_backdrop, ws::ClipperSpec{{0.0f, 1.0f}}},
        {mu::scope_backdrop, ws::ScopeSpec{}},
        {mu::spectrum_backdrop, ws::SpectrumSpec{}},
        {mu::sampler_backdrop, ws::SamplerSpec{}},
    };
    const Fixture f;
    // The message prints the index of the expected alternative, which tells the failing row apart.
    for (const auto& c : cases) EXPECT_EQ(c.hook(NoSettings{}, f.ctx()), c.want) << c.want.index();
}

// Realising turns a spec into the widget that is drawn. Both slots are in group 4, so the group
// display is 1, and the extents 12 by 6 give 4 columns and 3 rows, as in the grid test.
TEST(Backdrops, ARealisedDisplayKeepsWhatItWasBuiltWith) {
    Fixture f;
    f.flat({slot("a", 4), slot("b", 4)});
    const ws::MachineSpec spec = machine(12, 6, f.ctx());
    const auto pads = ws::WidgetSpec{spec}.realize(0, 200.0f, 90.0f, nullptr);
    const auto* grid = pads.get_if<vantel::widgets::display::MachineWidget>();
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(std::ranges::equal(grid->pads(), spec.pads));
    EXPECT_EQ(grid->group_display(), 1);
    EXPECT_EQ(grid->columns(), 4);
    EXPECT_EQ(grid->rows(), 3);
    // A spec of no grid still draws one cell.
    const auto bare = ws::WidgetSpec{ws::MachineSpec{}}.realize(0, 10.0f, 10.0f, nullptr);
    EXPECT_EQ(bare.get_if<vantel::widgets::display::MachineWidget>()->columns(), 1);
    EXPECT_EQ(bare.get_if<vantel::widgets::display::MachineWidget>()->rows(), 1);

    const auto adsr = mu::adsr_backdrop(NoSettings{}, f.ctx()).realize(0, 100.0f, 50.0f, nullptr);
    // The envelope does not come out as a widget type of its own as the machine does: it is one
    // alternative inside DisplayKind, so it takes two steps to reach.
    const auto* kind = adsr.get_if<vantel::widgets::display::DisplayKind>();
    ASSERT_NE(kind, nullptr);
    const auto* plot = std::get_if<vantel::widgets::envelope_display::EnvelopeDisplay>(&kind->v);
    ASSERT_NE(plot, nullptr);
    // Form 1 and the seven controls are what the ADSR spec was built with; the AD spec has form 0.
    EXPECT_EQ(plot->form, 1);
    EXPECT_EQ(plot->controls.size(), 7u);
}

// A display view is separate from a backdrop and from a matrix. Bank has a backdrop hook but no
// display view, the Arranger has only a matrix view, and the tracker has both a display and a
// matrix view.
TEST(Views, ANewPanelStartsWithItsKindsDisplayView) {
    using K = ModuleDiscriminants;
    const struct {
        K kind;
        const char* view;  // null: none
    } cases[] = {
        {K::Ad, "Envelope"},
        {K::Adsr, "Envelope"},
        {K::Clipper, "Clipper"},
        {K::Machine, "Machine"},
        {K::KeyzoneSampler, "Keyzone"},
        {K::RetroMseg, "RetroMseg"},
        {K::Roller, "Roller"},
        {K::Sampler, "Sampler"},
        {K::Scope, "Scope"},
        {K::TrackerSequencer, "Tracker"},
        {K::Spectrum, "Spectrum"},
        {K::Bank, nullptr},
        {K::Vca, nullptr},
        {K::Arranger, nullptr},
    };
    for (const auto& c : cases) {
        const auto view = mu::display_view(c.kind);
        // Compares presence with the table first, so a view that is missing or unexpected stops
        // the test with the kind's name.
        ASSERT_EQ(view.has_value(), c.view != nullptr) << vantel_dsp::modules::name(c.kind);
        if (view) {
            EXPECT_EQ(view->name(), c.view);
        }
    }
}

TEST(Views, StartingValues) {
    namespace d = vantel::widgets::display;
    using K = ModuleDiscriminants;
    // Reads through the optional without a check, so it may only be called with kinds that have a
    // display view.
    const auto view = [](K kind) { return mu::display_view(kind)->v; };

    const auto scope = std::get<d::ScopeView>(view(K::Scope));
    EXPECT_EQ(scope.sample_rate(), 44'100.0f) << "a new scope reads 44,100 Hz until the engine says otherwise";
    EXPECT_TRUE(scope.series().empty());
    EXPECT_EQ(scope.lanes(), 1u);
    EXPECT_TRUE(scope.columns().empty());

    EXPECT_EQ(std::get<d::EnvelopeView>(view(K::Ad)).form, 0);
    EXPECT_EQ(std::get<d::EnvelopeView>(view(K::Adsr)).form, 1);
    EXPECT_EQ(std::get<d::ClipperView>(view(K::Clipper)).levels, (std::array<float, 2>{-70.0f, -70.0f}));
    EXPECT_EQ(std::get<d::TrackerView>(view(K::TrackerSequencer)).lanes,
              (std::vector<vantel::widgets::tracker_pattern::LaneData>{{0, 0}}));
    const auto spectrum = std::get<d::SpectrumView>(view(K::Spectrum));
    EXPECT_EQ(spectrum.sample_rate(), 44'100.0f);
    EXPECT_EQ(spectrum.size(), d::FftSize::Size1024);
    // The window has one value for each sample of the transform, so its length must follow the
    // size above.
    EXPECT_EQ(spectrum.window().size(), 1024u);

    // Every sampler panel has a loading channel of its own.
    auto a = std::get<d::SamplerView>(view(K::Sampler));
    auto b = std::get<d::SamplerView>(view(K::Sampler));
    EXPECT_TRUE(std::holds_alternative<vantel::widgets::sampler::SampleState::Empty>(a.state().v));
    // Both views are put into loading before anything is sent, so a state that differs afterwards
    // comes from the message alone.
    a.set_loading("kick.wav");
    b.set_loading("snare.wav");
    (void)a.progress_tx().send({std::string("unreadable")});
    vantel::engine::ui_param_store::UiParamStore store;
    const vantel::engine::ui_param_store::Settings settings(store, vantel_core::ids::ModuleId{1});
    const d::ViewServiceCtx ctx{{}, {}, settings, nullptr, nullptr, 0.0f};
    // The message is sent on a's channel, and the states are compared once both views were
    // serviced. With a shared channel b could have taken the failure meant for a.
    a.service(ctx);
    b.service(ctx);
    EXPECT_TRUE(std::holds_alternative<vantel::widgets::sampler::SampleState::Failed>(a.state().v));
    EXPECT_TRUE(std::holds_alternative<vantel::widgets::sampler::SampleState::Loading>(b.state().v));
}

TEST(Views, OnlyTheArrangerAndTheTrackerHaveAMatrix) {
    using K = ModuleDiscriminants;
    const auto arranger = mu::matrix_view(K::Arranger);
    const auto tracker = mu::matrix_view(K::TrackerSequencer);
    // Both must exist before they are read through below.
    ASSERT_TRUE(arranger && tracker);
    EXPECT_TRUE(arranger->arranger);
    EXPECT_FALSE(tracker->arranger);
    EXPECT_EQ(arranger->pulse_rate, 1.2f);
    EXPECT_EQ(arranger->state, vantel::widgets::arrangement_matrix::CueState::None);
    EXPECT_FALSE(mu::matrix_view(K::Scope));

    // The panel's own view is made with both.
    const auto panel = vantel::widgets::panel_view::PanelView::of(K::TrackerSequencer);
    ASSERT_TRUE(panel.display && panel.matrix);
    EXPECT_EQ(panel.display->name(), "Tracker");
    EXPECT_FALSE(panel.matrix->arranger);
    // A VCA has neither view, so its panel view is made with both left empty.
    const auto vca = vantel::widgets::panel_view::PanelView::of(K::Vca);
    EXPECT_FALSE(vca.display || vca.matrix);
}

// The answer depends on kind, input and, for VCA input 1, on the parameter stored for that module.
// It is looked up at each call, so a stored change shows at the next one.
TEST(Combine, OnlyTheVcaControlInputMultiplies) {
    using vantel::engine::ui_param_store::seed_default;
    vantel::engine::ui_param_store::UiParamStore store;
    const ModuleId vca{1}, mixer{2};
    // Gives the store the VCA's default parameters, which is where the first check below gets its
    // multiplying mode.
    seed_default(store, ModuleDiscriminants::Vca, vca);
    seed_default(store, ModuleDiscriminants::Mixer, mixer);

    EXPECT_EQ(mu::input_combine(ModuleDiscriminants::Vca, vca, store, 1), mu::kMultiplied) << "a new VCA multiplies";
    EXPECT_EQ(mu::input_combine(ModuleDiscriminants::Vca, vca, store, 0), mu::kSummed);
    // Switched to Add, the next frame draws a plus.
    store.set_param(vca, vantel_core::param::ParamId{1}, vantel_core::param::ParamValue::U8{1});
    EXPECT_EQ(mu::input_combine(ModuleDiscriminants::Vca, vca, store, 1), mu::kSummed);

    // Inputs count from 0, so 0..31 are all of the Mixer's inputs and 32 is the first one past the
    // end.
    for (std::uint64_t i = 0; i < 32; ++i)
        EXPECT_EQ(mu::input_combine(ModuleDiscriminants::Mixer, mixer, store, i), mu::kSummed) << i;
    EXPECT_FATAL(mu::input_combine(ModuleDiscriminants::Mixer, mixer, store, 32),
                 "input 32 of a Mixer panel is past its 32 inputs");
    EXPECT_FATAL(mu::input_combine(ModuleDiscriminants::Vca, vca, store, 2),
                 "input 2 of a VCA panel is past its 2 inputs");
}

}  // namespace
