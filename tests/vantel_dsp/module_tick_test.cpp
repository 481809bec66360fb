#include "vantel_dsp/modules/module.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/expect_fatal.hpp"

using namespace vantel_dsp::modules;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using K = ModuleDiscriminants;
using Row = std::vector<std::optional<float>>;

namespace {

Module make(K kind) { return Module::create(kind, ModuleId{1}); }

std::vector<float> tick(Module& m, const Row& row, std::size_t room = 48) {
    std::vector<float> out(room, 99.0f);
    m.tick_sample_lane(0, row, 1.0f / 44100.0f, out);
    return out;
}

}  // namespace

TEST(ModuleTick, FormulaKinds) {
    struct Case {
        K kind;
        Row row;
        std::vector<float> out;
    };
    const Case cases[] = {
        {K::Vca, {}, {0.0f}},
        {K::Vca, {0.5f}, {0.5f}},
        {K::Vca, {0.5f, std::nullopt}, {0.5f}},
        {K::Vca, {0.5f, 0.5f}, {0.25f}},
        {K::Attn, {1.0f}, {0.5f}},
        {K::Attn, {}, {0.0f}},
        {K::BiUni, {}, {0.5f}},
        {K::BiUni, {-1.0f}, {0.0f}},
        {K::UniBi, {}, {-1.0f}},
        {K::UniBi, {0.75f}, {0.5f}},
        {K::Sqr, {}, {1.0f}},
        {K::Sqr, {0.25f}, {1.0f}},
        {K::Sqr, {0.5f}, {-1.0f}},
        {K::Sin, {}, {0.0f}},
        {K::Sin, {0.25f}, {std::sin(6.2831855f * 0.25f)}},
        {K::ChannelMerge, {1.0f}, {0.5f}},
        {K::ChannelSplit, {0.3f}, {0.3f, 0.3f}},
        {K::Unison, {0.2f}, {0.2f, 0.0f, 1.0f}},
        {K::Fold, {0.4f}, {0.4f}},
        {K::Stack, {}, {0.0f}},
        {K::Pan, {0.4f, 1.0f}, {0.4f}},
        {K::Headroom, {0.25f, 2.0f}, {1.5f}},
        {K::Headroom, {1.5f, 2.0f}, {0.0f}},
        {K::Value, {}, {0.5f}},
        {K::Mixer, {1.0f, std::nullopt, 2.0f}, {3.0f}},
        {K::Sampler, {1.0f}, {0.0f}},
        {K::Declick, {1.0f}, {0.0f}},
        {K::Scope, {1.0f}, {0.0f}},
    };
    for (const Case& c : cases) {
        Module m = make(c.kind);
        const auto out = tick(m, c.row);
        EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + c.out.size()), c.out) << as_ref(c.kind);
        EXPECT_EQ(out[c.out.size()], 99.0f) << as_ref(c.kind) << " wrote past its outputs";
    }

    Module collector = make(K::AudioCollector);
    const float none = tick(collector, {})[0];
    EXPECT_EQ(none, 0.0f);
    EXPECT_TRUE(std::signbit(none));
    EXPECT_EQ(tick(collector, {1.0f, std::nullopt, 0.5f})[0], 1.5f);

    Module rx = make(K::TeleRx);
    const auto rx_out = tick(rx, {});
    EXPECT_EQ(std::vector<float>(rx_out.begin(), rx_out.begin() + 16), std::vector<float>(16, 0.0f));
}

TEST(ModuleTick, KindsWithoutOutputsWriteNothingEvenIntoNoRoom) {
    for (K kind : {K::Out, K::TeleTx, K::VoiceMeter}) {
        Module m = make(kind);
        std::vector<float> none;
        m.tick_sample_lane(0, Row{1.0f}, 0.0f, none);
        m.tick_sample(Row{1.0f}, 0.0f, none);
    }
}

TEST(ModuleTick, AnOutputRowShorterThanTheKindsOutputsIsFatal) {
    Module split = make(K::ChannelSplit);
    std::vector<float> one(1);
    EXPECT_FATAL(split.tick_sample_lane(0, Row{1.0f}, 0.0f, one),
                 "index out of range: output row entry 1 where there are 1");
}

TEST(ModuleTick, APressGoesToTheFirstLaneTicked) {
    Module trig = make(K::Trig);
    trig.resize_lanes({1, 2, 1});
    trig.set_toggle(ToggleId{0}, true);
    EXPECT_EQ(tick(trig, {})[0], 1.0f);
    std::vector<float> out(1);
    trig.tick_sample_lane(5, {}, 0.0f, out);
    EXPECT_EQ(out[0], 0.0f);
}

TEST(ModuleTick, KeptRowsFollowTheLanesOfOneSample) {
    Module vca = make(K::Vca);
    vca.keep_last_input(0, Row{1.0f, 2.0f, 3.0f});
    vca.keep_last_input(1, Row{std::nullopt, 4.0f});
    vca.keep_last_input(2, Row{5.0f, 6.0f});
    const auto kept = vca.as<VcaPack>()->kept_inputs();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0][0], 1.0f);
    EXPECT_EQ(kept[0][1], 2.0f);
    EXPECT_EQ(kept[1][0], std::nullopt);
    vca.keep_last_input(0, Row{7.0f, 8.0f});
    EXPECT_EQ(vca.as<VcaPack>()->kept_inputs().size(), 1u);
    EXPECT_FATAL(vca.keep_last_input(1, Row{1.0f}), "index out of range: kept input 1 where there are 1");

    Module value = make(K::Value);
    value.keep_last_input(0, Row{});
    value.keep_last_input(1, Row{});
    EXPECT_EQ(value.as<ValuePack>()->kept_inputs().size(), 2u);
}
