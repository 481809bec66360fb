// The teleports (shared settings, layout parameters, port lists and sizes against the teleport
// map, their processing) and the output module with the engine's mixdown of its input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixing_rig.hpp"
#include "support/rate.hpp"
#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/layouts.hpp"
#include "vantel_dsp/modules/tool/teleport.hpp"
#include "vantel_dsp/modules/tool/teleport_layout.hpp"

using namespace vantel_dsp;
using modules::Module;
using stream::StreamShape;
using test_support::MixingRig;
using test_support::tick_row;
using vantel_core::ids::ModuleId;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamValue;
using K = modules::ModuleDiscriminants;
using R = rail::RailSocket;
namespace tp = modules::teleport;
using vantel_dsp::layout_ctx::LayoutCtx;
using vantel_panel_decl::decl::PortDeclData;

namespace {

Module make(K kind) { return Module::create(kind, ModuleId{1}); }

// A port without a tag adds an empty string, so the result keeps the same length and order as the
// port list.
std::vector<std::string> tags(const std::vector<PortDeclData>& ports) {
    std::vector<std::string> out;
    for (const auto& p : ports) out.emplace_back(p.tag.value_or(""));
    return out;
}

// Tries the receiver first and then dereferences the transmitter pointer unchecked, so pass only
// one of the two teleport kinds.
const tp::State& state_of(const Module& m) {
    if (const auto* rx = m.as<modules::TeleRxPack>()) return rx->state();
    return m.as<modules::TeleTxPack>()->state();
}

}  // namespace

TEST(Teleport, SavedFormWritesSpareOnlyWhenItIsNone) {
    for (K kind : {K::TeleRx, K::TeleTx}) {
        SCOPED_TRACE(as_ref(kind));
        Module m = make(kind);
        EXPECT_EQ(m.dump(), R"((title:"",thickness:Named))");
        ASSERT_TRUE(m.load(R"((title:"bus",thickness:Bare,spare:None))").ok());
        EXPECT_EQ(m.dump(), R"((title:"bus",thickness:Bare,spare:None))");
        // Loading accepts a leading struct name and skips the unknown field "other". It also
        // replaces the whole state: thickness is absent here, so the Bare loaded before goes back
        // to Named, and spare:Keep is then left out of the dump.
        ASSERT_TRUE(m.load(R"(State(title:"b",spare:Keep,other:1))").ok());
        EXPECT_EQ(m.dump(), R"((title:"b",thickness:Named))");

        // In order: title missing, title given twice, an unknown thickness, an unknown spare
        // value, and a title of the wrong type.
        for (const char* bad : {R"((thickness:Bare))", R"((title:"a",title:"b"))", R"((title:"a",thickness:Wide))",
                                R"((title:"a",spare:Maybe))", R"((title:3))"}) {
            Module kept = make(kind);
            // The title is set before the bad load, so finding it unchanged shows that a failed
            // load does not leave a half-read state behind.
            kept.set_layout_param(LayoutParamId{0}, ParamValue::Str{"kept"});
            EXPECT_FALSE(kept.load(bad).ok()) << bad;
            EXPECT_EQ(state_of(kept).title, "kept") << bad;
        }
    }
}

