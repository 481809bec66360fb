// The computed parts of the panel declarations: sizes, rows, slots and ports that follow a
// module's settings and its patch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/data/arranger_layout.hpp"
#include "vantel_dsp/modules/data/tracker_sequencer_layout.hpp"
#include "vantel_dsp/modules/envelope/envelope_layout.hpp"
#include "vantel_dsp/modules/generator/machine_layout.hpp"
#include "vantel_dsp/modules/layouts.hpp"
#include "vantel_dsp/modules/mix/clipper_layout.hpp"
#include "vantel_dsp/modules/mix/mixer_layout.hpp"
#include "vantel_dsp/modules/tool/bank_layout.hpp"
#include "vantel_dsp/modules/tool/teleport_layout.hpp"
#include "vantel_dsp/modules/tool/trigger_layout.hpp"
#include "vantel_panel_decl/decl.hpp"

namespace {

using namespace vantel_panel_decl::decl;
using vantel_core::param::ParamValue;
using vantel_dsp::modules::ModuleDiscriminants;
using vantel_panel_decl::align::Align;
using vantel_panel_decl::section::SectionPlacement;
namespace modules = vantel_dsp::modules;
namespace layouts = vantel_dsp::modules::layouts;

// Each helper fixes the stored type as well as the number, because several sizes accept only one
// type: the arranger sizes read U16(6), but take U8(6) for a missing value.
ParamValue u8(std::uint8_t v) { return ParamValue::U8{v}; }
ParamValue u16(std::uint16_t v) { return ParamValue::U16{v}; }

// Fetches the control a slot is expected to hold. A different control throws, which GoogleTest
// reports as a failure of the running test. The reference points into the slot, so the slot must
// outlive its use; callers keep the slot list in a local or finish within one expression.
template <class T>
const T& control(const SlotDecl& s) {
    const T* c = std::get_if<T>(&s.control.v);
    if (c == nullptr) throw std::runtime_error("the slot holds another control");
    return *c;
}

// Reduces a port list to its tags so that order, count and naming are compared at once. A port
// without a tag becomes "-", so a lost tag shows up as a mismatch instead of vanishing from the
// list.
std::vector<std::string> tags(const std::vector<PortDeclData>& ports) {
    std::vector<std::string> out;
    for (const auto& p : ports) out.emplace_back(p.tag.value_or("-"));
    return out;
}

}  // namespace

