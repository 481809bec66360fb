// Samples, slot configurations and envelope banks reach only the kind that takes each.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {
using namespace vantel_dsp::modules;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_dsp::sample::data::SampleData;
using vantel_dsp::sample::data::SharedSample;
using vantel_dsp::sample::slot_table::KeyzoneConfig;
using vantel_dsp::sample::slot_table::Slot;
using vantel_dsp::sample::slot_table::SlotConfig;
using vantel_dsp::sample::slot_table::SlotTable;
using K = ModuleDiscriminants;

// Each call allocates a new sample, so comparing handles checks identity rather than equal
// contents, and use_count() counts the holders of that one sample.
SharedSample sound(std::size_t frames) {
    return SampleData::from_values(std::vector<float>(frames, 0.5f), 1, 44100, vantel_dsp::sample::data::BitDepth::F32)
        .into_arc();
}

// A null handle is accepted and gives an empty slot, which the kit test below relies on.
Slot slot(SharedSample s) {
    Slot out;
    out.sample = std::move(s);
    return out;
}

SlotConfig flat(std::shared_ptr<const SlotTable> t) { return SlotConfig{SlotConfig::Flat{std::move(t)}}; }
SlotConfig keyzone(std::shared_ptr<const KeyzoneConfig> c) { return SlotConfig{SlotConfig::Keyzone{std::move(c)}}; }

sampler::Sampler& sampler_of(Module& m) { return m.as<SamplerPack>()->processor(); }

// Shows how the display name is derived while the whole path is kept. A trailing slash is ignored,
// so "drums/loops/" gives "loops". Where no ordinary last component exists, as in "/" or "../..",
// the name falls back to the path unchanged. The string parameter and the state hold the path
// exactly as given in every case.
TEST(SampleHandOver, SamplerNamesTheSampleByTheLastComponentOfItsPath) {
    struct Case {
        std::string path;
        std::string name;
    };
    const Case cases[] = {
        {"/home/ana/drums/kick.wav", "kick.wav"},
        {"kick.wav", "kick.wav"},
        {"drums/loops/", "loops"},
        {"/", "/"},
        {"../..", "../.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh module per case keeps the queue empty beforehand, so exactly one message can be
        // expected after one load.
        Module m = Module::create(K::Sampler, ModuleId{1});
        const SharedSample s = sound(8);
        apply_sample(m, s, c.path);
        const auto& p = sampler_of(m);
        EXPECT_EQ(p.sample, s);
        ASSERT_EQ(p.messages.size(), 1u);
        // The queue carries a variant, so get_if answers null for another kind of message. The
        // assertion below must stop the case before loaded is dereferenced.
        const auto* loaded = std::get_if<sampler::SamplerViewMsg::SampleLoaded>(&p.messages.at(0).v);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->name, c.name);
        EXPECT_EQ(loaded->data, s);
        EXPECT_EQ(m.param_setting(ParamId{2}), std::optional<ParamValue>(ParamValue::Str{c.path}));
        EXPECT_EQ(p.state.file_path, std::optional<std::string>(c.path));
    }
}

TEST(SampleHandOver, ANewSampleReleasesTheOldOneAndOtherKindsLetItGo) {
    Module m = Module::create(K::Sampler, ModuleId{1});
    SharedSample first = sound(4);
    apply_sample(m, first, "/a/first.wav");
    apply_sample(m, sound(2), "/a/second.wav");
    // After the first load the handle was held here, in the processor's sample and in the queued
    // SampleLoaded. The second load overwrites the processor's sample, which takes the count from
    // 3 to 2.
    EXPECT_EQ(first.use_count(), 1 + 1);  // ours and the queued message's
    // Draining destroys each popped message and the handle inside it. A count of 1 afterwards
    // proves that nothing else in the module still holds the first sample.
    while (sampler_of(m).messages.pop()) {}
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(m.param_setting(ParamId{2}), std::optional<ParamValue>(ParamValue::Str{"/a/second.wav"}));

    // For these kinds apply_sample is a silent no-op, unlike set_envelope and apply_slot_config,
    // which stop on a kind that can't take their argument. The handle passed in must be released
    // and the dump must stay the same.
    for (K kind : {K::Roller, K::Machine, K::KeyzoneSampler, K::Sin}) {
        SCOPED_TRACE(std::string(as_ref(kind)));
        Module other = Module::create(kind, ModuleId{2});
        const std::string before = other.dump();
        const SharedSample s = sound(4);
        apply_sample(other, s, "/a/kick.wav");
        EXPECT_EQ(s.use_count(), 1);
        EXPECT_EQ(other.dump(), before);
    }
}

