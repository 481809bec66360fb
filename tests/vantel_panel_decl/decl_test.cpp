/*
 * Checks the builders that describe a panel's slots, ports, belts and menus, and the helpers that
 * read those descriptions. The constants at the top are built at compile time and shared by the
 * tests, which often pick them out by array position. Misuse of a builder is expected to be fatal
 * with an exact sentence, so rewording one means changing it here too. Repeats are tested by
 * stamping single indices from a template, and cell counts by feeding parameter values through a
 * scale, an offset and two limits.
 */
#include "vantel_panel_decl/decl.hpp"

#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"

using namespace vantel_panel_decl::decl;
using vantel_core::param::ParamValue;
using vantel_panel_decl::align::Anchor;
using vantel_panel_decl::role::Band;
using vantel_panel_decl::role::SignalKind;

namespace {
// kLinear and kWide share a mode but not a range, while kLinear and kLog share a range but not a
// mode. Pairing them therefore gives range_for one reason to refuse at a time.
constexpr Number kLinear{ParamId{0}, 0.0f, 1.0f, 0.5f, KnobMode::Linear};
constexpr Number kWide{ParamId{1}, 0.0f, 2.0f, 1.0f, KnobMode::Linear};
constexpr Number kLog{ParamId{2}, 0.0f, 1.0f, 0.5f, KnobMode::Log};
constexpr Number kU8{ParamId{3}, 1.0f, 16.0f, 1.0f, KnobMode::DiscreteU8};
constexpr Number kU16{ParamId{4}, 1.0f, 32.0f, 1.0f, KnobMode::DiscreteU16};
constexpr Text kThree[] = {"Eq", "Alt", "Prm"};
constexpr Choice kChoice{kThree, ParamId{5}, 1};
// One picture fewer than kThree has labels, so pictured refuses this list and accepts
// kThreePictures.
constexpr IconId kTwoPictures[] = {1, 2};
constexpr IconId kThreePictures[] = {1, 2, 3};

// A declaration written the way the kinds write theirs, checked at compile time.
constexpr PortDeclData kPorts[] = {
    PortDeclData::signal_in("I", 0, PortGlyph::Circle)
        .with_role(PortRole::TakesAny{})
        .with_help("Signal to watch.")
        .with_region(PortRegion::edge(Edge::Head))
        .with_main(),
    PortDeclData::signal_out("O", 0, PortGlyph::Circle).with_relay(0).with_region(PortRegion::edge(Edge::Tail)),
    PortDeclData::signal_out("T", 1, PortGlyph::Square).with_role(PortRole::Makes{SignalKind::Trigger, Band::Event}),
    PortDeclData::voice_hold_in("VH"),
};
// Tests read these by position and expect a knob at 0, a cycle selector at 1 and a button at 2.
// std::get throws when the control is of another kind, so reordering the array breaks them.
constexpr SlotDecl kSlots[] = {
    SlotDecl::knob_for("Rate", kLog).with_at(2, 0).with_span(2, 2),
    SlotDecl::cycle_selector_for("Spread", kChoice).pictured(kThreePictures).with_frames(Frame::Panel, Frame::Panel),
    SlotDecl::button(ToggleId{0}, "Ext").ghost().button_icon(229).lit_by(LedId{0}).name_below(),
};
// Entries 1 and 2 are choices over the same parameter with the values 0 and 1, so a given value
// checks at most one of them.
constexpr MenuDecl kMenu[] = {MenuDecl::heading("Pan law"), MenuDecl::choice_u8(ParamId{1}, 0, "Equal power"),
                              MenuDecl::choice_u8(ParamId{1}, 1, "Linear (tracker)"),
                              MenuDecl::toggle(ToggleId{1}, "Wide")};
// The main axis has a fixed count and the cross axis takes its count from a parameter, which lets
// the fixed_ lookups below meet both cases.
constexpr PanelDecl kPanel{
    .main_cells = Cells::fixed(2),
    .cross_cells = Cells::FromParam{LayoutParamId{0}, 1, 0, 2, 3},
    .slots = kSlots,
    .ports = kPorts,
    .title = "Scope",
    .menu = kMenu,
    .padding = 4.0f,
};
// The argument is an output's own index, not a position in kPorts: output 0 is "O", which sits at
// position 1 and relays input 0.
static_assert(kPanel.relayed_input(0) == 0);
// Not set in kPanel, so this pins the default.
static_assert(kPanel.label_band == 16.0f);
}  // namespace

