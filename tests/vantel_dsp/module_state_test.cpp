/*
 * Checks the text form of module settings from three sides: dump writes it, load reads it, and the
 * record returned by arrived() writes it from a copy with stored settings laid over. Modules are
 * created fresh inside the tests, and a round trip loads the text into a second module of the same
 * kind and compares the two dumps. Other tests pin what load does with empty, malformed and
 * out-of-range text, and which rules the record applies to stored values.
 */
#include "vantel_dsp/modules/module.hpp"

#include <gtest/gtest.h>

#include "vantel_dsp/module/arrived.hpp"
#include "vantel_dsp/song_data.hpp"

using namespace vantel_dsp::modules;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using vantel_dsp::module::arrived::StoredSettings;
using K = ModuleDiscriminants;

namespace {

// The default id of 3 matters to the notice test below, which expects the text "Seq #3".
Module make(K kind, std::uint64_t id = 3) { return Module::create(kind, ModuleId{id}); }

// Takes a new record from the module on each call, so the text starts from the module's settings
// at that moment.
std::string write(const Module& m, const StoredSettings& stored = {},
                  const vantel_dsp::song_data::SequencerPatternData* song = nullptr) {
    return m.arrived()->write(stored, song);
}

}  // namespace

TEST(ModuleState, EveryKindSavesAndLoadsBack) {
    for (K kind : ModuleDiscriminantsIter{}) {
        SCOPED_TRACE(std::string(as_ref(kind)));
        Module m = make(kind);
        const std::string text = m.dump();
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        Module fresh = make(kind);
        ASSERT_TRUE(fresh.load(text).ok()) << text;
        // Both modules start from defaults, so a field that load skipped would go unnoticed here;
        // the next test covers that by changing settings first.
        EXPECT_EQ(fresh.dump(), text);
        EXPECT_EQ(write(fresh), text);
    }
}

