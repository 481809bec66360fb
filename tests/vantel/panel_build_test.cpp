/*
 * Builds module panels from descriptors and checks what comes of them: ports, slots, badges,
 * motions, widgets, handles and cord ends. Most tests go through Vca, which asks a live VCA module
 * for its descriptor and applies it together with the cords arriving at input 1; the later ones
 * hand-write a descriptor and pass it to built(). In both, the layout snapshot is taken first and
 * the descriptor is then moved into apply_descriptor. Building a second time on the same panel is
 * a rebuild in place, and several tests depend on what survives it. The last two tests run over
 * the module kinds and over the arithmetic of the attenuation badge.
 */
#include <gtest/gtest.h>

#include "resize_steps.hpp"
#include "support/expect_fatal.hpp"
#include "vantel/cord/store.hpp"
#include "vantel/cord/tuning.hpp"
#include "vantel/cord/wiring.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/dispatch.hpp"
#include "vantel/layout/panel_build.hpp"
#include "vantel/widgets/random.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module.hpp"

using namespace vantel::layout::module_panel;
namespace ph = vantel::widgets::port_handle;
using vantel::layout::descriptor::PanelDescriptor;
using vantel_core::ids::InputAddr;
using vantel_core::ids::OutputAddr;
using vantel_dsp::module::InputPolicy;
using vantel_dsp::modules::Module;
using vantel_dsp::modules::ModuleDiscriminants;
using vantel_panel_decl::orient::PortFlow;

namespace {

// The module at the receiving end of the cords made by cord(). Its number also turns up in the
// fatal message about two widgets sharing a key.
constexpr ModuleId kVca{20};

// Names a cord by its two ends. Left out, `in_port` is 1, the VCA's multi-input CV; pass 0 to
// reach the single input I, as cord(5, 0, 0) does.
CordId cord(std::uint64_t from, std::uint64_t out_port, std::uint64_t in_port = 1) {
    return CordId{OutputAddr{ModuleId{from}, {out_port}}, InputAddr{kVca, {in_port}}};
}

// A VCA's panel built from its declaration, with `cv` arriving at its CV input (input 1).
struct Vca {
    ModulePanel panel = ModulePanel::for_module(ModuleDiscriminants::Vca, kVca, 1);
    std::vector<InputPolicy> policies = input_policies_of(ModuleDiscriminants::Vca);

    // Calling this again on the same Vca rebuilds the panel it already has, so the view state from
    // the first build is there for the second to keep or drop.
    void build(const std::vector<PanelCord>& cv) {
        Module m = Module::create(ModuleDiscriminants::Vca, kVca);
        PanelDescriptor d = vantel::layout::dispatch::dispatch_build(panel.port_flow, m, {});
        // The snapshot has to come before apply_descriptor, which takes `d` by move and leaves
        // nothing here to rely on.
        panel.layout = LayoutSnapshot::of(d);
        // The outer index is the input port: nothing for input 0, `cv` for input 1.
        const std::vector<std::vector<PanelCord>> cords{{}, cv};
        apply_descriptor(panel, std::move(d), {}, cords, policies);
    }
    // Puts the signal inputs into words in panel order: "3:1" for a multi-input slot fed by port 1
    // of module 3, "vacancy" for an empty slot, "single" for an ordinary input. Ports with another
    // role, such as the output, are left out.
    std::vector<std::string> slots() const {
        std::vector<std::string> out;
        for (const auto& p : panel.ports) {
            const auto* in = std::get_if<ph::SignalIn>(&p.role);
            if (!in) continue;
            if (const auto* s = std::get_if<ph::MultiSlot>(&in->slot))
                out.push_back(std::to_string(s->source.module_id.value) + ":" +
                              std::to_string(s->source.port_idx.value));
            else if (std::holds_alternative<ph::Vacancy>(in->slot))
                out.push_back("vacancy");
            else
                out.push_back("single");
        }
        return out;
    }
};

}  // namespace