TEST(Decl, BuildersRefuseWithTheirSentences) {
    // Each of these is valid by itself, so a refusal further down comes from the call added to it.
    const SlotDecl knob = SlotDecl::knob_for("K", kLinear);
    const SlotDecl button = SlotDecl::button(ToggleId{0}, std::nullopt);
    const SlotDecl selector = SlotDecl::cycle_selector_for("S", kChoice);
    const PortDeclData in = PortDeclData::signal_in("I", 0, PortGlyph::Circle);
    const PortDeclData out = PortDeclData::signal_out("O", 0, PortGlyph::Circle);

    EXPECT_FATAL(Number::of(kChoice), "a choice has no range to build a number control over");
    EXPECT_FATAL(Number::linear(kLog), "only a knob spreads its range by a taper");
    EXPECT_FATAL(Choice::of(kLinear), "a number has no labels to build a selector over");
    // knob_for passes on the refusal Number::of gives for a choice, with the same sentence.
    EXPECT_FATAL(SlotDecl::knob_for("K", kChoice), "a choice has no range to build a number control over");
    EXPECT_FATAL(SlotDecl::slider_for(kChoice, {32, 8}, 0), "a choice has no range to build a number control over");
    // kLog has the same 0 to 1 range as kLinear, so the mode alone is refused. A knob does accept
    // it, as kSlots shows.
    EXPECT_FATAL(SlotDecl::slider_for(kLog, {32, 8}, 0), "only a knob spreads its range by a taper");
    EXPECT_FATAL(SlotDecl::fader_for(kLog, 16, 44), "only a knob spreads its range by a taper");
    // The ranges are 0 to 1 and 0 to 2.
    EXPECT_FATAL(SlotDecl::range_for(kLinear, kWide, {64, 8}), "a band's two ends share one range");
    EXPECT_FATAL(SlotDecl::range_for(kLinear, kLog, {64, 8}), "only a knob spreads its range by a taper");
    EXPECT_FATAL(SlotDecl::range_for(kChoice, kLinear, {64, 8}),
                 "a choice has no range to build a number control over");
    // The taper sentence covers whole-number modes as well: a float spinner takes neither kLog nor
    // kU16.
    EXPECT_FATAL(SlotDecl::float_spinner_for(kU16, 2, 1, 0.01f, 16), "only a knob spreads its range by a taper");
    EXPECT_FATAL(SlotDecl::index_spinner_for(kLinear), "an index spinner steps a u16");
    // A choice is not a u16 either, but the missing range is reported first.
    EXPECT_FATAL(SlotDecl::index_spinner_for(kChoice), "a choice has no range to build a number control over");
    EXPECT_FATAL(SlotDecl::cycle_selector_for("S", kLinear), "a number has no labels to build a selector over");
    EXPECT_FATAL(BeltSlot::cycle_selector_for("S", kLinear, 0), "a number has no labels to build a selector over");
    // The next four calls belong to buttons and are refused on a knob. ring_centred and pictured
    // are then tried on a button, which supports neither.
    EXPECT_FATAL(knob.name_below(), "name_below is a button's affordance");
    EXPECT_FATAL(knob.button_icon(1), "button_icon is a button's affordance");
    EXPECT_FATAL(knob.ghost(), "ghost is a button's affordance");
    EXPECT_FATAL(knob.lit_by(LedId{0}), "lit_by is a button's affordance");
    EXPECT_FATAL(button.ring_centred(), "ring_centred is a knob's affordance");
    EXPECT_FATAL(button.pictured(kTwoPictures), "pictured is a cycle selector's affordance");
    // The control is of the right kind here, so the count decides: two pictures against three
    // choices.
    EXPECT_FATAL(selector.pictured(kTwoPictures), "one picture per choice");
    EXPECT_FATAL(PortDeclData::voice_hold_in("VH").with_role(PortRole::TakesAny{}), "only a signal port has a role");
    // with_relay has already settled the role, as following the relayed input. Accepting another
    // one afterwards would let role and relay disagree.
    EXPECT_FATAL(out.with_relay(0).with_role(PortRole::Makes{SignalKind::Audio, Band::Audio}),
                 "a relay's role is the input it relays");
    // Roles are tied to direction, and the next three checks cross it: an input that makes, an
    // input that carries and an output that takes.
    EXPECT_FATAL(in.with_role(PortRole::Makes{SignalKind::Audio, Band::Audio}),
                 "an input takes, an output makes, follows or carries");
    EXPECT_FATAL(in.with_role(PortRole::Carries{}), "an input takes, an output makes, follows or carries");
    EXPECT_FATAL(out.with_role(PortRole::Takes{SignalKind::Gate}),
                 "an input takes, an output makes, follows or carries");
    EXPECT_FATAL(in.with_relay(0), "only a signal output can relay");
    EXPECT_FATAL(PortDeclData::song_data_out("SD").with_relay(0), "only a signal output can relay");
}