// The width is the larger of the stored length and the least width the lanes need; a missing
// length counts as 4 cells. For 16 lanes, 10 x 16 + 36 = 196 px. Seven cells give 7 x 24 + 6 x 8 =
// 216 px while six give only 184, so a stored 20 stands and a stored 2 is raised to 7.
TEST(PanelComputed, BankWidthFollowsTheLanesOfTheSelectedDimension) {
    struct Case {
        const char* what;
        std::optional<ParamValue> length;
        std::uint8_t lanes;
        std::uint16_t cells;
    };
    const Case cases[] = {
        {"one lane keeps the default length", std::nullopt, 1, 4},
        {"16 lanes need 196 px", std::nullopt, 16, 7},
        {"32 lanes need 356 px", std::nullopt, 32, 12},
        {"a longer drag wins", u8(20), 16, 20},
        {"a shorter drag gives way", u16(2), 16, 7},
        {"a float drag counts too", ParamValue{ParamValue::F32{9.0f}}, 1, 9},
        // A stored width reads as the writer stores it.
        {"a text width is 0, leaving the minimum", ParamValue{ParamValue::Str{"wide"}}, 1, 2},
        {"an I32 width by its low 16 bits", ParamValue{ParamValue::I32{65536 + 6}}, 1, 6},
        {"a U64 width by its low 16 bits", ParamValue{ParamValue::U64{(std::uint64_t{1} << 32) + 9}}, 1, 9},
        {"an F32 width clamped to 65535", ParamValue{ParamValue::F32{1e9f}}, 1, 65535},
        {"a negative F32 width is 0", ParamValue{ParamValue::F32{-3.0f}}, 1, 2},
        {"a NaN width is 0", ParamValue{ParamValue::F32{NAN}}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null length means that nothing is stored, which differs from a stored 0: with one
        // lane, null gives the default 4 cells and 0 gives the minimum of 2.
        EXPECT_EQ(modules::bank::panel_width(c.length ? &*c.length : nullptr, u8(c.lanes)), c.cells);
    }
    // The least width by lane count, seen through a stored width of 0 (10 px a slider plus 36 px
    // into cells of 24 px with 8 px between them).
    const std::pair<std::uint8_t, std::uint16_t> least[] = {{1, 2},  {2, 2},  {3, 3},   {5, 3},  {6, 4},
                                                            {8, 4},  {9, 5},  {10, 5},  {12, 6}, {16, 7},
                                                            {20, 8}, {24, 9}, {28, 11}, {32, 12}};
    // A stored 0 can never win against the minimum, so it exposes the lane rule alone. Two lanes
    // need 56 px, exactly two cells, while three need 66 px and so take a third.
    const ParamValue none = u16(0);
    for (const auto& [lanes, cells] : least) {
        EXPECT_EQ(modules::bank::panel_width(&none, u8(lanes)), cells) << int{lanes} << " lanes";
        // With no stored length the default of 4 applies as well, so the result exceeds 4 only
        // from 9 lanes upwards, where 126 px no longer fit the 120 px of four cells.
        EXPECT_EQ(modules::bank::panel_width(nullptr, u8(lanes)), std::max<std::uint16_t>(cells, 4))
            << int{lanes} << " lanes, default width";
    }
    const ParamValue rows = u8(5);
    EXPECT_EQ(modules::bank::panel_height(nullptr), 2);
    EXPECT_EQ(modules::bank::panel_height(&rows), 5);
    // Text reads as 0 here too, but unlike the width the height has no minimum to fall back on, so
    // the 0 comes through. Only a missing value gives the default of 2.
    const ParamValue text_rows = ParamValue{ParamValue::Str{"tall"}};
    EXPECT_EQ(modules::bank::panel_height(&text_rows), 0);

    // Unison, Notes, Spatial hold their counts in params 1, 2, 3.
    EXPECT_EQ(modules::bank::count_param(u8(0)), ParamId{1});
    EXPECT_EQ(modules::bank::count_param(u8(2)), ParamId{3});
    // The axis index must be a U8. A U16 is fatal even when its number would be a valid index, and
    // so is a U8 past the third axis; neither falls back to a default.
    EXPECT_FATAL(modules::bank::count_param(u16(1)), "a stream axis is a U8 index, got U16(1)");
    EXPECT_FATAL(modules::bank::count_param(u8(3)), "no stream axis at index 3");
}

// The spinner must edit the count that belongs to the selected dimension, so its parameter moves
// with the index: 0, 1 and 2 select parameters 1, 2 and 3.
TEST(PanelComputed, BankCountSpinnerFollowsTheDimension) {
    for (std::uint8_t d = 0; d < 3; ++d) {
        SCOPED_TRACE(int(d));
        const auto slots = modules::bank::count_spinner(u8(d));
        ASSERT_EQ(slots.size(), 1u);
        const auto& s = control<SlotControl::Spinner>(slots[0]);
        EXPECT_EQ(s.param, ParamId{1u + d});
        EXPECT_EQ(s.min, 1.0f);
        // The third dimension stops at 2 lanes, the other two at 32. The lower limit is 1
        // throughout, so the spinner cannot ask for an empty bank.
        EXPECT_EQ(s.max, d == 2 ? 2.0f : 32.0f);
        EXPECT_EQ(s.form, SlotControl::Spinner::Form{SlotControl::Spinner::Count{16.0f}});
        EXPECT_EQ(slots[0].help, std::optional<Text>("How many lanes the bank feeds."));
        EXPECT_EQ(slots[0].at, (CellPair{0, 1}));
        EXPECT_EQ(slots[0].insets, (std::array<float, 4>{0.0f, 0.0f, 19.0f, 0.0f}));
        EXPECT_TRUE(slots[0].midway.has_value());
    }
}

// The body has just two forms, so any stored size is brought to 2 or 3 cells: I32(-4) becomes 2
// and I32(5) becomes 3. U8, U16 and I32 are all read, and a missing size means the compact form.
TEST(PanelComputed, TriggerBodyIsCompactAtTwoCellsAndLargeAtThree) {
    struct Case {
        std::optional<ParamValue> size;
        std::uint16_t cells;
    };
    const Case cases[] = {{std::nullopt, 2}, {u8(1), 2},
                          {u16(2), 2},       {ParamValue{ParamValue::I32{-4}}, 2},
                          {u8(3), 3},        {ParamValue{ParamValue::I32{5}}, 3}};
    for (const Case& c : cases) {
        const ParamValue* v = c.size ? &*c.size : nullptr;
        SCOPED_TRACE(c.size ? vantel_core::param::debug_string(*c.size) : "missing");
        const auto slots = modules::trigger::body_slots(v);
        // The checks below index both slots, so a wrong count has to end the test here.
        ASSERT_EQ(slots.size(), 2u);
        const bool large = c.cells == 3;
        // Both slots span the whole square body and so overlap: the range control and the button
        // share the same cells.
        EXPECT_EQ(slots[0].span, (CellPair{c.cells, c.cells}));
        EXPECT_EQ(slots[1].span, (CellPair{c.cells, c.cells}));
        const auto& range = control<SlotControl::Range>(slots[0]);
        EXPECT_EQ(range.size, (PxSize{large ? 64.0f : 32.0f, 8.0f}));
        EXPECT_EQ(range.low, ParamId{0});
        EXPECT_EQ(range.high, ParamId{1});
        const auto& hand = control<SlotControl::Button>(slots[1]);
        EXPECT_EQ(hand.style, large ? ButtonStyle::Third : ButtonStyle::Ghost);
        // Only the compact button carries a fixed pixel size; in the large form the size is left
        // unset.
        EXPECT_EQ(hand.size, large ? std::nullopt : std::optional<PxSize>(PxSize{24.0f, 24.0f}));
        EXPECT_EQ(hand.icon, IconId{229});
        EXPECT_EQ(hand.label, std::optional<Text>("Trigger"));
        EXPECT_EQ(hand.lit_by, LedId{0});
        EXPECT_TRUE(hand.name_below);
        // The panel's own cells agree with the body.
        const auto* main =
            std::get_if<Cells::FromParam>(&layouts::layout_of(ModuleDiscriminants::Trigger).main_cells.v);
        // A null here means that the declaration no longer takes its size from a parameter, and
        // the next line would dereference it.
        ASSERT_NE(main, nullptr);
        // The panel size and the slot spans come from separate code reading the same value. If
        // their clamping differed, the body would no longer match the panel around it.
        EXPECT_EQ(cells_from_value(*main, v), c.cells);
    }
}

// Rows are the corded inputs in ascending order, filled up to two with the lowest free inputs. A
// single cord on input 5 therefore gives rows 0 and 5, with the padding row sorted in front of the
// corded one.
TEST(PanelComputed, MixerKeepsTwoRowsAndGrowsOnePerCord) {
    struct Case {
        const char* what;
        std::uint64_t connected;
        std::vector<std::uint8_t> rows;
        // The lowest input that has no row yet, which is where the next cord is offered. With rows
        // 0, 2 and 4 it is 1; with rows 0 and 5 it is also 1, since padding has already used 0.
        std::uint8_t spare;
    };
    const Case cases[] = {
        {"no cords", 0, {0, 1}, 2},
        {"one cord pads with the lowest free input", 1u << 5, {0, 5}, 1},
        {"two cords need no padding", (1u << 3) | (1u << 7), {3, 7}, 0},
        {"three cords", 0b10101, {0, 2, 4}, 1},
        {"bits past the inputs are ignored", 1ull << 40, {0, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(modules::mixer::mixer_knob_rows(c.connected), c.rows);
        // Every row takes two cells and the panel one more: two rows make 5 cells and three make
        // 7.
        EXPECT_EQ(modules::mixer::mixer_cross_cells(c.connected), 2 * c.rows.size() + 1);
        const auto slots = modules::mixer::mixer_slots(c.connected);
        ASSERT_EQ(slots.size(), c.rows.size());
        for (std::size_t k = 0; k < slots.size(); ++k) {
            const auto& knob = control<SlotControl::Knob>(slots[k]);
            const std::uint8_t i = c.rows[k];
            EXPECT_EQ(knob.label, "Gain " + std::to_string(i));
            EXPECT_EQ(knob.param, ParamId{i});
            // Only a padding row has a disabled knob, as no cord feeds its input. The flag comes
            // from the mask, not from the row's position: with a cord on 5 alone, row 0 is
            // disabled and row 5 is not.
            EXPECT_EQ(knob.disabled, ((c.connected >> i) & 1u) == 0);
            EXPECT_EQ(knob.mode, KnobMode::Log);
            EXPECT_EQ(slots[k].at, (CellPair{0, static_cast<std::uint16_t>(2 * k)}));
        }
        // The rows' inputs, then one spare input for the next cord.
        const auto ports = modules::mixer::mixer_ports(c.connected);
        // The port list is always one longer than the rows in these cases, and the loop below
        // relies on that to treat the last entry as the spare.
        ASSERT_EQ(ports.size(), c.rows.size() + 1);
        for (std::size_t k = 0; k < ports.size(); ++k) {
            const bool row = k < c.rows.size();
            EXPECT_EQ(ports[k].index, row ? c.rows[k] : c.spare);
            // The spare is the one port marked main; the ports belonging to rows are not.
            EXPECT_EQ(ports[k].main, !row);
            EXPECT_EQ(ports[k].tag, std::optional<Text>(std::to_string(ports[k].index)));
            EXPECT_EQ(ports[k].help, std::optional<Text>("Mix input; level set by the matching gain knob."));
        }
    }
    // With every input corded there is no spare.
    const auto full = modules::mixer::mixer_ports(0xffff'ffffu);
    EXPECT_EQ(full.size(), 32u);
    EXPECT_TRUE(std::none_of(full.begin(), full.end(), [](const auto& p) { return p.main; }));
    EXPECT_EQ(modules::mixer::mixer_cross_cells(0xffff'ffffu), 65);
}

// Tags count from 1 while channels count from 0, so channels 0 and 2 show as "1" and "3". The
// spare takes the lowest unused channel, 1, and is tagged "2"; it follows the carried channels
// instead of being sorted between them.
TEST(PanelComputed, TransmitterDeclaresItsChannelsAndOneSpareOfEachKind) {
    using modules::teleport::Carried;
    using modules::teleport::Channel;
    const Channel zero_two[] = {{0, PortGlyph::Circle}, {2, PortGlyph::Square}};
    // Storing 1 turns the spares off, and a missing value leaves them on, so the null passed in
    // the next call asks for spares.
    const ParamValue spare_off = u8(1);

    // One voice hold and no side channel are carried. The second "VH" and the only "SD" are
    // therefore spares, and each kind's spare comes directly after its carried ports.
    const auto with_spare = modules::teleport::tx::ports(Carried{zero_two, 1, 0}, nullptr);
    EXPECT_EQ(tags(with_spare), (std::vector<std::string>{"1", "3", "2", "VH", "VH", "SD"}));
    EXPECT_EQ(with_spare[0].from_teleport, 0);
    EXPECT_EQ(with_spare[1].from_teleport, 2);
    EXPECT_EQ(with_spare[1].glyph, PortGlyph::Square);
    EXPECT_EQ(with_spare[2].from_teleport, std::nullopt);  // the spare names nothing yet
    EXPECT_EQ(with_spare[2].index, 1u);
    EXPECT_EQ(with_spare[2].glyph, PortGlyph::Circle);
    EXPECT_EQ(with_spare[0].region, PortRegion::edge(Edge::TrailSide));

    // With the spares off, only what is carried remains, and the "SD" kind disappears altogether
    // because its count is 0.
    const auto without = modules::teleport::tx::ports(Carried{zero_two, 1, 0}, &spare_off);
    EXPECT_EQ(tags(without), (std::vector<std::string>{"1", "3", "VH"}));

    // Every one of the 16 channels is taken, so there is no unused number for a spare channel. The
    // second group is full at 16 as well, which leaves one spare "SD" as the only extra port.
    std::vector<Channel> all;
    for (std::uint8_t c = 0; c < 16; ++c) all.push_back({c, PortGlyph::Circle});
    const auto full = modules::teleport::tx::ports(Carried{all, 16, 0}, nullptr);
    EXPECT_EQ(full.size(), 16u + 16u + 1u);  // no spare channel, side channels capped at 16
}

// A receiver mirrors its transmitter and never adds spares: one channel, one voice hold and one
// side channel give exactly three ports, and an empty load gives none. Its ports point outwards,
// and channel 3 is tagged "4" by the same count from 1.
TEST(PanelComputed, ReceiverDeclaresWhatItsTransmitterCarries) {
    using modules::teleport::Carried;
    using modules::teleport::Channel;
    const Channel three[] = {{3, PortGlyph::Circle}};
    const auto ports = modules::teleport::rx::ports(Carried{three, 1, 1});
    EXPECT_EQ(tags(ports), (std::vector<std::string>{"4", "VH", "SD"}));
    EXPECT_EQ(ports[0].direction, Direction::Out);
    EXPECT_EQ(ports[0].role, PortRole{PortRole::Carries{}});
    EXPECT_EQ(ports[0].from_teleport, 3);
    EXPECT_TRUE(modules::teleport::rx::ports(Carried{}).empty());
}

// Thickness sets the cross size directly and also acts as a floor on the main size. Only a stored
// U16(1) makes the panel thin; a missing value or another type leaves it two cells thick.
TEST(PanelComputed, TeleportSizesFollowTheirPortsAndThickness) {
    const ParamValue thin = u16(1);
    const ParamValue thick = u16(2);
    const ParamValue odd = u8(1);  // not a U16: the panel stays thick
    EXPECT_EQ(modules::teleport::cross_cells(nullptr), 2);
    EXPECT_EQ(modules::teleport::cross_cells(&thin), 1);
    EXPECT_EQ(modules::teleport::cross_cells(&thick), 2);
    EXPECT_EQ(modules::teleport::cross_cells(&odd), 2);

    struct Case {
        std::size_t ports;
        std::uint16_t thin_cells, thick_cells;
    };
    // 16 px per port and 8 px besides.
    const Case cases[] = {{0, 1, 2}, {1, 1, 2}, {3, 2, 2}, {5, 3, 3}, {16, 9, 9}, {48, 25, 25}};
    // The results are cells of 24 px with 8 px gaps. Five ports need 5 x 16 + 8 = 88 px, exactly
    // three cells, whatever the thickness. One port needs 24 px, a single cell when thin, but the
    // thick panel still keeps two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ports);
        EXPECT_EQ(modules::teleport::main_cells_for(c.ports, &thin), c.thin_cells);
        EXPECT_EQ(modules::teleport::main_cells_for(c.ports, &thick), c.thick_cells);
        EXPECT_EQ(modules::teleport::main_cells_for(c.ports, nullptr), c.thick_cells);
    }
    // A receiver with nothing to show has no ports at all, so it shrinks to one cell, while an
    // equally empty transmitter below needs 3 x 16 + 8 = 56 px, which is two cells.
    EXPECT_EQ(modules::teleport::rx::main_cells(modules::teleport::Carried{}, &thin), 1);
    // A transmitter carrying nothing still offers a spare of each kind: three ports.
    EXPECT_EQ(modules::teleport::tx::main_cells(modules::teleport::Carried{}, &thin, nullptr), 2);
}

// Closed, the body holds a single slot; opening the section adds the slider as a second one. The
// edge decides the slider's long side, the axis on which it is aligned, and the direction of the
// nudge.
TEST(PanelComputed, ClipperSliderLeansToTheSectionsEdge) {
    EXPECT_EQ(modules::clipper::body_slots(SectionPlacement::Closed{}).size(), 1u);
    struct Case {
        Edge edge;
        PxSize size;
        std::array<Align, 2> align;
        std::array<float, 2> nudge;
    };
    // The nudge always moves the slider 2 px inwards from the side it is aligned to: Start gets +2
    // and End gets -2, on the same axis as that alignment. The other axis stays centred with no
    // nudge.
    const Case cases[] = {
        {Edge::Head, {12.0f, 40.0f}, {Align::Start, Align::Centre}, {2.0f, 0.0f}},
        {Edge::Tail, {12.0f, 40.0f}, {Align::End, Align::Centre}, {-2.0f, 0.0f}},
        {Edge::LeadSide, {40.0f, 12.0f}, {Align::Centre, Align::Start}, {0.0f, 2.0f}},
        {Edge::TrailSide, {40.0f, 12.0f}, {Align::Centre, Align::End}, {0.0f, -2.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vantel_panel_decl::orient::edge_name(c.edge));
        const auto slots = modules::clipper::body_slots(SectionPlacement::Open{c.edge});
        ASSERT_EQ(slots.size(), 2u);
        EXPECT_EQ(control<SlotControl::Knob>(slots[0]).label, "Knee");
        const auto& slider = control<SlotControl::Slider>(slots[1]);
        EXPECT_EQ(slider.param, ParamId{1});
        EXPECT_EQ(slider.size, c.size);
        EXPECT_EQ(slots[1].align, c.align);
        EXPECT_EQ(slots[1].nudge, c.nudge);
    }
}

// Opening the section appends bend sliders after the stage knobs, so the knobs keep their
// positions in the list. The two-stage envelope grows from 2 slots to 4.
TEST(PanelComputed, EnvelopesAddABendSliderPerCurvedStageWhileOpen) {
    const SectionPlacement open = SectionPlacement::Open{Edge::LeadSide};
    const auto ad_closed = modules::envelope::ad::body_slots(SectionPlacement::Closed{});
    ASSERT_EQ(ad_closed.size(), 2u);
    EXPECT_EQ(control<SlotControl::Knob>(ad_closed[1]).label, "Decay");
    // Each stage takes a column two cells wide, so the second knob starts at cell 2.
    EXPECT_EQ(ad_closed[1].at, (CellPair{2, 0}));
    EXPECT_EQ(ad_closed[1].span, (CellPair{2, 3}));
    EXPECT_EQ(modules::envelope::ad::body_slots(open).size(), 4u);

    const auto adsr = modules::envelope::adsr::body_slots(open);
    ASSERT_EQ(adsr.size(), 7u);  // four knobs, three bends: Sustain is straight
    std::vector<std::uint64_t> bends;
    // The sliders start at index 4, right behind the four knobs. Their parameters run 4, 5, 6
    // without a gap even though one stage has no bend, so a bend's parameter is not simply its
    // stage number plus 4.
    for (std::size_t i = 4; i < adsr.size(); ++i) {
        const auto& s = control<SlotControl::Slider>(adsr[i]);
        bends.push_back(s.param.value);
        EXPECT_EQ(s.min, -1.0f);
        EXPECT_EQ(s.style, 1);
    }
    EXPECT_EQ(bends, (std::vector<std::uint64_t>{4, 5, 6}));
    // The third bend belongs to the fourth stage and must sit in that column, at 3 x 2 = 6.
    // Placing it by its own count would put it at 4, under the straight stage.
    EXPECT_EQ(adsr[6].at, (CellPair{6, 0}));  // Release's column
    EXPECT_EQ(control<SlotControl::Slider>(adsr[5]).default_value, -0.5f);

    using modules::envelope::Handle;
    // The table has one entry for each control of the open body, seven here, the same number as
    // the slots checked above.
    EXPECT_EQ(std::size(modules::envelope::adsr::CONTROLS), 7u);
    EXPECT_EQ(modules::envelope::adsr::CONTROLS[2], (Handle{2, 0, ParamId{2}}));
    EXPECT_EQ(modules::envelope::ad::CONTROLS[3], (Handle{1, 1, ParamId{3}}));
}

// A missing value, a zero and a value of another type all give the default 12 by 7 cells. That is
// why U8(6) does not match U16(6), which gives 8 cells on the main side.
TEST(PanelComputed, ArrangerSizesFollowItsVisiblePositionsAndTracks) {
    struct Case {
        std::optional<ParamValue> value;
        std::uint16_t main, cross;
    };
    const Case cases[] = {
        {std::nullopt, 12, 7}, {u16(0), 12, 7},   {u16(6), 8, 7}, {u16(1), 6, 4},
        {u16(64), 48, 47},     {u16(32), 26, 25}, {u8(6), 12, 7},
    };
    for (const Case& c : cases) {
        const ParamValue* v = c.value ? &*c.value : nullptr;
        SCOPED_TRACE(v ? vantel_core::param::debug_string(*v) : "missing");
        // One value is fed to both routines to keep the table short. In use they read different
        // settings, the main size following the positions and the cross size the tracks.
        EXPECT_EQ(modules::arranger::arranger_panel_main(v), c.main);
        EXPECT_EQ(modules::arranger::arranger_panel_cross(v), c.cross);
    }
    const ParamValue positions = u16(6);
    const ParamValue tracks = u16(1);
    // Positions and tracks differ on purpose, so swapping them would show. Six positions give 8
    // cells and one track gives 4, and the matrix slot must cover exactly that 8 by 4 panel.
    const auto slots = modules::arranger::arranger_dynamic_slots(&positions, &tracks);
    ASSERT_EQ(slots.size(), 1u);
    const auto& m = control<SlotControl::ArrangementMatrix>(slots[0]);
    EXPECT_EQ(m.columns, 6);
    EXPECT_EQ(m.rows, 1);
    EXPECT_EQ(m.value, 0u);
    EXPECT_EQ(m.text_param, LayoutParamId{6});
    EXPECT_EQ(slots[0].span, (CellPair{8, 4}));
}

// The main size is held between 6 and 24 cells, so 40 becomes 24 and 2 becomes 6. The cross size
// takes 10 as it stands. A setting that is not a U16 is ignored, so U8(9) leaves the default of 3
// rather than giving 9.
TEST(PanelComputed, MachineCellsClampTheirU16Settings) {
    const ParamValue wide = u16(40), narrow = u16(2), byte = u8(9), deep = u16(10);
    EXPECT_EQ(modules::machine::machine_panel_main(nullptr), 12);
    EXPECT_EQ(modules::machine::machine_panel_main(&wide), 24);
    EXPECT_EQ(modules::machine::machine_panel_main(&narrow), 6);
    EXPECT_EQ(modules::machine::machine_panel_cross(nullptr), 3);
    EXPECT_EQ(modules::machine::machine_panel_cross(&byte), 3);
    EXPECT_EQ(modules::machine::machine_panel_cross(&deep), 10);
}

TEST(PanelComputed, TrackerLengthFollowsItsLanesAndDepthItsRows) {
    using modules::tracker_sequencer::SongShape;
    // The compact lanes are a bit mask with lane 0 in the lowest bit, so 0b0010 compacts the
    // second lane and takes the four-lane panel from 16 cells to 14. The mask must be a U64, which
    // is why the U16 in the last case compacts nothing.
    const ParamValue compact = ParamValue::U64{0b0010};
    const ParamValue sixteen = u16(16);
    struct Case {
        const char* what;
        std::optional<SongShape> song;
        const ParamValue* mask;
        std::uint16_t main;
    };
    const Case cases[] = {
        {"no song: one wide lane", std::nullopt, nullptr, 6},
        {"one narrow lane", SongShape{.lanes = 1}, nullptr, 5},
        {"no lanes count as one", SongShape{.lanes = 0, .wide_lanes = true}, nullptr, 6},
        {"four narrow lanes, one compact", SongShape{.lanes = 4}, &compact, 14},
        {"a mask of another type is none", SongShape{.lanes = 4}, &sixteen, 16},
    };
    // A missing song counts as one wide lane, and a song with zero lanes also counts as one, so
    // the panel never shrinks to no lanes. With a single lane, the wide form costs one cell more
    // than the narrow one, 6 against 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(modules::tracker_sequencer::tracker_panel_main(c.song, c.mask), c.main);
    }
    // The depth is 24 px a row plus 104 px. Without a song or a setting it assumes 64 rows: 1640
    // px, which needs 52 cells.
    EXPECT_EQ(modules::tracker_sequencer::tracker_panel_cross(std::nullopt, nullptr), 52);
    // A stored row count takes over. The result of 16 is cells, not the row count passed through:
    // 16 x 24 + 104 = 488 px, and 16 cells provide 504 px while 15 provide only 472.
    EXPECT_EQ(modules::tracker_sequencer::tracker_panel_cross(std::nullopt, &sixteen), 16);
    // With no stored count the song's longest pattern decides: 32 x 24 + 104 = 872 px, which fits
    // in 28 cells.
    EXPECT_EQ(modules::tracker_sequencer::tracker_panel_cross(SongShape{.lanes = 2, .most_rows = 32}, nullptr), 28);
}

// The three slots overlap, each spanning the same 5 by 15 cells, and pixel extents then place the
// controls within that area. The spans must agree, or the extents would be measured in areas of
// different sizes.
TEST(PanelComputed, TrackerSlotsCoverThePanelAndPlaceThemselvesByPixels) {
    using modules::tracker_sequencer::SongShape;
    const ParamValue sixteen = u16(16);
    const auto slots =
        modules::tracker_sequencer::tracker_dynamic_slots(SongShape{.lanes = 1, .order_length = 5}, &sixteen, nullptr);
    ASSERT_EQ(slots.size(), 3u);
    for (const auto& s : slots) EXPECT_EQ(s.span, (CellPair{5, 15}));  // 448 px fit 15 cells

    const auto& number = control<SlotControl::Spinner>(slots[0]);
    // The spinner counts positions from 0, so an order of length 5 ends at 4.
    EXPECT_EQ(number.max, 4.0f);
    EXPECT_EQ(number.param, ParamId{2});
    EXPECT_EQ(slots[0].pixel_extent[0], (PxExtent{8.0f, 40.0f}));

    // 32 * 5 - 70 = 90 px of order list: 4 columns of 22 px.
    EXPECT_EQ(control<SlotControl::ArrangementMatrix>(slots[1]).columns, 4);
    EXPECT_EQ(control<SlotControl::ArrangementMatrix>(slots[1]).value, 2u);
    // The list starts at 54 px and ends at 144, which leaves 8 px of the 152 px that five cells
    // provide, the same margin as before the spinner. Four columns take 88 of its 90 px; a fifth
    // would not fit.
    EXPECT_EQ(slots[1].pixel_extent[0], (PxExtent{54.0f, 90.0f}));

    // The pattern view is fixed in pixels on the second axis only. It starts at 48 px, and its 400
    // px are 16 rows of 24 px plus 16 px, which ends at the 448 px that set the span.
    EXPECT_EQ(slots[2].pixel_extent[0], std::nullopt);
    EXPECT_EQ(slots[2].pixel_extent[1], (PxExtent{48.0f, 400.0f}));

    // Without a song the slots are still built: the spinner has 0 as its only position and the
    // view falls back to 64 rows, 64 x 24 + 16 = 1552 px.
    const auto bare = modules::tracker_sequencer::tracker_dynamic_slots(std::nullopt, nullptr, nullptr);
    EXPECT_EQ(control<SlotControl::Spinner>(bare[0]).max, 0.0f);
    EXPECT_EQ(bare[2].pixel_extent[1], (PxExtent{48.0f, 1552.0f}));
}

// Mapped pads remove just the "INS" port, and the others stay in the same order. Without a song
// the pads count as unmapped, so all nine ports are declared.
TEST(PanelComputed, TrackerLeavesOutTheInstrumentOutputWhenPadsAreMapped) {
    using modules::tracker_sequencer::SongShape;
    const auto all = modules::tracker_sequencer::trail_side_ports(std::nullopt);
    EXPECT_EQ(tags(all), (std::vector<std::string>{"CV", "G", "V", "INS", "RT", "SO", "EP", "PN", "VH"}));
    const auto pads = modules::tracker_sequencer::trail_side_ports(SongShape{.pads_mapped = true});
    EXPECT_EQ(tags(pads), (std::vector<std::string>{"CV", "G", "V", "RT", "SO", "EP", "PN", "VH"}));
    // The port after the gap keeps index 4 although it now stands fourth in the list. Indices are
    // fixed per port and must not be taken from the position, or a cord would end up on a
    // different output.
    EXPECT_EQ(pads[3].index, 4u);
    for (const auto& p : pads) {
        EXPECT_EQ(p.region, PortRegion::edge(Edge::TrailSide));
        EXPECT_FALSE(p.main);
    }
}

// The context versions of the tracker routines find the song by module id, so the results here
// must match what the same shape gives when passed directly. Each call looks at the song afresh.
TEST(PanelComputed, TrackerRoutinesReadTheModulesSongFromTheRegistry) {
    namespace tsq = modules::tracker_sequencer;
    auto song = std::make_shared<vantel_dsp::song_data::SequencerPatternData>();
    song->format = vantel_dsp::formats::types::TrackerFormat::MOD;
    song->lanes.resize(2);
    // The patterns differ in length so that the depth shows which one counts: the longer, with 128
    // rows, not the first. It needs 3176 px, and 100 cells provide 3192.
    song->patterns = {vantel_dsp::formats::explode::Pattern::empty(64, 2),
                      vantel_dsp::formats::explode::Pattern::empty(128, 2)};
    song->sequence.resize(5);
    vantel_dsp::layout_ctx::SongDataRegistry songs;
    songs.set(vantel_core::ids::ModuleId{7}, song);
    LayoutCtx ctx;
    ctx.concepts.songs = &songs;
    ctx.module = vantel_core::ids::ModuleId{7};
    EXPECT_EQ(tsq::tracker_panel_main(ctx), 9);     // two narrow lanes: 26 characters, 265.6 px
    EXPECT_EQ(tsq::tracker_panel_cross(ctx), 100);  // 128 rows: cells(128 x 24 + 104)
    EXPECT_EQ(control<SlotControl::Spinner>(tsq::tracker_dynamic_slots(ctx)[0]).max, 4.0f);
    EXPECT_EQ(tsq::trail_side_ports(ctx).size(), 9u);
    // The song is changed through the test's own pointer after it was registered. The next call
    // already drops the instrument port, so the shape is not kept from the earlier calls.
    song->lane_meaning = vantel_dsp::song_data::LaneMeanings::Instrument{vantel_dsp::song_data::PadMap::from({1, 2})};
    EXPECT_EQ(tsq::trail_side_ports(ctx).size(), 8u);
    // Another module, or no registry at all: one wide lane and 64 rows.
    ctx.module = vantel_core::ids::ModuleId{8};
    EXPECT_EQ(tsq::tracker_panel_main(ctx), 6);
    // A null registry is a valid context and leads to the same fallback as a missing song.
    ctx.concepts.songs = nullptr;
    EXPECT_EQ(tsq::tracker_panel_cross(ctx), 52);
}

// A repeat declares one pattern and stamps a copy for each index, shifting positions, labels and
// ids. The last index is checked in most cases, because a wrong stride shows most clearly there.
TEST(PanelComputed, RepeatedStepsAndGroupsStampTheirIds) {
    const PanelDecl& seq = layouts::layout_of(ModuleDiscriminants::Seq);
    const SlotRepeat& knobs = seq.slot_repeats[0];
    const auto* count = std::get_if<Cells::FromParam>(&knobs.count.v);
    ASSERT_NE(count, nullptr);
    const ParamValue none = u8(0), sixteen = u8(16);
    // A stored 0 still gives one step, and the panel size clamps in the same way: 2 x 1 + 1 = 3
    // cells for one step and 2 x 16 + 1 = 33 for sixteen.
    EXPECT_EQ(cells_from_value(*count, &none), 1);
    EXPECT_EQ(cells_from_value(*count, &sixteen), 16);
    const auto* seq_main = std::get_if<Cells::FromParam>(&seq.main_cells.v);
    EXPECT_EQ(cells_from_value(*seq_main, &none), 3);
    EXPECT_EQ(cells_from_value(*seq_main, &sixteen), 33);
    // Indices count from 0 and labels from 1, so index 15 reads "16". Its cell is 1 + 2 x 15 = 31,
    // which keeps the knob inside the 33 cells of the full panel.
    const SlotDecl last = knobs.stamp(15);
    EXPECT_EQ(control<SlotControl::Knob>(last).param, ParamId{15});
    EXPECT_EQ(control<SlotControl::Knob>(last).label, "16");
    EXPECT_EQ(last.at, (CellPair{31, 0}));
    const BeltSlot light = seq.belt_repeats[0].stamp(3);
    EXPECT_EQ(light.run, 3);
    EXPECT_FALSE(std::get<BeltSlot::Led>(light.item).first);

    const PanelDecl& trigseq = layouts::layout_of(ModuleDiscriminants::TrigSeq);
    // Toggle 30 is 2 x 15 and the selector's parameter 31 is 2 x 15 + 1, so at this step the two
    // ids sit side by side and do not collide.
    EXPECT_EQ(control<SlotControl::Button>(trigseq.slot_repeats[0].stamp(15)).toggle, ToggleId{30});
    EXPECT_EQ(std::get<BeltSlot::CycleSelector>(trigseq.belt_repeats[0].stamp(15).item).param, ParamId{31});
    std::vector<std::string> numbers;
    // Only every fourth step shows its number. The steps between still produce an item with empty
    // text, so the repeat yields 16 items and the numbers stay beside their steps.
    for (int i = 0; i < 16; ++i)
        numbers.emplace_back(std::get<BeltSlot::TextItem>(trigseq.belt_repeats[1].stamp(i).item).text);
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "", "", "", "5", "", "", "", "9", "", "", "", "13", "", "", ""}));

    const PanelDecl& dispatcher = layouts::layout_of(ModuleDiscriminants::Dispatcher);
    const ParamValue four = u8(4), zero = u8(0);
    EXPECT_EQ(cells_from_value(std::get<Cells::FromParam>(dispatcher.cross_cells.v), &four), 12);
    // A count of 0 still leaves 4 cells, and the port repeat below stamps one group, so the panel
    // is never empty.
    EXPECT_EQ(cells_from_value(std::get<Cells::FromParam>(dispatcher.cross_cells.v), &zero), 4);
    EXPECT_EQ(cells_from_value(std::get<Cells::FromParam>(dispatcher.port_repeats[0].count.v), &zero), 1);
    std::vector<std::pair<std::string, std::uint64_t>> outs;
    // The repeats run kind by kind, but the port indices run group by group, three to a group.
    // Group 2 therefore has C2 at 6, G2 at 7 and V2 at 8: three times the group plus the kind's
    // offset.
    for (const PortRepeat& r : dispatcher.port_repeats)
        for (int g = 0; g < 4; ++g) outs.emplace_back(std::string(*r.stamp(g).tag), r.stamp(g).index);
    const std::vector<std::pair<std::string, std::uint64_t>> expected{{"C0", 0}, {"C1", 3}, {"C2", 6}, {"C3", 9},
                                                                      {"G0", 1}, {"G1", 4}, {"G2", 7}, {"G3", 10},
                                                                      {"V0", 2}, {"V1", 5}, {"V2", 8}, {"V3", 11}};
    EXPECT_EQ(outs, expected);
}

// Each item decides for itself whether it is checked, so nothing in the list structure ensures a
// single mark. The test runs through all the items to see that the value marks one and leaves the
// others clear.
TEST(PanelComputed, MenusCheckTheChoiceTheirParameterHolds) {
    const PanelDecl& declick = layouts::layout_of(ModuleDiscriminants::Declick);
    ASSERT_EQ(declick.menu.size(), 5u);
    const std::optional<ParamValue> two = u8(2);
    std::vector<std::string> checked;
    for (const MenuDecl& m : declick.menu)
        if (m.checked_by(two)) checked.emplace_back(m.label);
    EXPECT_EQ(checked, (std::vector<std::string>{"Soft  2 ms"}));

    const PanelDecl& roller = layouts::layout_of(ModuleDiscriminants::Roller);
    const std::optional<ParamValue> one = u8(1);
    // Comparing both sides for every item also catches a second item that is checked by mistake,
    // not just a missing mark on the right one.
    for (const MenuDecl& m : roller.menu) EXPECT_EQ(m.checked_by(one), m.label == "Takes over at the loop end");
}

#include "vantel_dsp/layout_ctx.hpp"

namespace {
using vantel_core::ids::ModuleId;
using vantel_dsp::layout_ctx::Carrying;
using vantel_dsp::layout_ctx::ChannelSource;
using vantel_dsp::layout_ctx::LayoutCtx;
using vantel_dsp::layout_ctx::TeleportMap;
using LayoutValues = std::vector<std::pair<LayoutParamId, ParamValue>>;
using ParamValues = std::vector<std::pair<ParamId, ParamValue>>;

// Accepts only a count declared as a computed function. A fixed or parameter-bound count, or a
// null function, throws, so a declaration that changes its form fails the test instead of passing
// with a number obtained another way.
std::uint16_t cells_of(const Cells& c, const LayoutCtx& ctx) {
    const auto* f = std::get_if<Cells::Computed>(&c.v);
    if (f == nullptr || f->f == nullptr) throw std::runtime_error("not a computed count");
    return f->f(ctx);
}
}  // namespace

// The earlier tests call the routines directly; this one goes through the panel declarations,
// which have to pick the right ids out of the context. The expected numbers repeat earlier
// results, so a difference here points to the wiring.
TEST(PanelComputed, DeclarationsReachTheirComputedPartsThroughTheLayoutContext) {
    const PanelDecl& bank = layouts::layout_of(ModuleDiscriminants::Bank);
    const LayoutValues bank_layout{{LayoutParamId{1}, u8(4)}};
    // Parameter 0 selects dimension 1, whose count is parameter 2, so 16 lanes give 7 cells. The
    // neighbouring counts of 1 and 2 would both give the default 4, so reading the wrong one would
    // show.
    const ParamValues bank_params{{ParamId{0}, u8(1)}, {ParamId{1}, u8(1)}, {ParamId{2}, u8(16)}, {ParamId{3}, u8(2)}};
    const LayoutCtx bank_ctx{.layout_params = bank_layout, .params = bank_params};
    EXPECT_EQ(cells_of(bank.main_cells, bank_ctx), 7);
    EXPECT_EQ(cells_of(bank.cross_cells, bank_ctx), 4);
    EXPECT_EQ(control<SlotControl::Spinner>(bank.dynamic_slots(bank_ctx).at(0)).param, ParamId{2});

    const LayoutValues large{{LayoutParamId{0}, u8(3)}};
    EXPECT_EQ(layouts::layout_of(ModuleDiscriminants::Trigger).dynamic_slots(LayoutCtx{.layout_params = large})[0].span,
              (CellPair{3, 3}));

    // The stored 4 opens the section, so the slider joins the knob. The next check takes an empty
    // context instead, which means closed: four knobs and no bends.
    const LayoutValues trail{{LayoutParamId{0}, u8(4)}};
    EXPECT_EQ(layouts::layout_of(ModuleDiscriminants::Clipper).dynamic_slots(LayoutCtx{.layout_params = trail}).size(),
              2u);
    EXPECT_EQ(layouts::layout_of(ModuleDiscriminants::Adsr).dynamic_slots(LayoutCtx{}).size(), 4u);

    // Layout parameter 0 holds the positions and 1 the tracks. Swapped, they would give 6 by 7
    // cells in place of 8 by 4.
    const LayoutValues arranger{{LayoutParamId{0}, u16(6)}, {LayoutParamId{1}, u16(1)}};
    const LayoutCtx arranger_ctx{.layout_params = arranger};
    const PanelDecl& arr = layouts::layout_of(ModuleDiscriminants::Arranger);
    EXPECT_EQ(cells_of(arr.main_cells, arranger_ctx), 8);
    EXPECT_EQ(cells_of(arr.cross_cells, arranger_ctx), 4);
    EXPECT_EQ(arr.dynamic_slots(arranger_ctx).at(0).span, (CellPair{8, 4}));

    const LayoutValues machine{{LayoutParamId{0}, u16(40)}};
    const PanelDecl& mach = layouts::layout_of(ModuleDiscriminants::Machine);
    EXPECT_EQ(cells_of(mach.main_cells, LayoutCtx{.layout_params = machine}), 24);
    // Only parameter 0 is stored here, so the cross size keeps its default of 3 and the clamped 40
    // does not leak into it.
    EXPECT_EQ(cells_of(mach.cross_cells, LayoutCtx{.layout_params = machine}), 3);

    // The Mixer reads only the connected-inputs mask: cords on 3 and 7 make exactly those rows.
    const PanelDecl& mixer = layouts::layout_of(ModuleDiscriminants::Mixer);
    const LayoutCtx corded{.connected_inputs = (1u << 3) | (1u << 7)};
    EXPECT_EQ(cells_of(mixer.cross_cells, corded), 5);
    EXPECT_EQ(cells_of(mixer.cross_cells, LayoutCtx{.connected_inputs = 0b111}), 7);
    const auto gains = mixer.dynamic_slots(corded);
    ASSERT_EQ(gains.size(), 2u);
    EXPECT_EQ(control<SlotControl::Knob>(gains[0]).label, "Gain 3");
    EXPECT_EQ(control<SlotControl::Knob>(gains[1]).label, "Gain 7");
    EXPECT_FALSE(control<SlotControl::Knob>(gains[1]).disabled);
    // Inputs 3 and 7 have the rows, so the spare is input 0, the lowest free one. It stands last
    // even though its number is the smallest.
    EXPECT_EQ(tags(mixer.dynamic_ports(corded)), (std::vector<std::string>{"3", "7", "0"}));
    // An empty context has no cords: inputs 0 and 1 pad the two rows and input 2 is the spare.
    EXPECT_EQ(tags(mixer.dynamic_ports(LayoutCtx{})), (std::vector<std::string>{"0", "1", "2"}));
}

// The same load as in the direct transmitter test, channels 0 and 2 with one voice hold, now
// arrives through the map, so the same six tags are expected.
TEST(PanelComputed, TeleportsCountTheirPortsFromTheTeleportMap) {
    Carrying carried;
    carried.signals[0] = ChannelSource{"O", "Sine", "", false};
    carried.signals[2] = ChannelSource{"O", "Noise", "", false};
    carried.voice_holds.push_back(ChannelSource{"VH", "AD", "", false});
    TeleportMap map;
    // Module 10 is registered as a transmitter along with what it carries, and module 20 is linked
    // to it as a receiver. The receiver has no load of its own; its ports come from following that
    // link.
    map.replace({ModuleId{10}}, {{ModuleId{10}, carried}}, {{ModuleId{20}, ModuleId{10}}});
    vantel_dsp::layout_ctx::UiConcepts concepts{.teleports = &map};

    const PanelDecl& tx = layouts::layout_of(ModuleDiscriminants::TeleTx);
    const LayoutCtx tx_ctx{.concepts = concepts, .module = ModuleId{10}};
    EXPECT_EQ(tags(tx.dynamic_ports(tx_ctx)), (std::vector<std::string>{"1", "3", "2", "VH", "VH", "SD"}));
    EXPECT_EQ(cells_of(tx.main_cells, tx_ctx), 4);  // six ports: 104 px
    // No thickness is stored for the transmitter, so it stays two cells thick, while the receiver
    // below stores U16(1) and comes out at one.
    EXPECT_EQ(cells_of(tx.cross_cells, tx_ctx), 2);

    const PanelDecl& rx = layouts::layout_of(ModuleDiscriminants::TeleRx);
    const LayoutValues thin{{LayoutParamId{1}, u16(1)}};
    const LayoutCtx rx_ctx{.concepts = concepts, .module = ModuleId{20}, .layout_params = thin};
    EXPECT_EQ(tags(rx.dynamic_ports(rx_ctx)), (std::vector<std::string>{"1", "3", "VH"}));
    EXPECT_EQ(cells_of(rx.cross_cells, rx_ctx), 1);
    // Module 30 does not occur in the map. It gets no ports, and as a thin panel it shrinks to one
    // cell, just like a receiver whose transmitter carries nothing.
    const LayoutCtx deaf{.concepts = concepts, .module = ModuleId{30}, .layout_params = thin};
    EXPECT_TRUE(rx.dynamic_ports(deaf).empty());
    EXPECT_EQ(cells_of(rx.main_cells, deaf), 1);
}