TEST(PanelBuild, TheVcaHasItsPortsMenuAndSize) {
    Vca v;
    v.build({});
    const ModulePanel& p = v.panel;
    // Panel order is not port order: CV comes first although it is input 1, and I, input 0, comes
    // second. Tests that index `ports` rely on this.
    ASSERT_EQ(p.ports.size(), 3u);
    EXPECT_EQ(p.ports[0].name, "CV");
    EXPECT_EQ(p.ports[1].name, "I");
    EXPECT_EQ(p.ports[2].name, "O");
    EXPECT_TRUE(p.menu);
    EXPECT_FALSE(p.layout->stale);
    EXPECT_EQ(p.layout->logical_ports.size(), 3u);
    EXPECT_GT(p.size[0], 0.0f);
    EXPECT_EQ(p.size, p.layout_cache.outer);
    // One vacancy without cords; the single input is one port whatever reaches it.
    EXPECT_EQ(v.slots(), (std::vector<std::string>{"vacancy", "single"}));
    // Every port starts with a resting motion at the place the layout gave it.
    EXPECT_EQ(p.view.motions.size(), 3u);
    // A first build has no earlier place to slide from, so nothing may be moving.
    EXPECT_EQ(p.view.motions.animating(), 0u);
    const PortMotion out = p.motion_for({kVca, ph::SignalOut{0}});
    EXPECT_EQ(out.position, p.ports[2].rest);
}

// The cords go in as 7:1, 3:1, 3:0 and come out ordered by module and then by port: 3:0, 3:1, 7:1.
// With cords present the vacancy is gone, so the panel has three CV slots, then I, then O.
TEST(PanelBuild, MultiInputSlotsAreSortedBySourceAndCarryBadges) {
    Vca v;
    v.build({{cord(7, 1), 0.5f}, {cord(3, 1), 0.25f}, {cord(3, 0), 1.0f}});
    EXPECT_EQ(v.slots(), (std::vector<std::string>{"3:0", "3:1", "7:1", "single"}));
    ASSERT_EQ(v.panel.view.attens.size(), 3u);
    EXPECT_EQ(v.panel.view.attens.at(cord(7, 1)).value, 0.5f);
    // The cord carries a value but no mode; the mode comes from the input policy handed to the
    // build.
    EXPECT_EQ(v.panel.view.attens.at(cord(7, 1)).mode, vantel::widgets::atten::AttenWidget::Mode::Bipolar);
    // Each slot's handle finds it, and carries its badge.
    for (std::size_t i = 0; i < 3; ++i) {
        // A round trip: the handle made from a port must lead back to that same position, even
        // with three slots sharing input 1.
        const PortHandle h = v.panel.handle_for(v.panel.ports[i]);
        const auto found = v.panel.find_port(h);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->index, i);
        EXPECT_TRUE(v.panel.footprint_of(v.panel.ports[i]));
    }
    // Port 3 is the single input I, which has no attenuation and therefore no badge to give a
    // footprint.
    EXPECT_FALSE(v.panel.footprint_of(v.panel.ports[3]));
}

// The first build holds slots 3:1 and 7:1, the second 7:1 alone. What belongs to the surviving
// cord must carry over though its position changes from 1 to 0, and what belonged to the removed
// cord must go.
TEST(PanelBuild, RebuildKeepsSurvivingBadgesAndMotionsAndFindsMovedSlots) {
    Vca v;
    v.build({{cord(7, 1), 0.5f}, {cord(3, 1), 0.25f}});
    // These handles name the slot by its source and not by its position in the panel, which is why
    // they can be made once and used on both sides of the rebuild.
    const PortHandle seven{kVca, ph::SignalIn{1, ph::MultiSlot{OutputAddr{ModuleId{7}, {1}}}}};
    const PortHandle three{kVca, ph::SignalIn{1, ph::MultiSlot{OutputAddr{ModuleId{3}, {1}}}}};
    ASSERT_EQ(v.panel.find_port(seven)->index, 1u);
    // The second build passes 0.5 for this cord again, so finding 0.75 afterwards shows that the
    // badge's own value wins over the one read from the cord.
    v.panel.view.attens.at(cord(7, 1)).value = 0.75f;  // nudged since the module's cords were read
    v.panel.view.motions.animate(seven, PortMotion{}, vantel_panel_decl::orient::Edge::TrailSide, 1, v.panel.size[1],
                                 v.panel.size[0], v.panel.size[1]);
    // One frame is run so that the progress saved below is that of a slide under way.
    v.panel.view.motions.tick(1.0f / 60.0f, v.panel.size[0], v.panel.size[1]);
    // Kept as a copy, because the rebuild works on the very motions this was read from.
    const PortMotion sliding = *v.panel.view.motions.get(seven);

    v.build({{cord(7, 1), 0.5f}});
    // The slot moved to the front; its handle still finds it.
    EXPECT_EQ(v.panel.find_port(seven)->index, 0u);
    // With its cord gone the handle finds nothing. It does not fall back to the input's first
    // slot, as port_for_cord does for a cord without a slot.
    EXPECT_FALSE(v.panel.find_port(three));
    EXPECT_EQ(v.panel.view.attens.size(), 1u);
    EXPECT_EQ(v.panel.view.attens.at(cord(7, 1)).value, 0.75f);
    ASSERT_TRUE(v.panel.view.motions.get(seven));
    EXPECT_EQ(v.panel.view.motions.get(seven)->progress, sliding.progress);
    EXPECT_EQ(v.panel.view.motions.animating(), 1u);
    EXPECT_FALSE(v.panel.view.motions.get(three));
}