TEST(Decl, BuildersCarryTheParameterDeclaration) {
    auto knob = std::get<SlotControl::Knob>(SlotDecl::knob_for("Voices", kU8).control.v);
    EXPECT_EQ(knob.mode, KnobMode::DiscreteU8);  // any mode makes a knob
    EXPECT_EQ(knob.param, ParamId{3});
    EXPECT_EQ(knob.min, 1.0f);
    EXPECT_EQ(knob.max, 16.0f);
    EXPECT_EQ(knob.label, "Voices");

    // The index form is kept as its own alternative, and the range still comes from the parameter:
    // kU16's maximum of 32 arrives unchanged.
    auto spinner = std::get<SlotControl::Spinner>(SlotDecl::index_spinner_for(kU16).control.v);
    EXPECT_TRUE(std::holds_alternative<SlotControl::Spinner::IndexU16>(spinner.form));
    EXPECT_EQ(spinner.max, 32.0f);

    auto sel = std::get<SlotControl::CycleSelector>(kSlots[1].control.v);
    // A selector with pictures measures 16 by 16, while one showing its labels is 36 by 13.
    EXPECT_EQ(sel.size, (PxSize{16, 16}));
    EXPECT_EQ(sel.choices.size(), 3u);
    EXPECT_EQ(std::get<SlotControl::CycleSelector>(SlotDecl::cycle_selector_for("S", kChoice).control.v).size,
              (PxSize{36, 13}));

    auto b = std::get<SlotControl::Button>(kSlots[2].control.v);
    EXPECT_EQ(b.style, ButtonStyle::Ghost);
    // A single button_icon call fills both icon and icon2.
    EXPECT_EQ(b.icon, 229);
    EXPECT_EQ(b.icon2, 229);
    EXPECT_EQ(b.lit_by, LedId{0});
    EXPECT_TRUE(b.name_below);

    // Relaying implies following the relayed input.
    EXPECT_EQ(kPorts[1].relays, 0u);
    EXPECT_EQ(kPorts[1].role, PortRole(PortRole::Follows{Follow::Input{0}, std::nullopt}));
    // A voice hold port is built without a glyph, so code that draws ports has to allow for none.
    EXPECT_EQ(kPorts[3].glyph, std::nullopt);
    EXPECT_EQ(kPorts[3].kind, PortKind::VoiceHold);

    EXPECT_EQ(kSlots[0].span, (CellPair{2, 2}));
    // kSlots[0] never sets an alignment, so this is the default.
    EXPECT_EQ(kSlots[0].align[0], SlotAlign::Centre);
    EXPECT_EQ(kSlots[0].control.code(), 0);
}