TEST(SampleHandOver, OnlyARetroMsegTakesAnEnvelopeBank) {
    Module m = Module::create(K::RetroMseg, ModuleId{3});
    using retro_mseg::EnvelopeData;
    retro_mseg::EnvelopeBank bank;
    bank.shapes = {EnvelopeData{}, EnvelopeData::moving({{0, 1.0f}, {8, 0.0f}}, 1.0f),
                   EnvelopeData::moving({{0, 0.5f}}, 1.0f)};
    // The entries are indices into the three shapes, in an order other than 0, 1, 2, so a bank
    // that lost or reordered either list would not compare equal.
    bank.by_slot = {2, 0, 1};
    set_envelope(m, bank);
    ASSERT_TRUE(m.envelope().has_value());
    EXPECT_EQ(m.envelope()->bank, bank);

    const auto smaller = retro_mseg::EnvelopeBank::single(EnvelopeData::moving({{0, 0.25f}}, 1.0f));
    set_envelope(m, smaller);
    EXPECT_EQ(m.envelope()->bank, smaller);  // replaced whole, nothing kept from before

    Module sampler = Module::create(K::Sampler, ModuleId{4});
    // A bank sent to the wrong kind is fatal, and the message names the kind that got it.
    EXPECT_FATAL(set_envelope(sampler, bank), "an envelope reached Sampler");
    Module adsr = Module::create(K::Adsr, ModuleId{5});
    EXPECT_FATAL(set_envelope(adsr, bank), "an envelope reached Adsr");
}

TEST(SampleHandOver, SlotConfigurationsReplaceTheOldOneInPlace) {
    const SharedSample kick = sound(5);
    auto first = std::make_shared<const SlotTable>(SlotTable{{slot(kick)}, {}});
    auto second = std::make_shared<const SlotTable>(SlotTable{{slot(nullptr), slot(sound(7)), slot(kick)}, {}});

    Module roller = Module::create(K::Roller, ModuleId{1});
    apply_slot_config(roller, flat(first));
    EXPECT_EQ(roller.as<RollerPack>()->processor().table, first);
    apply_slot_config(roller, flat(second));
    EXPECT_EQ(roller.as<RollerPack>()->processor().table, second);
    // The count is back to the local handle alone, so the roller dropped the first table when it
    // took the second.
    EXPECT_EQ(first.use_count(), 1);

    // The Machine rebuilds its pads from the kit.
    Module machine = Module::create(K::Machine, ModuleId{2});
    apply_slot_config(machine, flat(second));
    // One entry per slot, holding the frames of its sample. The null slot keeps its place with 0,
    // so the later pads don't shift down.
    EXPECT_EQ(machine.as<MachinePack>()->processor().pad_frames, (std::vector<std::uint64_t>{0, 7, 5}));
    apply_slot_config(machine, flat(first));
    // The shorter kit shrinks the list to one pad; pads 1 and 2 of the earlier kit must not
    // linger.
    EXPECT_EQ(machine.as<MachinePack>()->processor().pad_frames, (std::vector<std::uint64_t>{5}));
    EXPECT_EQ(second.use_count(), 2);  // ours and the roller's

    Module zones = Module::create(K::KeyzoneSampler, ModuleId{3});
    auto config = std::make_shared<const KeyzoneConfig>(KeyzoneConfig{{slot(kick)}, {}});
    apply_slot_config(zones, keyzone(config));
    EXPECT_EQ(zones.as<KeyzoneSamplerPack>()->processor().config, config);
    // An empty configuration is valid input and still replaces the old one, whose count then falls
    // back to the local handle.
    apply_slot_config(zones, keyzone(std::make_shared<const KeyzoneConfig>()));
    EXPECT_EQ(config.use_count(), 1);
}

// Each kind gets a shape it doesn't take: keyzones for the two flat kinds, a flat table for the
// keyzone sampler. Sampler and Sin are refused as well.
TEST(SampleHandOver, ASlotConfigurationOfTheWrongShapeStops) {
    struct Case {
        K kind;
        bool flat_table;
    };
    const Case cases[] = {
        {K::Roller, false}, {K::Machine, false}, {K::KeyzoneSampler, true}, {K::Sampler, true}, {K::Sin, false}};
    for (const Case& c : cases) {
        const std::string kind(as_ref(c.kind));
        SCOPED_TRACE(kind);
        Module m = Module::create(c.kind, ModuleId{9});
        auto table = std::make_shared<const SlotTable>();
        auto config = std::make_shared<const KeyzoneConfig>();
        EXPECT_FATAL(apply_slot_config(m, c.flat_table ? flat(table) : keyzone(config)),
                     "a slot config of the wrong shape reached " + kind);
        // The configuration went with the failure.
        EXPECT_EQ(table.use_count(), 1);
        // Only the handle chosen by flat_table was copied into the argument; the other stays at 1
        // throughout. Both are checked so that one pair of lines serves every case.
        EXPECT_EQ(config.use_count(), 1);
    }
}

}  // namespace