// The VCA's descriptor brings no resize spec, and applying it must leave the one on the panel
// alone; the odd handle size of 3 marks it as the same one.
TEST(PanelBuild, AbsentResizeSpecKeepsTheOldOne) {
    Vca v;
    v.panel.resize = ResizeSpec{};
    v.panel.resize->handle_size = 3.0f;
    v.build({});
    ASSERT_TRUE(v.panel.resize);
    EXPECT_EQ(v.panel.resize->handle_size, 3.0f);
}

TEST(PanelHandles, LookupsOverTheVcasPorts) {
    Vca v;
    v.build({{cord(7, 1), 0.5f}, {cord(3, 0), 0.5f}});
    const ModulePanel& p = v.panel;
    // Another module's handle finds nothing.
    EXPECT_FALSE(p.find_port({ModuleId{99}, ph::SignalOut{0}}));
    // The single input, the output, and the first slot of the multi-input.
    EXPECT_EQ(p.get_port(Direction::In, 0)->port->name, "I");
    EXPECT_EQ(p.get_port(Direction::Out, 0)->port->name, "O");
    // Input 1 has two slots, and asking for it by port index gives the first, 3:0 at position 0.
    EXPECT_EQ(p.get_port(Direction::In, 1)->index, 0u);
    EXPECT_FALSE(p.get_port(Direction::Out, 1));
    // A cord finds its own slot; a cord into the single input finds that input.
    EXPECT_EQ(p.port_for_cord(cord(7, 1))->index, 1u);
    // The source plays no part for a single input: module 5 has no cord here and the lookup still
    // gives I.
    EXPECT_EQ(p.port_for_cord(cord(5, 0, 0))->port->name, "I");
    EXPECT_EQ(p.port_for_cord(cord(5, 0, 1))->index, 0u);  // no slot of its own yet: the input's first
    EXPECT_EQ(p.signal_idx_of(p.ports[0]), 1u);
    EXPECT_TRUE(p.input_is_multi(1));
    EXPECT_FALSE(p.input_is_multi(0));
    const auto facts = p.port_facts({kVca, ph::SignalOut{0}});
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->label, "O");
    // Input 1 is listed once although two slots show it, and the order is that of the panel, CV
    // before I.
    EXPECT_EQ(p.signal_ports(Direction::In), (std::vector<std::uint64_t>{1, 0}));
    EXPECT_EQ(p.trunk_in(), 0u);
    // A port the panel does not have rests at the corner.
    EXPECT_EQ(p.motion_for({kVca, ph::SignalOut{4}}).position, (vantel::graphics::Point{0, 0}));
}

// A visual port and the logical port it points at must agree in kind. handle_for stops the program
// on a mismatch and names both sides, so a damaged panel cannot yield a plausible handle.
TEST(PanelHandles, AMismatchedLogicalPortIsFatal) {
    Vca v;
    v.build({});
    ModulePanel& p = v.panel;
    // The logical index stays 2, which is still the signal output, so role and metadata now
    // contradict each other.
    p.ports[2].role = ph::VoiceHold{Direction::Out, 0};
    EXPECT_FATAL((void)p.handle_for(p.ports[2]),
                 "VisualRole / LogicalPortMeta kind mismatch at logical_idx 2: VoiceHold { dir: Out, channel: 0 } vs "
                 "Signal { port_idx: 0, glyph: Circle }");
    // The role is still the wrong one here, yet the message is about the range: the index has to
    // be checked before there is any metadata to compare with.
    p.ports[2].logical_idx = 9;
    EXPECT_FATAL((void)p.handle_for(p.ports[2]), "logical_idx 9 out of range (logical_meta len = 3)");
}