TEST(Decl, RegionsAnchorsAndMidway) {
    // Each edge is one bit. All four make 15, the two sides make 12, of which LeadSide is 4, and
    // that leaves 3 for head and tail together. Cells lie on no edge and give 0.
    EXPECT_EQ(PortRegion().edges().bits, 15);
    EXPECT_EQ(PortRegion(PortRegion::Cells{}).edges().bits, 0);
    EXPECT_EQ(PortRegion::edge(Edge::LeadSide).edges().bits, 4);
    EXPECT_EQ(PortRegion(PortRegion::Sides{}).edges().bits, 12);

    // along takes a start and a length: the default is the middle, 10 + 100 / 2 = 60, and
    // At{0.25f} gives 10 + 25 = 35.
    EXPECT_EQ(PortAnchor().along(10, 100), 60.0f);
    EXPECT_EQ(PortAnchor(PortAnchor::Start{}).along(10, 100), 10.0f);
    EXPECT_EQ(PortAnchor(PortAnchor::End{}).along(10, 100), 110.0f);
    EXPECT_EQ(PortAnchor(PortAnchor::At{0.25f}).along(10, 100), 35.0f);
    // A fraction above 1 is limited to 1 when the anchor is made, so the two compare equal.
    EXPECT_EQ(PortAnchor(PortAnchor::At{7.0f}), PortAnchor(PortAnchor::At{1.0f}));

    Midway m{Anchor::SlotAnchor{0, vantel_panel_decl::align::Part::Ring, vantel_panel_decl::align::Side::End},
             Anchor::FrameAnchor{Frame::Panel, vantel_panel_decl::align::Side::End},
             vantel_panel_decl::align::PanelAxis::Main};
    // Only slot numbers go through the function: 0 becomes 5 while part and side stay. The frame
    // anchor names no slot and comes back unchanged.
    Midway mapped = m.map_slot([](std::uint16_t r) { return static_cast<std::uint16_t>(r + 5); });
    const auto& a = std::get<Anchor::SlotAnchor>(mapped.a.v);
    EXPECT_EQ(a.slot, 5);
    EXPECT_EQ(a.part, vantel_panel_decl::align::Part::Ring);
    EXPECT_EQ(a.side, vantel_panel_decl::align::Side::End);
    EXPECT_EQ(mapped.b, m.b);
}

TEST(Decl, CellsFromALayoutParameter) {
    // The fields after the parameter are factor, offset, minimum and maximum, so a value v gives v
    // * 2 + 1 held between 2 and 6. For example, U16 2 gives 5.
    const Cells::FromParam spec{LayoutParamId{0}, 2, 1, 2, 6};
    struct Case {
        std::optional<ParamValue> value;
        std::uint16_t want;
    } cases[] = {
        {ParamValue::U8{3}, 6},  // 3 * 2 + 1 = 7, limited to 6
        {ParamValue::U8{1}, 3},    {std::nullopt, 2},
        {ParamValue::I32{-5}, 2},                               // counts as 0: base 1, raised to 2
        {ParamValue::U16{2}, 5},   {ParamValue::F32{3.0f}, 2},  // not a count
        {ParamValue::Str{"3"}, 2},
    };
    // An empty optional is passed as a null pointer, which stands for a parameter without a value
    // and yields 2 here.
    for (const auto& c : cases) EXPECT_EQ(cells_from_value(spec, c.value ? &*c.value : nullptr), c.want);

    // Products and sums saturate in 16 bits before the clamp.
    const Cells::FromParam big{LayoutParamId{0}, 1000, 65000, 0, 65535};
    // 60000 * 1000 is far past 65535, so the product sticks there and adding 65000 leaves it
    // there. Wrapping at 16 bits would give 34024, which lies within the limits and would go
    // unnoticed.
    ParamValue many = ParamValue::U16{60000};
    EXPECT_EQ(cells_from_value(big, &many), 65535);
    // The value itself is cut to 16 bits before the arithmetic, unlike the product and sum: 65540
    // becomes 4. Saturating it would have given the maximum, 100.
    ParamValue wrapped = ParamValue::I32{65536 + 4};
    EXPECT_EQ(cells_from_value(Cells::FromParam{LayoutParamId{0}, 1, 0, 0, 100}, &wrapped), 4);

    // Limits in the wrong order are fatal, not swapped, and the message reports both of them.
    ParamValue one = ParamValue::U8{1};
    EXPECT_FATAL(cells_from_value(Cells::FromParam{LayoutParamId{0}, 1, 0, 7, 3}, &one), "min > max. min = 7, max = 3");
}