TEST(Teleport, LayoutParametersReadAndWrite) {
    struct Case {
        ParamValue value;
        tp::Thickness thickness;
    };
    // Of these values only the U16 ones below 2 give Bare. A zero of another type does not count
    // as a thin setting.
    const Case thickness[] = {
        {ParamValue::U16{0}, tp::Thickness::Bare},     {ParamValue::U16{1}, tp::Thickness::Bare},
        {ParamValue::U16{2}, tp::Thickness::Named},    {ParamValue::U16{65535}, tp::Thickness::Named},
        {ParamValue::F32{0.0f}, tp::Thickness::Named}, {ParamValue::U8{0}, tp::Thickness::Named},
    };
    for (const Case& c : thickness) {
        Module m = make(K::TeleRx);
        m.set_layout_param(LayoutParamId{1}, c.value);
        EXPECT_EQ(state_of(m).thickness, c.thickness);
        // Reading returns 1 or 2 and not the number written: 0 comes back as 1, and 65535 comes
        // back as 2.
        EXPECT_EQ(tp::read_thickness(state_of(m)),
                  ParamValue{ParamValue::U16{static_cast<std::uint16_t>(c.thickness == tp::Thickness::Bare ? 1 : 2)}});
    }

    Module tx = make(K::TeleTx);
    tx.set_layout_param(LayoutParamId{2}, ParamValue::U8{1});
    EXPECT_EQ(state_of(tx).spare, tp::Spare::None);
    // Neither a U8 of 2 nor a U16 changes the setting, so the None written above stays.
    tx.set_layout_param(LayoutParamId{2}, ParamValue::U8{2});
    tx.set_layout_param(LayoutParamId{2}, ParamValue::U16{0});
    EXPECT_EQ(state_of(tx).spare, tp::Spare::None);
    EXPECT_EQ(tp::read_spare(state_of(tx)), ParamValue{ParamValue::U8{1}});
    Module rx = make(K::TeleRx);
    rx.set_layout_param(LayoutParamId{2}, ParamValue::U8{1});  // a receiver has no spare setting
    EXPECT_EQ(state_of(rx).spare, tp::Spare::Keep);

    tx.set_layout_param(LayoutParamId{0}, ParamValue::Str{"drums"});
    // A value that is not a string is ignored, and the title stays "drums".
    tx.set_layout_param(LayoutParamId{0}, ParamValue::U8{3});
    EXPECT_EQ(tp::read_title(state_of(tx)), ParamValue{ParamValue::Str{"drums"}});

    // Panel code reading the list: only a U16 below 2 is thin, only a U8 of 1 hides the spares.
    const ParamValue thin = ParamValue::U16{1}, narrow_u8 = ParamValue::U8{1}, hide = ParamValue::U8{1},
                     wide_hide = ParamValue::U16{1};
    // A null pointer means the parameter is not in the list, and the defaults Named and Keep
    // apply.
    EXPECT_EQ(tp::thickness_of(nullptr), tp::Thickness::Named);
    EXPECT_EQ(tp::thickness_of(&thin), tp::Thickness::Bare);
    EXPECT_EQ(tp::thickness_of(&narrow_u8), tp::Thickness::Named);
    EXPECT_EQ(tp::spare_of(nullptr), tp::Spare::Keep);
    EXPECT_EQ(tp::spare_of(&hide), tp::Spare::None);
    EXPECT_EQ(tp::spare_of(&wide_hide), tp::Spare::Keep);
}