// A cord's end is the panel's origin plus the port's place on it. Both can move, the origin while
// the panel glides and the place while the port slides, and the store must follow either without
// redoing the work on still frames.
TEST(PanelHandles, RefreshEndpointsPutsACordEndOnALandingPanelsPort) {
    using vantel::cord::Cord;
    using vantel::cord::CordStore;
    Vca v;
    v.build({});
    PanelMap panels;
    // From here on the panel lives in the map and `v.panel` is moved from, so the test goes on
    // through `p`.
    ModulePanel& p = panels[kVca] = std::move(v.panel);
    p.placement.v = PanelPlacement::Settled{{0, 0}};
    PanelManipulator(p).land(2, 1, landing_spring());
    // Three frames put the panel somewhere along its glide, so the end is checked against a moving
    // origin and not a settled one.
    for (int i = 0; i < 3; ++i) PanelManipulator(p).advance_landing(1.0f / 60.0f);

    CordStore store = CordStore::make();
    vantel::cord::wiring::Wiring wiring;
    static const vantel::cord::RouteTuning tuning;
    // The ends given here are placeholders; the refresh has to replace the far one. The source,
    // module 3, has no panel in the map, so only the end at the VCA is checked.
    vantel::cord::CordsManipulator(store, wiring)
        .insert_signal(cord(3, 0, 0), Cord::make({{0, 0}, {1, 0}}, {{0, 0}, {-1, 0}}, tuning), 1.0f, false);
    store.refresh_endpoints(panels);
    const Cord* c = store.signal_get(cord(3, 0, 0));
    ASSERT_TRUE(c);
    const auto origin = *p.pos();
    const auto& in = p.ports[1];
    EXPECT_EQ(c->end.position, (vantel::graphics::Point{origin.x + in.rest.x, origin.y + in.rest.y}));
    EXPECT_EQ(c->end.direction, in.rest_normal);

    // A still frame leaves the cords alone; the glide and a port's motion each move the end.
    const std::uint64_t walks = store.endpoint_walks();
    // The walk count tells whether a refresh did any work: nothing has moved since the last one,
    // so it stays as it was.
    store.refresh_endpoints(panels);
    EXPECT_EQ(store.endpoint_walks(), walks);
    PanelManipulator(p).advance_landing(1.0f / 60.0f);
    store.refresh_endpoints(panels);
    EXPECT_EQ(store.endpoint_walks(), walks + 1);
    EXPECT_EQ(c->end.position, (vantel::graphics::Point{p.pos()->x + in.rest.x, p.pos()->y + in.rest.y}));
    const PortHandle h = p.handle_for(in);
    vantel::widgets::port_dynamic::PortMotion aside = *p.view.motions.get(h);
    // Five units off the rest position. The end must then follow the motion, since `rest` itself
    // has not changed.
    aside.position = {in.rest.x + 5, in.rest.y};
    p.view.motions.insert(h, aside);
    store.refresh_endpoints(panels);
    EXPECT_EQ(store.endpoint_walks(), walks + 2);
    EXPECT_EQ(c->end.position, (vantel::graphics::Point{p.pos()->x + in.rest.x + 5, p.pos()->y + in.rest.y}));
}