TEST(Decl, RepeatsStampTheirTemplates) {
    // Seq: knobs over param i, labelled i + 1, two cells apart.
    static constexpr std::optional<Text> kLabels[] = {"1", "2", "3"};
    // stamp(i) copies the template, advances the parameter by i, takes label i from the list and
    // moves the position by i times the last argument. For i = 2 that gives parameter 2, label "3"
    // and main position 1 + 2 * 2 = 5.
    const SlotRepeat knobs{IdStep::PlusIndex{},
                           SlotDecl::knob_for("", Number{ParamId{0}, -1, 1, 0, KnobMode::Linear})
                               .ring_centred()
                               .with_at(1, 0)
                               .with_span(2, 2),
                           Cells::FromParam{LayoutParamId{0}, 1, 0, 1, 16},
                           kLabels,
                           {2, 0, 0, 0}};
    auto k2 = knobs.stamp(2);
    EXPECT_EQ(std::get<SlotControl::Knob>(k2.control.v).param, ParamId{2});
    EXPECT_EQ(std::get<SlotControl::Knob>(k2.control.v).label, "3");
    EXPECT_TRUE(std::get<SlotControl::Knob>(k2.control.v).ring_centred);
    EXPECT_EQ(k2.at, (CellPair{5, 0}));
    EXPECT_EQ(std::get<SlotControl::Knob>(knobs.stamp(5).control.v).label, "");  // past the list: the template's

    // TrigSeq: switches over toggle 2i; lights over LED i, only the first marked first.
    const SlotRepeat switches{
        IdStep::PlusIndexTimes{2}, SlotDecl::button(ToggleId{0}, std::nullopt), Cells::fixed(16), {}, {1, 0, 0, 0}};
    // PlusIndexTimes multiplies the index before adding it: 0 + 2 * 15 = 30. The position moves by
    // one cell per index, independent of the id step.
    EXPECT_EQ(std::get<SlotControl::Button>(switches.stamp(15).control.v).toggle, ToggleId{30});
    EXPECT_EQ(switches.stamp(15).at, (CellPair{15, 0}));
    const SlotRepeat lights{IdStep::PlusIndex{},
                            SlotDecl::of(SlotControl::Led{.mode = 13, .first = true, .size = {16, 4}, .value = 1}),
                            Cells::fixed(16),
                            {},
                            {1, 0, 0, 0}};
    // The template sets first, and stamping clears it for every index tested above 0.
    EXPECT_TRUE(std::get<SlotControl::Led>(lights.stamp(0).control.v).first);
    EXPECT_FALSE(std::get<SlotControl::Led>(lights.stamp(3).control.v).first);
    EXPECT_EQ(std::get<SlotControl::Led>(lights.stamp(3).control.v).led, LedId{3});

    // Dispatcher: gate outputs 3g + 1 tagged G and g.
    static constexpr std::optional<Text> kTags[] = {"G0", "G1", "G2", "G3"};
    const PortRepeat gates{PortDeclData::signal_out("G", 1, PortGlyph::Square)
                               .with_role(PortRole::Follows{Follow::Input{1}, std::nullopt}),
                           IdStep::PlusIndexTimes{3}, Cells::FromParam{LayoutParamId{0}, 1, 0, 1, 16}, kTags};
    // 1 + 3 * 3 = 10, so the template's own index is the starting point. Index 7 is past the four
    // tags and falls back to the template's "G".
    EXPECT_EQ(gates.stamp(3).index, 10u);
    EXPECT_EQ(gates.stamp(3).tag, "G3");
    EXPECT_EQ(gates.stamp(7).tag, "G");
    const PortRepeat holds{PortDeclData::voice_hold_out("VH"), IdStep::PlusIndex{}, Cells::fixed(2), {}};
    EXPECT_EQ(holds.stamp(1).index, 0u);  // side-channel ports keep index 0

    // Belt: ratchet selectors over param 1 + 2i in run i; step numbers every fourth step.
    static constexpr Text kRatchets[] = {"-", "2", "3"};
    const BeltRepeat ratchets{
        IdStep::PlusIndexTimes{2},
        Cells::fixed(16),
        BeltSlot::cycle_selector_for(std::nullopt, Choice{kRatchets, ParamId{1}, 0}, 0).with_run(0),
        {},
        1};
    // The parameter is 1 + 2 * 3 = 7. The repeat's last argument is the step between runs, so
    // index 3 lands in run 3.
    auto r3 = ratchets.stamp(3);
    EXPECT_EQ(std::get<BeltSlot::CycleSelector>(r3.item).param, ParamId{7});
    EXPECT_EQ(r3.run, 3);
    // An empty entry keeps the template's text just as running past the end does, so only indices
    // 0 and 4 show a number. Text has no id to advance, hence IdStep::None.
    static constexpr std::optional<Text> kNumbers[] = {"1", std::nullopt, std::nullopt, std::nullopt, "5"};
    const BeltRepeat numbers{IdStep::None{}, Cells::fixed(16), BeltSlot::text("").with_run(0).with_fill(), kNumbers, 1};
    EXPECT_EQ(std::get<BeltSlot::TextItem>(numbers.stamp(4).item).text, "5");
    EXPECT_EQ(std::get<BeltSlot::TextItem>(numbers.stamp(1).item).text, "");
    EXPECT_TRUE(numbers.stamp(1).fill);
    const BeltRepeat steps{
        IdStep::PlusIndex{}, Cells::fixed(16), BeltSlot::of(BeltSlot::Led{.first = true}).with_run(0), {}, 1};
    // The LED is not named in the template, so counting starts from 0 and index 2 gives LED 2. As
    // with slots, first does not carry over to later copies.
    EXPECT_EQ(std::get<BeltSlot::Led>(steps.stamp(2).item).led, LedId{2});
    EXPECT_FALSE(std::get<BeltSlot::Led>(steps.stamp(2).item).first);
}