TEST(Teleport, SpareChannelsAndPanelLengths) {
    using tp::Channel;
    const auto numbers = [](const std::vector<Channel>& cs) {
        std::vector<int> out;
        for (const auto& c : cs) out.push_back(c.number);
        return out;
    };
    const std::vector<Channel> some{{0, {}}, {1, {}}, {3, {}}};
    // The spare is the lowest unused channel and goes at the end, out of numeric order: 0, 1 and 3
    // are used, so 2 follows 3.
    EXPECT_EQ(numbers(tp::transmitted_channels(some, tp::Spare::Keep)), (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(numbers(tp::transmitted_channels(some, tp::Spare::None)), (std::vector<int>{0, 1, 3}));
    std::vector<Channel> all;
    for (std::uint8_t c = 0; c < 16; ++c) all.push_back({c, {}});
    // With all 16 channels in use there is no number left for a spare, so the list does not grow.
    EXPECT_EQ(tp::transmitted_channels(all, tp::Spare::Keep).size(), 16u);
    // This count must agree with the list above: one more than the used channels, capped at 16.
    EXPECT_EQ(tp::cross_port_count(3, tp::Spare::Keep), 4u);
    EXPECT_EQ(tp::cross_port_count(16, tp::Spare::Keep), 16u);
    EXPECT_EQ(tp::cross_port_count(3, tp::Spare::None), 3u);

    const ParamValue bare = ParamValue::U16{1}, named = ParamValue::U16{2};
    // Bare panels grow by one cell for every two ports after the first two. Named panels follow
    // the same steps but start at 2 cells, so the two agree from two ports up to the last count
    // tried, 5.
    const std::uint16_t bare_cells[] = {1, 1, 2, 2, 3, 3};
    for (std::size_t n = 0; n < 6; ++n) {
        EXPECT_EQ(tp::main_cells_for(n, &bare), bare_cells[n]) << n;
        EXPECT_EQ(tp::main_cells_for(n, &named), n < 4 ? 2 : bare_cells[n]) << n;
    }
}

TEST(Teleport, ReceiverShowsWhatItsTransmitterCarries) {
    layout_ctx::Carrying carried;
    carried.signals[0] = layout_ctx::ChannelSource{"O", "Sine", "", false};
    carried.signals[3] = layout_ctx::ChannelSource{"G", "Seq", "", true};
    carried.voice_holds.push_back(layout_ctx::ChannelSource{"VH", "AD", "", false});
    carried.song_data.push_back(layout_ctx::ChannelSource{"SD", "Tracker", "", false});
    layout_ctx::TeleportMap map;
    // Module 10 is the transmitter with the signals above, and module 20 is the receiver tuned to
    // it.
    map.replace({ModuleId{10}}, {{ModuleId{10}, carried}}, {{ModuleId{20}, ModuleId{10}}});
    layout_ctx::UiConcepts concepts{.teleports = &map};
    const auto& rx = modules::layouts::layout_of(K::TeleRx);
    const auto& tx = modules::layouts::layout_of(K::TeleTx);

    const LayoutCtx tuned{.concepts = concepts, .module = ModuleId{20}};
    const auto ports = rx.dynamic_ports(tuned);
    // Signal tags count from 1 while the port index and source channel count from 0, so channel 3
    // shows as "4" with index 3.
    ASSERT_EQ(tags(ports), (std::vector<std::string>{"1", "4", "VH", "SD"}));
    EXPECT_EQ(ports[0].index, 0u);
    EXPECT_EQ(ports[1].index, 3u);
    EXPECT_EQ(ports[1].from_teleport, 3);
    // Each channel's port takes its event flag from its source: the gate on channel 3 is square.
    EXPECT_EQ(ports[0].glyph, vantel_panel_decl::decl::PortGlyph::Circle);
    EXPECT_EQ(ports[1].glyph, vantel_panel_decl::decl::PortGlyph::Square);
    // Voice holds and song data count their channels separately from signals, so both of these
    // start at 0 again.
    for (std::size_t k : {2u, 3u}) {
        EXPECT_EQ(ports[k].from_teleport, 0);
        EXPECT_TRUE(ports[k].keep_tag);
    }
    const auto* main = std::get_if<vantel_panel_decl::decl::Cells::Computed>(&rx.main_cells.v);
    // The receiver's width must be computed from the context. The pointer is used again below for
    // a receiver with no source.
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->f(tuned), 3);  // four ports need 72 units: 2 cells hold 56, 3 hold 88

    // The transmitter lists the same channels, then its spares, which name no source.
    const LayoutCtx own{.concepts = concepts, .module = ModuleId{10}};
    const auto inputs = tx.dynamic_ports(own);
    // Signals 0 and 3 are in use, so the spare is channel 1 with the tag "2". Voice holds and song
    // data each follow their one carried port with one spare of the same tag.
    EXPECT_EQ(tags(inputs), (std::vector<std::string>{"1", "4", "2", "VH", "VH", "SD", "SD"}));
    EXPECT_EQ(inputs[2].from_teleport, std::nullopt);
    EXPECT_EQ(inputs[1].glyph, vantel_panel_decl::decl::PortGlyph::Square);
    EXPECT_EQ(inputs[2].glyph, vantel_panel_decl::decl::PortGlyph::Circle);
    EXPECT_EQ(inputs[3].from_teleport, 0);
    EXPECT_EQ(inputs[4].from_teleport, std::nullopt);

    const ParamValue bare = ParamValue::U16{1};
    const std::pair<LayoutParamId, ParamValue> thin[] = {{LayoutParamId{1}, bare}};
    const LayoutCtx untuned{.concepts = concepts, .module = ModuleId{30}, .layout_params = thin};
    // Module 30 is tuned to nothing, so it has no ports, but its panel still keeps the minimum
    // width: 1 cell when thin, 2 by default.
    EXPECT_TRUE(rx.dynamic_ports(untuned).empty());
    EXPECT_EQ(main->f(untuned), 1);
    EXPECT_EQ(main->f(LayoutCtx{.concepts = concepts, .module = ModuleId{30}}), 2);
}

TEST(Teleport, NeitherKindMovesSamples) {
    MixingRig rig({{1, 2, 1}, {1, 2, 1}, {1, 1, 1}});
    Module rx = make(K::TeleRx);
    rx.resize_lanes({1, 2, 1});
    // The rail starts with a non-zero value, so the zeros read after the run show that the
    // receiver overwrote it.
    rig.stain(R{0}, 7.0f);
    rig.wire_out(rx, R{0}, 4);
    rig.run(rx);
    EXPECT_EQ(rig.live(R{0}), 2u);
    for (std::size_t r = 0; r < rig.frames(); ++r)
        for (std::size_t l = 0; l < 2; ++l) ASSERT_EQ(rig.at(R{0}, r, l), 0.0f);
    const auto zeros = tick_row(rx, {});
    EXPECT_EQ(std::vector<float>(zeros.begin(), zeros.begin() + 16), std::vector<float>(16, 0.0f));

    Module tx = make(K::TeleTx);
    rig.feed(
        R{2}, [](std::size_t, std::size_t) { return 0.5f; }, 1);
    rig.plug(tx, 3, R{2});
    rig.run(tx);
    // The transmitter leaves the signal on its input rail as it was.
    EXPECT_EQ(rig.at(R{2}, 0, 0), 0.5f);
    // The transmitter has no sample outputs, so a tick must accept an output row of length zero.
    std::vector<float> none(0);
    tx.tick_sample_lane(0, test_support::Row(16, 1.0f), vantel_test_support::kDt, none);
}

TEST(Out, PlaysNothingItselfAndTheMixdownSumsItsInput) {
    struct Case {
        const char* what;
        StreamShape shape;
        std::uint16_t live;
        float left, right;  // per frame, lanes l carry l + 1
    };
    // In stereo shapes even lanes are left and odd lanes right, so three voices give 1 + 3 + 5 = 9
    // and 2 + 4 + 6 = 12. Mono voices go to both sides: 1 + 2 + 3 + 4 = 10.
    const Case cases[] = {
        {"a mono lane on both sides", {1, 1, 1}, 1, 1.0f, 1.0f},
        {"four mono voices summed to both sides", {1, 4, 1}, 4, 10.0f, 10.0f},
        {"three stereo voices: lefts left, rights right", {2, 3, 1}, 6, 1.0f + 3.0f + 5.0f, 2.0f + 4.0f + 6.0f},
        {"nothing live is silence", {2, 1, 1}, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MixingRig rig({c.shape});
        Module out = make(K::Out);
        rig.plug(out, 0, R{0});
        rig.feed(
            R{0}, [](std::size_t, std::size_t l) { return static_cast<float>(l + 1); }, c.live);
        rig.run(out);
        EXPECT_EQ(rig.live(R{0}), c.live);  // the module publishes nothing and changes nothing
        // The buffer starts at 9, so the mixdown must overwrite it. Adding to it, or returning
        // early when no lane is live, would leave the 9 visible.
        std::vector<float> frames(2 * rig.frames(), 9.0f);
        rig.pool.mixdown_stereo(R{0}, frames);
        for (std::size_t f = 0; f < rig.frames(); ++f) {
            // Exact comparison is fine here because sums of small whole numbers have no rounding
            // in a float.
            ASSERT_EQ(frames[2 * f], c.left);
            ASSERT_EQ(frames[2 * f + 1], c.right);
        }
    }
    Module out = make(K::Out);
    std::vector<float> room;
    out.tick_sample_lane(0, test_support::Row{0.5f}, vantel_test_support::kDt, room);
    // The output module has no settings to save, so its saved form is an empty pair of brackets.
    EXPECT_EQ(out.dump(), "()");
}