TEST(PanelService, ShapingParametersMarkTheMirrorStaleAndToggledButtonsFlash) {
    Vca v;
    v.build({});
    ModulePanel& p = v.panel;
    // The descriptor says which parameters its layout follows; give it one.
    static const vantel_core::param::ParamId kShaping[] = {vantel_core::param::ParamId{5}};
    // Only parameter 5 is listed as shaping the layout, so a change of parameter 0 leaves the
    // snapshot fresh and a change of 5 makes it stale.
    p.layout->descriptor.shaping_params = kShaping;
    p.notify_param(vantel_core::param::ParamId{0}, vantel_core::param::ParamValue::F32{1});
    EXPECT_FALSE(p.layout->stale);
    p.notify_param(vantel_core::param::ParamId{5}, vantel_core::param::ParamValue::F32{1});
    EXPECT_TRUE(p.layout->stale);

    // A button bound to toggle 2 in the body; only a flash on its toggle lights it.
    vantel::layout::widget_spec::ButtonSpec button;
    button.toggle = vantel_core::param::ToggleId{2};
    // The last field lists the toggles the widget answers to, and it is what links toggle 2 to
    // this button.
    p.widgets.push_back({vantel::layout::widget_spec::WidgetSpec{button}.realize(0, 20, 20, nullptr),
                         std::nullopt,
                         {},
                         0,
                         {button.toggle}});
    // Neither of these may light anything: toggle 2 is bound but goes off, and toggle 3 goes on
    // but has no button on the panel.
    p.notify_toggle(vantel_core::param::ToggleId{2}, false);
    p.notify_toggle(vantel_core::param::ToggleId{3}, true);
    EXPECT_EQ(p.view.leds.button(vantel_core::param::ToggleId{2}).flash, 0.0f);
    EXPECT_EQ(p.view.leds.button(vantel_core::param::ToggleId{3}).flash, 0.0f);
    p.notify_toggle(vantel_core::param::ToggleId{2}, true);
    EXPECT_EQ(p.view.leds.button(vantel_core::param::ToggleId{2}).flash, 1.0f);
}

namespace {

namespace ws = vantel::layout::widget_spec;
using vantel::layout::descriptor::SlotDecl;
using vantel::layout::descriptor::WidgetDecl;

// Places a widget in row 0 at column `x`; the column later serves as part of the key for widgets
// bound to nothing.
SlotDecl slot(ws::WidgetSpec spec, std::uint16_t x) {
    SlotDecl s{WidgetDecl{std::move(spec)}};
    s.cell = {x, 0};
    return s;
}

// The hand-written counterpart of Vca::build, without cords. The descriptor is taken by value, so
// callers can alter theirs and build again.
ModulePanel built(PanelDescriptor d) {
    ModulePanel p = ModulePanel::for_module(ModuleDiscriminants::Vca, kVca, 1);
    p.layout = LayoutSnapshot::of(d);
    apply_descriptor(p, std::move(d), {}, {}, input_policies_of(ModuleDiscriminants::Vca));
    return p;
}

// On by default, so a test that wants the toggle off has to write that to the store itself.
ws::ButtonSpec button_for(std::uint64_t toggle) {
    ws::ButtonSpec b;
    b.toggle = vantel_core::param::ToggleId{toggle};
    b.default_on = true;
    return b;
}

}  // namespace

TEST(PanelBuild, WidgetsAreRealisedAndKeyedByWhatTheyAreBoundTo) {
    Vca v;
    v.build({});
    ASSERT_EQ(v.panel.widgets.size(), 1u);
    EXPECT_EQ(v.panel.widgets[0].kind.discriminant().kind, vantel::widgets::WidgetKindDiscriminant::Fader);
    EXPECT_EQ(v.panel.widgets[0].key, (vantel::widgets::WidgetKey{vantel_core::param::ParamId{0}}));
    EXPECT_EQ(v.panel.widgets[0].centre.x, v.panel.layout_cache.widgets[0].centre[0]);

    PanelDescriptor d;
    d.main_cells = 3;
    d.cross_cells = 1;
    d.slots = {slot(button_for(1), 0), slot(ws::IconSpec{}, 1), slot(button_for(1), 2)};
    // Both buttons answer to toggle 1 and would share a key, which makes lookups ambiguous, so the
    // build stops. `d` is copied into built() and can be mended and used again below.
    EXPECT_FATAL(built(d), "two widgets on ModuleId(20)'s body go by one key");
    d.slots[2] = slot(button_for(2), 2);
    const ModulePanel p = built(d);
    ASSERT_EQ(p.widgets.size(), 3u);
    // An icon is bound to no parameter or toggle, so its key is its cell, here column 1.
    EXPECT_EQ(std::get<vantel::widgets::SlotKey>(p.widgets[1].key.v).x, 1);
    EXPECT_EQ(p.widget({vantel_core::param::ToggleId{2}}), &p.widgets[2]);
    EXPECT_EQ(p.widget({vantel::widgets::BeltSlotKey{0}}), nullptr);
}