TEST(ModuleState, ChangedSettingsReadBackEqual) {
    Module vca = make(K::Vca);
    vca.set_param(ParamId{0}, ParamValue::F32{0.25f});
    vca.set_param(ParamId{1}, ParamValue::U8{1});
    // Pins the exact spelling: parameter 0 is written as gain, and choice 1 of parameter 1 as the
    // name Add rather than a number.
    EXPECT_EQ(vca.dump(), "(gain:0.25,combine:Add)");

    struct Edit {
        K kind;
        void (*apply)(Module&);
    };
    // The edits mix parameters, layout values and toggles. The TeleTx entry holds quotes inside
    // its string, so the text has to escape them to read back.
    const Edit edits[] = {
        {K::Adsr,
         [](Module& m) {
             m.set_param(ParamId{2}, ParamValue::F32{0.5f});
             m.set_layout_param(LayoutParamId{0}, ParamValue::U8{3});
         }},
        {K::Bank,
         [](Module& m) {
             m.set_param(ParamId{0}, ParamValue::U8{2});
             m.set_param(ParamId{6}, ParamValue::F32{0.75f});
         }},
        {K::Seq,
         [](Module& m) {
             m.set_param(ParamId{4}, ParamValue::F32{-0.5f});
             m.set_layout_param(LayoutParamId{0}, ParamValue::U16{12});
         }},
        {K::TrigSeq,
         [](Module& m) {
             m.set_toggle(ToggleId{4}, true);
             m.set_param(ParamId{5}, ParamValue::U8{3});
         }},
        {K::TeleTx, [](Module& m) { m.set_layout_param(LayoutParamId{0}, ParamValue::Str{"a \"b\""}); }},
        {K::Sampler, [](Module& m) { m.set_param(ParamId{2}, ParamValue::Str{"loops/kick.wav"}); }},
        {K::Arranger,
         [](Module& m) {
             m.set_layout_param(LayoutParamId{0}, ParamValue::U16{6});
             m.set_layout_param(LayoutParamId{6}, ParamValue::Str{"A:0-3"});
         }},
        {K::Quantize, [](Module& m) { m.set_toggle(ToggleId{1}, true); }},
        {K::Clock,
         [](Module& m) {
             m.set_param(ParamId{0}, ParamValue::F32{98.5f});
             m.set_toggle(ToggleId{2}, true);
         }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(std::string(as_ref(e.kind)));
        Module m = make(e.kind);
        e.apply(m);
        const std::string text = m.dump();
        Module fresh = make(e.kind);
        ASSERT_TRUE(fresh.load(text).ok()) << text;
        EXPECT_EQ(fresh.dump(), text);
        // Guards the round trip itself: if a setter had ignored its value, the text would be the
        // default one and the checks above would pass without testing the edit.
        EXPECT_NE(text, make(e.kind).dump());
    }
}

TEST(ModuleState, LoadOfNothingOrTheEmptyRecord) {
    Module vca = make(K::Vca);
    vca.set_param(ParamId{0}, ParamValue::F32{0.5f});
    ASSERT_TRUE(vca.load("").ok());
    // Empty text succeeds but resets nothing: the gain stays at 0.5 instead of returning to its
    // default of 1.0.
    EXPECT_EQ(vca.param_setting(ParamId{0}), ParamValue{ParamValue::F32{0.5f}});
    // These kinds have nothing to save, so their record is an empty pair of brackets; spaces
    // inside it and a trailing comment must still be accepted.
    for (K kind : {K::AudioCollector, K::BiUni, K::ChannelMerge, K::ChannelSplit, K::Out, K::Sin, K::Sqr, K::UniBi,
                   K::UnisonFold, K::VoiceFold, K::VoiceMeter}) {
        Module m = make(kind);
        EXPECT_EQ(m.dump(), "()") << as_ref(kind);
        EXPECT_TRUE(m.load("()").ok()) << as_ref(kind);
        EXPECT_TRUE(m.load(" ( ) // nothing kept\n").ok()) << as_ref(kind);
    }
}

TEST(ModuleState, ARejectedTextLeavesTheSettingsAsTheyWere) {
    const char* bad[] = {
        "(gain:0.5,combine:Multiply) junk",
        "(gain:0.5,combine:Multiply)()",
        "(gain:\"loud\",combine:Multiply)",
        "(gain:0.5,combine:Both)",
        "(gain:0.5",
        "gain",
    };
    for (const char* text : bad) {
        Module vca = make(K::Vca);
        // 0.75 differs both from the 0.5 in the bad texts and from the default 1.0, so a
        // half-applied load and a reset would each change the dump. In the entry with
        // combine:Both, for instance, a valid gain comes before the field that fails.
        vca.set_param(ParamId{0}, ParamValue::F32{0.75f});
        const std::string before = vca.dump();
        auto st = vca.load(text);
        EXPECT_FALSE(st.ok()) << text;
        if (!st.ok()) {
            EXPECT_FALSE(st.error().message.empty());
        }
        EXPECT_EQ(vca.dump(), before) << text;
    }
    Module vca = make(K::Vca);
    EXPECT_TRUE(vca.load("(gain:0.5,combine:Add) // trailing comment\n").ok());
    EXPECT_EQ(vca.param_setting(ParamId{1}), ParamValue{ParamValue::U8{1}});
}

TEST(ModuleState, OutsideNumbersAreClampedOrRefusedAtLoadNeverFatal) {
    Module vca = make(K::Vca);
    ASSERT_TRUE(vca.load("(gain:5.0,combine:Multiply)").ok());
    EXPECT_EQ(vca.param_setting(ParamId{0}), ParamValue{ParamValue::F32{1.0f}});

    Module d = make(K::Dispatcher);
    ASSERT_TRUE(d.load("(instrument_to_group:{},num_groups:20)").ok());
    EXPECT_EQ(d.as<DispatcherPack>()->state().num_groups, 16u);

    Module bank = make(K::Bank);
    ASSERT_TRUE(bank.load("(dimension:Spatial,lanes:(unison:40,voices:0,spatial:5),polarity:Unipolar,"
                          "values:[2.0,-1.0],size:(width:4,height:2))")
                    .ok());
    const auto& bs = bank.as<BankPack>()->state();
    // Lane counts are pulled to the nearest allowed value: 40 becomes 32, 0 becomes 1 and 5
    // becomes 2. The unipolar values are held to 0 to 1, so 2.0 becomes 1.0 and -1.0 becomes 0.0.
    EXPECT_EQ(bs.lanes.unison, 32);
    EXPECT_EQ(bs.lanes.voices, 1);
    EXPECT_EQ(bs.lanes.spatial, 2);
    EXPECT_EQ(bs.values[0], 1.0f);
    EXPECT_EQ(bs.values[1], 0.0f);
    // The processor's live values must follow the load too, not just the saved state.
    EXPECT_EQ(bank.as<BankPack>()->processor().live[0], 1.0f);

    Module seq = make(K::Seq);
    seq.set_layout_param(LayoutParamId{0}, ParamValue::U16{16});
    auto wrong = seq.load("(steps:(\"a\",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0),count:4)");
    ASSERT_FALSE(wrong.ok());
    // The rejected text also carried count:4, so a count still at 16 shows that none of it was
    // taken over.
    EXPECT_EQ(seq.as<SeqPack>()->state().count.get(), 16);
    EXPECT_EQ(kept_defaults_notice(K::Seq, ModuleId{3}, wrong.error()),
              "Seq #3 kept its defaults: " + wrong.error().message);

    Module ts = make(K::TrigSeq);
    EXPECT_FALSE(ts.load("(steps:[(active:true,ratchet:300)])").ok());
}

TEST(ModuleState, ArrivedRecordWritesStoredSettingsOverItsCopy) {
    Module vca = make(K::Vca);
    // The record is taken before the gain changes to 0.1, and its text must not follow that later
    // edit.
    auto arrived = vca.arrived();
    const std::string at_arrival = "(gain:1.0,combine:Multiply)";
    EXPECT_EQ(vca.dump(), at_arrival);
    vca.set_param(ParamId{0}, ParamValue::F32{0.1f});
    EXPECT_EQ(arrived->write({}, nullptr), at_arrival);

    StoredSettings stored;
    stored.params = {{ParamId{0}, ParamValue::F32{0.25f}}, {ParamId{1}, ParamValue::U8{1}}};
    EXPECT_EQ(arrived->write(stored, nullptr), "(gain:0.25,combine:Add)");
    // The copy itself is left as it arrived: writing again gives the same text.
    EXPECT_EQ(arrived->write(stored, nullptr), "(gain:0.25,combine:Add)");
    EXPECT_EQ(arrived->write({}, nullptr), at_arrival);
    // Stored values pass the kind's write rules: a gain is clamped, an unknown choice ignored.
    StoredSettings outside;
    outside.params = {{ParamId{0}, ParamValue::F32{2.0f}}, {ParamId{1}, ParamValue::U8{2}}};
    // Here 2.0 is cut to 1.0 and choice 2 leaves Multiply in place, which gives the arrival text
    // again.
    EXPECT_EQ(arrived->write(outside, nullptr), at_arrival);

    Module mixer = make(K::Mixer);
    StoredSettings levels;
    levels.params = {{ParamId{0}, ParamValue::F32{5.0f}}, {ParamId{40}, ParamValue::F32{3.0f}}};
    const std::string mixed = write(mixer, levels);
    // Searching backwards from position 0 makes this a starts-with test. The first amp keeps 5.0
    // unclamped, while the value for id 40 must leave no trace.
    EXPECT_EQ(mixed.rfind("(amps:(5.0,1.0,", 0), 0u) << mixed;
    EXPECT_EQ(mixed.find("3.0"), std::string::npos);

    // Pairs of stored size and written size: below 2 becomes 2, above 3 becomes 3.
    for (auto [size, written] : {std::pair{0, 2}, {1, 2}, {2, 2}, {3, 3}, {9, 3}}) {
        StoredSettings s;
        s.layout_params = {{LayoutParamId{0}, ParamValue::U16{static_cast<std::uint16_t>(size)}}};
        EXPECT_NE(write(make(K::Trigger), s).find("size:" + std::to_string(written)), std::string::npos) << size;
    }

    StoredSettings groups;
    groups.layout_params = {{LayoutParamId{0}, ParamValue::U8{20}}};
    EXPECT_NE(write(make(K::Dispatcher), groups).find("num_groups:16"), std::string::npos);

    // Layout values first, then parameters, then toggles; ids the kind lacks are skipped.
    StoredSettings order;
    order.layout_params = {{LayoutParamId{0}, ParamValue::U8{1}}, {LayoutParamId{5}, ParamValue::U8{1}}};
    order.toggles = {{ToggleId{0}, true}, {ToggleId{7}, true}};
    order.params = {{ParamId{1}, ParamValue::F32{0.3f}}};
    // Making the same changes through the setters, in the order the record applies them, must give
    // the same text.
    Module ad = make(K::Ad);
    ad.set_layout_param(LayoutParamId{0}, ParamValue::U8{1});
    ad.set_param(ParamId{1}, ParamValue::F32{0.3f});
    ad.set_toggle(ToggleId{0}, true);
    EXPECT_EQ(write(make(K::Ad), order), ad.dump());

    const vantel_dsp::song_data::SequencerPatternData song;
    Module clock = make(K::Clock);
    // An empty song pattern must not alter the text of a Clock.
    EXPECT_EQ(write(clock, {}, &song), clock.dump());
    EXPECT_EQ(write(make(K::Sin)), "()");
}
