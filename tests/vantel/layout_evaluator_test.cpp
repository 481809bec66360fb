/*
 * Checks how panel declarations become panel descriptors, and how the menus and resize previews
 * attached to those descriptors behave. Tests take one of two routes: eval feeds a handwritten
 * declaration straight to the evaluator, while build creates a real module and goes through the
 * dispatcher. Menus and previews are callables stored in the descriptor, so the tests invoke them
 * afterwards with a context of their own. Menu rows read their marks from a parameter store, and
 * choosing one yields a request for the test to inspect. Invalid declarations are expected to end
 * in a fatal error with a given message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/dispatch.hpp"
#include "vantel/layout/evaluator.hpp"
#include "vantel_dsp/modules/layouts.hpp"
#include "vantel_dsp/modules/module.hpp"

using namespace vantel::layout;
using namespace vantel::layout::widget_spec;
using descriptor::PanelDescriptor;
using evaluator::EvalInput;
using vantel::widgets::menu::MenuBuildContext;
using vantel::widgets::menu::MenuActionContext;
using vantel::widgets::menu::MenuContext;
using vantel::widgets::menu::MenuItem;
using vantel::widgets::menu::RowIcon;
using vantel::widgets::menu::WidgetRequest;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using vantel_dsp::modules::Module;
using vantel_dsp::modules::ModuleDiscriminants;
using vantel_panel_decl::orient::Edge;
namespace decl = vantel_panel_decl::decl;
namespace req = vantel::widgets::menu::request;

namespace {

using K = ModuleDiscriminants;

// It lives at namespace scope because EvalInput holds only a pointer to it.
const evaluator::Shaped kNoState({});

// A row's label, its mark and what choosing it asks.
std::string label_of(const MenuItem& row) {
    // Entries and headings carry a label; a separator falls through to the empty string.
    if (const auto* e = row.entry()) return e->label;
    if (const auto* h = std::get_if<MenuItem::Heading>(&row.v)) return h->label;
    return {};
}
std::optional<RowIcon::Mark> mark_of(const MenuItem& row) {
    // Empty for a heading, a separator or an entry whose icon is something other than a mark, so
    // callers can tell "no mark" from "mark that is off".
    const auto* e = row.entry();
    const auto* m = e ? std::get_if<RowIcon::Mark>(&e->icon.v) : nullptr;
    return m ? std::optional<RowIcon::Mark>(*m) : std::nullopt;
}
// A row without a mark counts as unchecked, so a test that needs the mark to exist has to assert
// mark_of as well.
bool checked(const MenuItem& row) { return mark_of(row) && mark_of(row)->on; }
// The row must be an entry whose action is a Run: the entry pointer is dereferenced directly, and
// std::get throws for another kind of action. The result is the request the row makes, empty if it
// makes none.
std::optional<WidgetRequest> choose(const MenuItem& row) {
    MenuActionContext ctx;
    return std::get<vantel::widgets::menu::Run>(row.entry()->action.v)(ctx);
}

// Evaluates a declaration with no live module behind it, so layout values, backdrop, connected
// inputs and teleports are whatever the test passes. The declaration is taken by address and must
// outlive the call. Two fixed values matter to the tests: module id 5 is the key under which the
// teleport test files its signals, and the kind name "Test" appears in an expected error message.
PanelDescriptor eval(const decl::PanelDecl& d, evaluator::LayoutValues layout = {},
                     std::optional<WidgetSpec> backdrop = std::nullopt, std::uint64_t mask = 0,
                     const vantel_dsp::layout_ctx::TeleportMap* teleports = nullptr) {
    EvalInput in;
    in.decl = &d;
    in.state = &kNoState;
    in.layout_params = std::move(layout);
    in.backdrop = std::move(backdrop);
    in.connected_inputs = mask;
    in.concepts.teleports = teleports;
    in.module = vantel_core::ids::ModuleId{5};
    in.kind_name = "Test";
    return evaluator::dispatch_evaluate(in);
}

// The route through a live module: the dispatcher gets the module itself, with an empty context in
// place of song data and the like.
PanelDescriptor build(K kind, std::uint64_t id = 1) {
    Module m = Module::create(kind, vantel_core::ids::ModuleId{id});
    return dispatch::dispatch_build(vantel_panel_decl::orient::PortFlow::Forward, m, {});
}

// The common starting slot; the tests derive moved, widened or repeated knobs from it, and its
// label "Gain" and parameter 0 show up in their expectations.
const decl::SlotDecl kKnob = decl::SlotDecl::knob_for("Gain", decl::Number{ParamId{0}, 0.0f, 1.0f, 0.5f});

}  // namespace

// Pins one complete real panel, so a change to the Vca declaration or to the evaluator's defaults
// shows up here field by field.
TEST(LayoutEvaluator, TheVcaEvaluatesAsDeclared) {
    const PanelDescriptor d = build(K::Vca);
    EXPECT_EQ(d.main_cells, 2);
    EXPECT_EQ(d.cross_cells, 3);
    for (float p : {d.head_padding, d.tail_padding, d.lead_padding, d.trail_padding}) EXPECT_EQ(p, 4.0f);
    EXPECT_EQ(d.label_band, 16.0f);
    EXPECT_FALSE(d.section);
    EXPECT_TRUE(d.belt.empty());
    ASSERT_EQ(d.slots.size(), 1u);
    const auto& s = d.slots[0];
    EXPECT_NE(s.widget.spec.get_if<FaderSpec>(), nullptr);
    EXPECT_EQ(s.widget.id.value, 0);
    EXPECT_EQ(s.cell, (std::array<std::uint16_t, 2>{0, 0}));
    EXPECT_EQ(s.cells, (std::array<std::uint16_t, 2>{1, 2}));
    EXPECT_EQ(s.align, (std::array<std::uint8_t, 2>{1, 1}));
    EXPECT_EQ(s.widget.hint, "Gain. The bars show the output level, one per channel.");
    ASSERT_EQ(d.ports.size(), 3u);
    const struct {
        const char* label;
        std::uint8_t dir;
        std::uint64_t index;
        std::uint8_t edges;
        bool primary;
    } want[] = {{"CV", 0, 1, 12, false}, {"I", 0, 0, 1, true}, {"O", 1, 0, 2, true}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].label);
        EXPECT_EQ(d.ports[i].label, want[i].label);
        EXPECT_EQ(d.ports[i].kind, 0);
        EXPECT_EQ(d.ports[i].direction, want[i].dir);
        EXPECT_EQ(d.ports[i].index, want[i].index);
        EXPECT_EQ(d.ports[i].region.edges.bits, want[i].edges);
        EXPECT_EQ(d.ports[i].primary, want[i].primary);
        EXPECT_EQ(d.ports[i].handle, i);
    }
    EXPECT_EQ(d.ports[0].preferred_edge, 3);
    ASSERT_TRUE(d.menu);
    // The descriptor holds the menu builder behind a pointer, hence the dereference before the
    // call. No store is given, so only the rows and the kind of mark are checked here, not which
    // row is on.
    const auto menu = (*d.menu)(MenuBuildContext{}, MenuContext{MenuContext::Panel{}});
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<MenuItem::Heading>(menu.items[0].v));
    EXPECT_EQ(label_of(menu.items[0]), "CV sources");
    EXPECT_EQ(label_of(menu.items[1]), "Multiply");
    EXPECT_EQ(label_of(menu.items[2]), "Add");
    EXPECT_TRUE(mark_of(menu.items[1]) && mark_of(menu.items[1])->radio);
}

TEST(LayoutEvaluator, WidgetNumbersAndBuilderRefusals) {
    const decl::SlotDecl slots[] = {kKnob, kKnob.with_at(2, 0)};
    const decl::PanelDecl d{
        .main_cells = decl::Cells::fixed(4), .cross_cells = decl::Cells::fixed(2), .slots = slots, .title = "T"};
    const PanelDescriptor with = eval(d, {}, WidgetSpec{ScopeSpec{}});
    ASSERT_TRUE(with.backdrop);
    // Numbering starts with the backdrop when there is one: it takes 0 and pushes the first slot
    // to 1. Without a backdrop the first slot gets 0, as the later call shows.
    EXPECT_EQ(with.backdrop->id.value, 0);
    EXPECT_EQ(with.slots[0].widget.id.value, 1);
    EXPECT_EQ(with.belt.size(), 1u);  // the title, not numbered
    EXPECT_EQ(eval(d).slots[0].widget.id.value, 0);
    // A knob is not a display widget, so it is refused as a backdrop.
    EXPECT_FATAL(eval(d, {}, WidgetSpec{KnobSpec{}}), "backdrop factory returned a non-display WidgetSpec");

    builder::PanelBuilder b;
    EXPECT_FATAL(std::move(b).finish(), "PanelBuilder::finish before main_cells/cross_cells were set");
    builder::PanelBuilder twice;
    twice.set_backdrop(WidgetSpec{ScopeSpec{}});
    EXPECT_FATAL(twice.set_backdrop(WidgetSpec{ScopeSpec{}}), "PanelBuilder::backdrop already set");
    builder::PanelBuilder odd;
    // The cell counts are set first because finish refuses a builder without them, and that
    // refusal would hide the archetype check this case is after.
    odd.d.main_cells = odd.d.cross_cells = 1;
    odd.d.backdrop_archetype = true;
    EXPECT_FATAL(std::move(odd).finish(),
                 "Backdrop archetype requires a backdrop widget; standard archetype forbids one (archetype: true, "
                 "backdrop: false)");
    // The handle is pointed at belt position 0, which holds a knob, so making it an editable title
    // has to be refused.
    std::vector<descriptor::BeltSlot> belt{descriptor::BeltSlot{WidgetSpec{KnobSpec{}}}};
    EXPECT_FATAL(builder::TitleHandle::editable(belt, 0, LayoutParamId{0}, "x"),
                 "internal error: entered unreachable code: TitleHandle slot is not a title");
}

// The port list is copied deeply, so renaming a port in the clone leaves the source alone. The
// menu is compared by address: both descriptors refer to the same builder object.
TEST(LayoutEvaluator, ClonesShareTheMenuAndOwnTheirLists) {
    const PanelDescriptor a = build(K::Vca);
    PanelDescriptor b = a.clone();
    b.ports[0].label = "changed";
    EXPECT_EQ(a.ports[0].label, "CV");
    EXPECT_EQ(a.menu.get(), b.menu.get());
}

TEST(LayoutEvaluator, SectionsPaddingsAndTheChromeMinimum) {
    // The section is 2 cells deep and its placement comes from layout parameter 0, so the panel's
    // size depends on the value stored there.
    const decl::PanelDecl sectioned{
        .section = decl::SectionDecl{LayoutParamId{0}, 2, vantel_panel_decl::edge_set::EdgeSet::all()},
        .main_cells = decl::Cells::fixed(3),
        .cross_cells = decl::Cells::fixed(2)};
    struct Case {
        std::uint8_t code;
        std::uint16_t main, cross;
        std::optional<Edge> open;
    };
    // An open section adds its 2 cells along the axis of its edge: code 1 opens at Head and makes
    // main 3 + 2 = 5, code 4 opens at TrailSide and makes cross 2 + 2 = 4. Codes 0 and 9 name no
    // edge, so the panel stays 3 by 2.
    for (const Case& c : {Case{1, 5, 2, Edge::Head}, Case{4, 3, 4, Edge::TrailSide}, Case{0, 3, 2, std::nullopt},
                          Case{9, 3, 2, std::nullopt}}) {
        const PanelDescriptor d = eval(sectioned, {{LayoutParamId{0}, ParamValue::U8{c.code}}});
        EXPECT_EQ(d.main_cells, c.main) << int(c.code);
        EXPECT_EQ(d.cross_cells, c.cross) << int(c.code);
        // The section is still reported when closed; only its placement is empty.
        ASSERT_TRUE(d.section);
        EXPECT_EQ(d.section->placement, c.open);
    }
    // The value's type is checked as well as its number: 1 would be a valid code as a U8 but is
    // refused as a U16.
    EXPECT_FATAL(eval(sectioned, {{LayoutParamId{0}, ParamValue::U16{1}}}),
                 "a section placement is a U8 code, got U16(1)");

    // A side's own padding wins over the common one: the head keeps 32 while the three sides
    // without a value take 20.
    const decl::PanelDecl padded{.head_padding = 32.0f,
                                 .main_cells = decl::Cells::fixed(1),
                                 .cross_cells = decl::Cells::fixed(1),
                                 .padding = 20.0f};
    const PanelDescriptor p = eval(padded);
    EXPECT_EQ(p.head_padding, 32.0f);
    EXPECT_EQ(p.tail_padding, 20.0f);
    EXPECT_EQ(p.lead_padding, 20.0f);
    EXPECT_EQ(p.trail_padding, 20.0f);
    const decl::PanelDecl negative{
        .tail_padding = -1.0f, .main_cells = decl::Cells::fixed(1), .cross_cells = decl::Cells::fixed(1)};
    EXPECT_FATAL(eval(negative), "tail_padding must be non-negative");
    // A fixed count of zero is refused, so an evaluated panel is at least one cell long.
    const decl::PanelDecl flat{.main_cells = decl::Cells::fixed(0), .cross_cells = decl::Cells::fixed(1)};
    EXPECT_FATAL(eval(flat), "main_cells must be > 0");

    // Below its chrome minimum a panel keeps only its ports, as a one-cell-wide teleport does.
    const decl::SlotDecl icons[] = {decl::SlotDecl::icon(3)};
    // The two declarations below share these lists and differ only in their cross cells, 1 against
    // 2, which puts them on either side of min_cross_for_body.
    const decl::BeltSlot belt[] = {decl::BeltSlot::text("x")};
    const decl::PortDeclData ports[] = {decl::PortDeclData::signal_in("1", 0, decl::PortGlyph::Circle)};
    const decl::PanelDecl thin_decl{.main_cells = decl::Cells::fixed(1),
                                    .cross_cells = decl::Cells::fixed(1),
                                    .slots = icons,
                                    .ports = ports,
                                    .belt = belt,
                                    .title = "RX",
                                    .min_cross_for_body = 2};
    const PanelDescriptor thin = eval(thin_decl);
    EXPECT_TRUE(thin.belt.empty());
    EXPECT_TRUE(thin.slots.empty());
    EXPECT_EQ(thin.ports.size(), 1u);
    const decl::PanelDecl wide_decl{.main_cells = decl::Cells::fixed(1),
                                    .cross_cells = decl::Cells::fixed(2),
                                    .slots = icons,
                                    .ports = ports,
                                    .belt = belt,
                                    .title = "RX",
                                    .min_cross_for_body = 2};
    // Two cross cells meet the minimum, so the body comes back; the belt then holds the title and
    // the one text item.
    EXPECT_EQ(eval(wide_decl).belt.size(), 2u);
}

TEST(LayoutEvaluator, AComputedPartWithoutItsRoutineNamesTheKind) {
    // The declaration claims a computed size but its routine is null. Evaluation must stop with a
    // message that names the panel kind, which is the "Test" set by eval.
    const decl::PanelDecl broken{.main_cells = decl::Cells::Computed{nullptr}, .cross_cells = decl::Cells::fixed(1)};
    EXPECT_FATAL(eval(broken), "the Test panel declares its main cells as computed but names no routine for it");
}

TEST(LayoutEvaluator, RepeatsAndTheirLabels) {
    // Two labels for three repeats, so the last one has to fall back on the slot's own label.
    constexpr std::optional<std::string_view> labels[] = {"A", "B"};
    // The first repeat has a count of zero and must add no slots. The second steps both the
    // parameter id and the position: copies 0, 1 and 2 get parameters 0, 1 and 2 and main cells 0,
    // 2 and 4.
    const decl::SlotRepeat repeats[] = {
        {.step = decl::IdStep::PlusIndex{}, .slot = kKnob, .count = decl::Cells::fixed(0), .labels = labels},
        {.step = decl::IdStep::PlusIndex{},
         .slot = kKnob,
         .count = decl::Cells::fixed(3),
         .labels = labels,
         .position_step = {2, 0, 0, 0}},
    };
    const decl::PanelDecl d{
        .main_cells = decl::Cells::fixed(6), .cross_cells = decl::Cells::fixed(2), .slot_repeats = repeats};
    const PanelDescriptor p = eval(d);
    // An assertion rather than an expectation, because the loop below indexes three slots.
    ASSERT_EQ(p.slots.size(), 3u);
    const char* names[] = {"A", "B", "Gain"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* k = p.slots[i].widget.spec.get_if<KnobSpec>();
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->label, names[i]);
        EXPECT_EQ(k->param, ParamId{i});
        EXPECT_EQ(p.slots[i].cell[0], 2 * i);
    }
}

TEST(LayoutEvaluator, TeleportChannelLabelsAndHints) {
    vantel_dsp::layout_ctx::TeleportMap map;
    vantel_dsp::layout_ctx::Carrying carried;
    carried.signals[0] = {"", "Phasor", "", false};
    carried.signals[1] = {"Saw", "", "", false};
    // The signals are filed under module 5, the id eval puts into its input; under another id the
    // ports would not find them.
    map.replace({vantel_core::ids::ModuleId{5}}, {{vantel_core::ids::ModuleId{5}, carried}}, {});
    // Three ways of taking over a carried signal: the first port reads signal 0, the second reads
    // signal 1 and is renamed by it, and the third reads signal 1 too but keeps its own tag.
    const decl::PortDeclData ports[] = {
        decl::PortDeclData::signal_in("1", 0, decl::PortGlyph::Circle).with_from_teleport(0),
        decl::PortDeclData::signal_in("2", 1, decl::PortGlyph::Circle).with_from_teleport(1),
        decl::PortDeclData::signal_in("3", 2, decl::PortGlyph::Circle).with_from_teleport(1).with_keep_tag(),
    };
    const decl::PanelDecl d{.main_cells = decl::Cells::fixed(2), .cross_cells = decl::Cells::fixed(2), .ports = ports};
    const PanelDescriptor p = eval(d, {}, std::nullopt, 0, &map);
    // The first port keeps "1" although it has a signal, so a carried signal can supply the hint
    // without replacing the label.
    EXPECT_EQ(p.ports[0].label, "1");
    EXPECT_EQ(p.ports[0].hint, carried.signals[0].hint_text());
    EXPECT_EQ(p.ports[1].label, "Saw");
    // Keeping the tag affects only the label: this port has the same hint as the one before it.
    EXPECT_EQ(p.ports[2].label, "3");
    EXPECT_EQ(p.ports[1].hint, carried.signals[1].hint_text());
    EXPECT_EQ(p.ports[2].hint, carried.signals[1].hint_text());
}

TEST(LayoutEvaluator, ATrackerShowsItsLongestPatternsRows) {
    // The patterns have 32 and 48 rows, so the expected 48 is the longest of them; it is neither
    // their sum of 80 nor the length of the first.
    vantel_dsp::song_data::SequencerPatternData song;
    song.patterns.push_back(vantel_dsp::formats::explode::Pattern::empty(32, 2));
    song.patterns.push_back(vantel_dsp::formats::explode::Pattern::empty(48, 2));
    vantel_dsp::layout_ctx::SongDataRegistry songs;
    // The registry is keyed by module id, so this must be the id the tracker is created with
    // below.
    songs.set(vantel_core::ids::ModuleId{1},
              std::make_shared<const vantel_dsp::song_data::SequencerPatternData>(std::move(song)));
    Module m = Module::create(K::TrackerSequencer, vantel_core::ids::ModuleId{1});
    const PanelDescriptor d =
        dispatch::dispatch_build(vantel_panel_decl::orient::PortFlow::Forward, m, {.songs = &songs});
    // Starts empty so that a panel without a pattern widget fails the comparison instead of
    // passing unnoticed.
    std::optional<std::uint32_t> rows;
    for (const auto& s : d.slots)
        if (const auto* t = s.widget.spec.get_if<TrackerPatternSpec>()) rows = t->visible_rows;
    EXPECT_EQ(rows, 48u);
}

TEST(LayoutEvaluator, DispatchReadsTheLiveModule) {
    const PanelDescriptor tracker = build(K::TrackerSequencer);
    // The row check sits inside a condition, so without this flag the test would pass even if no
    // slot held a pattern widget.
    bool found = false;
    for (const auto& s : tracker.slots)
        if (const auto* t = s.widget.spec.get_if<TrackerPatternSpec>()) {
            // With no song data in the context the pattern widget shows 64 rows.
            EXPECT_EQ(t->visible_rows, 64u);
            found = true;
        }
    EXPECT_TRUE(found);

    Module bank = Module::create(K::Bank, vantel_core::ids::ModuleId{1});
    const auto values = bank.layout_values();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].first, LayoutParamId{0});
    // The type matters as well as the id, since the evaluator tells a U16 from a U8 when it reads
    // a layout value.
    EXPECT_NE(values[0].second.get_if<ParamValue::U16>(), nullptr);
    EXPECT_EQ(values[1].first, LayoutParamId{1});
    EXPECT_TRUE(Module::create(K::Vca, vantel_core::ids::ModuleId{1}).layout_values().empty());

    // The Mixer's rows follow the connected inputs.
    const auto& mixer = vantel_dsp::modules::layouts::layout_of(K::Mixer);
    // Bit n of the mask stands for input n, so 0b101 marks inputs 0 and 2 as connected.
    const PanelDescriptor open = eval(mixer, {}, std::nullopt, 0b101);
    const PanelDescriptor none = eval(mixer, {}, std::nullopt, 0);
    // Collects input indices in port order and leaves outputs out, so the comparison is about
    // order as well as membership.
    auto inputs = [](const PanelDescriptor& d) {
        std::vector<std::uint64_t> out;
        for (const auto& p : d.ports)
            if (p.direction == 0) out.push_back(p.index);
        return out;
    };
    // The connected inputs 0 and 2 come first and the unconnected input 1 follows; with nothing
    // connected the order is plain 0, 1, 2.
    EXPECT_EQ(inputs(open), (std::vector<std::uint64_t>{0, 2, 1}));
    EXPECT_EQ(inputs(none), (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST(LayoutMenus, StaticRowsCheckTheStoreAndAskForTheOtherValue) {
    vantel::engine::ui_param_store::UiParamStore store;
    Module vca = Module::create(K::Vca, vantel_core::ids::ModuleId{3});
    // Copies the module's values into the store before the menu is built, since the rows take
    // their marks from the store and not from the module.
    vantel::engine::ui_param_store::seed_module(store, vca);
    const PanelDescriptor d = dispatch::dispatch_build(vantel_panel_decl::orient::PortFlow::Forward, vca, {});
    // The module id has to match the one that was seeded, because the store keeps values per
    // module.
    auto menu = (*d.menu)(MenuBuildContext{.store = &store, .module = vantel_core::ids::ModuleId{3}}, MenuContext{});
    EXPECT_TRUE(checked(menu.items[1]));
    EXPECT_FALSE(checked(menu.items[2]));
    // Choosing a row changes nothing by itself; it returns a request. The unchecked "Add" row asks
    // for parameter 1 to become the U8 value 1.
    const auto asked = choose(menu.items[2]);
    ASSERT_TRUE(asked);
    const auto* set = std::get_if<req::SetParam>(&asked->v);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->param, ParamId{1});
    EXPECT_EQ(set->value, ParamValue{ParamValue::U8{1}});

    Module clock = Module::create(K::Clock, vantel_core::ids::ModuleId{4});
    vantel::engine::ui_param_store::seed_module(store, clock);
    // Turned on in the store alone after seeding, so a checked row proves that the menu reads the
    // store and not the module's own state.
    store.set_toggle(vantel_core::ids::ModuleId{4}, ToggleId{2}, true);
    const PanelDescriptor c = dispatch::dispatch_build(vantel_panel_decl::orient::PortFlow::Forward, clock, {});
    auto rows =
        (*c.menu)(MenuBuildContext{.store = &store, .module = vantel_core::ids::ModuleId{4}}, MenuContext{}).items;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(label_of(rows[1]), "Reset on Run");
    EXPECT_TRUE(checked(rows[1]));
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(mark_of(rows[i]));
        // Toggles are independent of one another, so their marks are not radio marks, unlike the
        // two CV source rows of the Vca.
        EXPECT_FALSE(mark_of(rows[i])->radio);
        const auto asked_toggle = choose(rows[i]);
        ASSERT_TRUE(asked_toggle);
        const auto* t = std::get_if<req::SetToggle>(&asked_toggle->v);
        ASSERT_NE(t, nullptr);
        // A toggle row asks for the opposite of what it shows: "Reset on Run" is checked, so
        // choosing it asks for off.
        EXPECT_EQ(t->on, !checked(rows[i]));
    }
}

TEST(LayoutMenus, KindRowsComeFirstThenASeparatorThenTheStaticRows) {
    const decl::MenuDecl entries[] = {decl::MenuDecl::toggle(ToggleId{0}, "Static")};
    // Stands in for the rows a module kind builds at run time; a heading is enough to show where
    // they land.
    auto kind_rows = [](const MenuBuildContext&) { return std::vector<MenuItem>{MenuItem::heading("Dynamic")}; };
    const auto both = evaluator::apply_static_menu(entries, kind_rows);
    const MenuContext panel{MenuContext::Panel{vantel_core::ids::ModuleId{9}}};
    const auto menu = (*both)(MenuBuildContext{}, panel);
    // The context the menu was opened with is handed back in the result, here a panel context for
    // module 9.
    EXPECT_EQ(menu.context, panel);
    const auto& rows = menu.items;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(label_of(rows[0]), "Dynamic");
    EXPECT_TRUE(std::holds_alternative<MenuItem::Separator>(rows[1].v));
    EXPECT_EQ(label_of(rows[2]), "Static");
    EXPECT_FALSE(checked(rows[2]));  // a toggle the store does not hold shows unchecked
    // With no static rows to divide off, the separator is left out and the single dynamic row
    // remains.
    EXPECT_EQ((*evaluator::apply_dynamic_menu(kind_rows))(MenuBuildContext{}, panel).items.size(), 1u);
}

TEST(LayoutResize, StepsAndThePreview) {
    const PanelDescriptor seq = build(K::Seq);
    // Only the main axis can be resized, and the dereference on the next line relies on this
    // assertion.
    ASSERT_TRUE(seq.resize && seq.resize->axes.main && !seq.resize->axes.cross);
    const auto& steps = *seq.resize->axes.main;
    ASSERT_EQ(steps.extents.size(), 16u);
    // Sixteen extents from 88 to 1048 span 960 over 15 steps, an average of 64 per step, which is
    // two cells of 24 with their gaps of 8.
    EXPECT_EQ(steps.extents.front(), 88.0f);
    EXPECT_EQ(steps.extents.back(), 1048.0f);

    const auto& seq_decl = vantel_dsp::modules::layouts::layout_of(K::Seq);
    // The declaration is evaluated directly, with no layout values, so the current step has no
    // parameter to come from.
    EXPECT_EQ(eval(seq_decl).resize->axes.main->current, 1);  // no parameter: the minimum

    const PanelDescriptor rx = build(K::TeleRx);
    ASSERT_TRUE(rx.resize);
    EXPECT_FALSE(rx.resize->axes.main);
    EXPECT_TRUE(rx.resize->axes.cross);
    EXPECT_EQ(rx.resize->handle_size, 12.0f);
    EXPECT_TRUE(rx.resize->mirrored);

    const decl::SlotDecl knobs[] = {kKnob.with_span(2, 2)};
    // The main length follows layout parameter 0 and the resize range is 2 to 4, so the stored
    // value 3 lies inside it and becomes the current step.
    const decl::PanelDecl sized{.resize = decl::ResizeDecl{decl::ResizeDecl::Main{{LayoutParamId{0}, 2, 4}}},
                                .main_cells = decl::Cells::FromParam{LayoutParamId{0}, 1, 0, 1, 10},
                                .cross_cells = decl::Cells::fixed(2),
                                .slots = knobs};
    const PanelDescriptor s = eval(sized, {{LayoutParamId{0}, ParamValue::U16{3}}});
    EXPECT_EQ(s.resize->axes.main->current, 3);
    // The preview is asked for 4 cells while the panel stands at 3, so the skeleton must be laid
    // out for the requested size, not the current one.
    const auto skeleton = (*s.resize->preview)({.main = std::uint16_t{4}}, {});
    ASSERT_EQ(skeleton.knobs.size(), 1u);
    // The knob spans 2 by 2 cells, or 2 * 24 + 8 = 56 px a side; 4 px off each side leaves 48.
    EXPECT_EQ(skeleton.knobs[0].diameter, 48.0f);
    EXPECT_EQ(skeleton.knobs[0].label, "Gain");
    // Four cells of 24 and three gaps of 8 make 96 + 24 = 120.
    EXPECT_EQ(skeleton.frame.w, 120.0f);  // four cells
    // The ring of a 48 px knob is 19.917 across half, so the centre rises by 4.083.
    EXPECT_NEAR(skeleton.knobs[0].y, 28.0f - 4.083f, 0.01f);

    // The main cells are fixed at a valid count, so the only thing to refuse is the resize range,
    // whose minimum of 5 is above its maximum of 4. The refusal comes during evaluation, before a
    // preview is requested.
    const decl::PanelDecl inverted{.resize = decl::ResizeDecl{decl::ResizeDecl::Main{{LayoutParamId{0}, 5, 4}}},
                                   .main_cells = decl::Cells::fixed(1),
                                   .cross_cells = decl::Cells::fixed(1)};
    EXPECT_FATAL(eval(inverted), "min > max. min = 5, max = 4");
}