TEST(PanelBuild, ABackdropFillsThePanelOrItsOpenSectionAndAClosedSectionHasNone) {
    PanelDescriptor d;
    d.main_cells = 5;
    d.cross_cells = 2;
    d.backdrop = WidgetDecl{ws::ScopeSpec{}};
    const ModulePanel plain = built(d);
    ASSERT_EQ(plain.widgets.size(), 1u);
    // For a backdrop `centre` holds the corner of the area it fills, not the middle: (0, 0) for a
    // whole panel and the section's corner further down.
    EXPECT_EQ(plain.widgets[0].centre, (vantel::graphics::Point{0, 0}));
    EXPECT_EQ(plain.widgets[0].key, vantel::widgets::WidgetKey{});

    // A section without a placement is closed. The backdrop then belongs to the section and not to
    // the panel, so no widget is made.
    d.section =
        vantel::layout::descriptor::PanelSection{{}, 2, vantel_panel_decl::edge_set::EdgeSet::all(), std::nullopt};
    const ModulePanel closed = built(d);
    EXPECT_TRUE(closed.widgets.empty());
    EXPECT_FALSE(closed.section_face);

    // Tail is the right-hand edge, so the face's normal points to (1, 0).
    d.section->placement = vantel_panel_decl::orient::Edge::Tail;
    const ModulePanel open = built(d);
    ASSERT_EQ(open.widgets.size(), 1u);
    ASSERT_TRUE(open.layout_cache.section);
    const auto& area = *open.layout_cache.section;
    EXPECT_EQ(open.widgets[0].centre, (vantel::graphics::Point{area.x, area.y}));
    const auto& scope = *open.widgets[0].kind.get_if<vantel::widgets::display::DisplayKind>();
    EXPECT_EQ(scope.size()[0], area.w);
    ASSERT_TRUE(open.section_face);
    EXPECT_EQ(open.section_face->normal, (vantel::graphics::Point{1, 0}));
}

TEST(PanelAccess, OpeningSkipsExemptWidgetsOnlyWhenRandomisingAndNeverTheBelt) {
    PanelDescriptor d;
    d.main_cells = 2;
    d.cross_cells = 1;
    d.slots = {slot(button_for(1), 0), slot(button_for(2), 1)};
    d.slots[1].widget.flag = 1;  // left alone by randomising
    d.belt.push_back({button_for(3)});
    ModulePanel p = built(d);
    ASSERT_EQ(p.belt_widgets.size(), 1u);
    vantel::engine::ui_param_store::UiParamStore store;
    vantel::engine::ui_param_store::seed_default(store, ModuleDiscriminants::Vca, kVca);
    // The buttons default to on, so all three are put into a known state before being opened.
    for (std::uint64_t t = 1; t <= 3; ++t) store.set_toggle(kVca, vantel_core::param::ToggleId{t}, false);
    const vantel::engine::ui_param_store::Settings settings(store, kVca);
    vantel::widgets::random::Random rng(7);
    // With 0 nothing is exempt and both body buttons are opened; with 1 the button whose flag is 1
    // is skipped, leaving one. The belt's button is in neither count, which would otherwise be 3
    // and 2.
    EXPECT_EQ(p.open(0, settings, rng).size(), 2u);
    EXPECT_EQ(p.open(1, settings, rng).size(), 1u);
    // The belt is opened only by its own key.
    EXPECT_TRUE(p.open_widget({vantel::widgets::BeltSlotKey{0}}, 0, settings, rng));
    EXPECT_FALSE(p.open_widget({vantel::widgets::BeltSlotKey{1}}, 0, settings, rng));
    // A belt slot's centre is its rectangle's, found in the layout.
    const auto& r = p.layout_cache.belt_slots[0].rect;
    EXPECT_EQ(p.widget_centre({vantel::widgets::BeltSlotKey{0}}),
              (vantel::graphics::Point{r.x + r.w / 2, r.y + r.h / 2}));
}