TEST(Decl, PanelRecordLookupsAndMenu) {
    EXPECT_EQ(kPanel.relayed_input(1), std::nullopt);  // makes its own signal
    // An index with no such output gets an empty answer and is not fatal.
    EXPECT_EQ(kPanel.relayed_input(9), std::nullopt);
    EXPECT_EQ(kPanel.fixed_main_cells(), 2);
    EXPECT_EQ(kPanel.fixed_cross_cells(), std::nullopt);
    // Needs both axes fixed. The main axis has 2 cells, but the cross axis depends on a parameter,
    // so there is no pair to give.
    EXPECT_EQ(kPanel.fixed_cells(), std::nullopt);
    EXPECT_FALSE(kPanel.dynamic_slots);
    EXPECT_EQ(kPanel.title, "Scope");

    EXPECT_TRUE(kMenu[1].checked_by(ParamValue::U8{0}));
    EXPECT_FALSE(kMenu[1].checked_by(ParamValue::U8{1}));
    EXPECT_TRUE(kMenu[2].checked_by(ParamValue::U8{1}));
    EXPECT_FALSE(kMenu[2].checked_by(ParamValue::U16{1}));  // another type is another value
    // With no value present, a choice is left unchecked.
    EXPECT_FALSE(kMenu[2].checked_by(std::nullopt));
    // A heading only labels the menu and has no value to compare.
    EXPECT_EQ(kMenu[0].choice_value(), std::nullopt);
    EXPECT_EQ(MenuDecl::choice_f32(ParamId{0}, 0.25f, "Q").choice_value(), ParamValue(ParamValue::F32{0.25f}));
    // Pins the number behind the toggle kind, so inserting or reordering kinds ahead of it fails
    // here.
    EXPECT_EQ(static_cast<int>(kMenu[3].kind), 6);
}