TEST(PanelAccess, TypedNamesPreferTheBeltAndIgnoreEmptyOnes) {
    using vantel::widgets::title::Title;
    ModulePanel p;
    // Makes a title without a key; the name lookup goes by the widget's kind and text, so none is
    // needed until text_entry is asked.
    const auto title = [](std::string text) {
        return vantel::widgets::widget::Widget{
            Title(std::move(text), vantel_core::param::LayoutParamId{0}), {}, {}, 0, {}};
    };
    EXPECT_FALSE(p.typed_name());
    p.widgets.push_back(title("Body"));
    EXPECT_EQ(p.typed_name(), "Body");
    // An empty belt title must not hide the name on the body, nor the filled belt title added
    // after it.
    p.belt_widgets.push_back(title(""));
    EXPECT_EQ(p.typed_name(), "Body");
    p.belt_widgets.push_back(title("Belt"));
    EXPECT_EQ(p.typed_name(), "Belt");
    p.belt_widgets[1].key = {vantel::widgets::BeltSlotKey{1}};
    EXPECT_NE(p.text_entry({vantel::widgets::BeltSlotKey{1}}), nullptr);
}

// Every kind's panel builds from its live module, at its default settings and at every step of
// its resize axes, and is rebuilt in place without a fault.
TEST(PanelBuild, EveryKindBuildsAtEveryResizeStep) {
    // Each module is materialised twice on one panel: first onto an empty one, then over its own
    // result, which runs the rebuild path for every kind as well.
    for (auto kind : vantel_dsp::modules::ModuleDiscriminantsIter{}) {
        const auto build = [&](const Module& m, const std::string& at) {
            ModulePanel p = ModulePanel::for_module(kind, m.id(), 1);
            PanelManipulator(p).materialize_declarative(m, {}, {});
            // At least as many visual ports as logical ones, not exactly as many: a multi-input is
            // one logical port but shows a slot per cord.
            EXPECT_EQ(p.ports.size() >= p.layout->logical_ports.size(), true) << at;
            EXPECT_EQ(p.view.motions.size(), p.ports.size()) << at;
            PanelManipulator(p).materialize_declarative(m, {}, {});
            EXPECT_GT(p.size[0], 0.0f) << at;
            return p;
        };
        vantel_test::at_every_resize_step(kind, build);
    }
}

// A nudge is added to the badge's travel, not to its value; the taper turns one into the other,
// and the result is held within the mode's range. A bipolar badge mirrors the taper about zero: -1
// sits at travel -0.5, a further -0.25 gives -0.75, and that reads -4.5.
TEST(AttenBadge, NudgesByItsModeThroughItsTaper) {
    using vantel::widgets::atten::AttenWidget;
    using vantel_dsp::AttenTaper;
    using vantel_dsp::module::AttenKind;
    const AttenTaper linear{}, knee{AttenTaper::Knee{0.5f, 1.0f}};
    struct Case {
        AttenKind kind;
        AttenTaper taper;
        // `d` is the change in travel. In the linear rows with a maximum of 1 travel equals value,
        // so -0.5 nudged by 2 would reach 1.5 and is held at 1.
        float max, value, d, want;
    } cases[] = {
        {AttenKind::Unipolar, linear, 1.0f, 0.5f, 0.25f, 0.75f},
        {AttenKind::Unipolar, linear, 1.0f, 0.5f, -1.0f, 0.0f},    // never below nothing
        {AttenKind::Bipolar, linear, 1.0f, 0.25f, -0.5f, -0.25f},  // through zero to the other sign
        {AttenKind::Bipolar, linear, 1.0f, -0.5f, 2.0f, 1.0f},
        // Travel 0.5 is the knee at 1; a quarter more travel is half of the way from 1 to 8.
        {AttenKind::Unipolar, knee, 8.0f, 1.0f, 0.25f, 4.5f},
        {AttenKind::Bipolar, knee, 8.0f, -1.0f, -0.25f, -4.5f},
        {AttenKind::Absent, linear, 1.0f, 0.3f, 0.5f, 0.3f},  // no mode: left as it is
    };
    for (const auto& c : cases) {
        vantel_dsp::module::InputPolicy policy{c.kind, vantel_dsp::AttenReadout::Plain, c.max, 1.0f, c.taper, 4};
        const AttenWidget w = AttenWidget::of(policy, c.value);
        EXPECT_NEAR(w.nudged(c.d), c.want, 1e-5f) << static_cast<int>(c.kind) << " " << c.value << " by " << c.d;
    }
    // The reset value is the policy's fourth field, 0.5 here, and neither the current 0.2 nor the
    // maximum of 1.
    EXPECT_EQ(AttenWidget::of({AttenKind::Bipolar, {}, 1, 0.5f, {}, 4}, 0.2f).reset_value(), 0.5f);
    EXPECT_EQ(AttenWidget{}.reset_value(), 1.0f);
}
