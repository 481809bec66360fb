/*
 * Pins down the fixed facts about each module kind: its index, identifier, display name, category,
 * tags, port counts, flags and input policies. Free functions keyed by the kind supply them, and
 * the tests compare chosen rows or walk the whole enumeration through its iterator. Several tests
 * check one fact against another, such as policies against the policy flag, or identifiers against
 * parsing. The last ones cover the iterators and the text form used for saving, which relies on
 * the same identifiers and kind order. A change to the kinds therefore tends to need matching
 * changes to the counts and lists here.
 */
#include "vantel_dsp/modules/module_discriminants.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "vantel_core/notation/notation.hpp"
#include "vantel_core/tally.hpp"

using namespace vantel_dsp::modules;
using vantel_dsp::module::AttenKind;
using vantel_dsp::module::InputPolicy;
using vantel_dsp::module::ModuleCategory;
using vantel_dsp::module::ModuleCategoryIter;
using vantel_dsp::module::ModuleTag;
using vantel_dsp::module::ModuleTagIter;
using K = ModuleDiscriminants;

TEST(ModuleKinds, TableRowsReadAsDeclared) {
    struct Row {
        K kind;
        std::size_t index;
        const char* id;
        const char* name;
        ModuleCategory category;
        std::vector<ModuleTag> tags;
        std::uint64_t in, out;
    };
    // The rows are a sample that includes both ends of the enumeration, index 0 and index 52, so a
    // kind inserted or removed in between shifts the later indices and shows up here.
    const Row rows[] = {
        {K::Arranger, 0, "Arranger", "Arranger", ModuleCategory::Data, {ModuleTag::Sequencer, ModuleTag::Timing}, 3, 5},
        {K::BiUni,
         6,
         "BiUni",
         "Bi\u2192Uni",
         ModuleCategory::Function,
         {ModuleTag::Conversion, ModuleTag::Utility},
         1,
         1},
        {K::Dispatcher,
         15,
         "Dispatcher",
         "Dispatcher",
         ModuleCategory::Tool,
         {ModuleTag::Routing, ModuleTag::Voices},
         4,
         48},
        {K::Hpf, 18, "Hpf", "1-Pole HPF", ModuleCategory::Filter, {ModuleTag::Filter}, 2, 1},
        {K::Mixer, 21, "Mixer", "Mixer", ModuleCategory::Mix, {ModuleTag::Mixing, ModuleTag::Level}, 32, 1},
        {K::Out, 24, "Out", "Out", ModuleCategory::System, {ModuleTag::Io}, 1, 0},
        {K::SampleHold,
         29,
         "SampleHold",
         "S&H",
         ModuleCategory::Tool,
         {ModuleTag::Utility, ModuleTag::Timing, ModuleTag::Logic},
         3,
         1},
        {K::Seq, 35, "Seq", "Seq", ModuleCategory::Data, {ModuleTag::Sequencer, ModuleTag::Timing}, 2, 1},
        {K::TrackerSequencer,
         36,
         "TrackerSequencer",
         "Tracker",
         ModuleCategory::Data,
         {ModuleTag::Sequencer, ModuleTag::Timing, ModuleTag::Pitch},
         8,
         8},
        {K::TeleTx, 41, "TeleTx", "Tele TX", ModuleCategory::Tool, {ModuleTag::Routing, ModuleTag::Utility}, 16, 0},
        {K::TeleRx, 42, "TeleRx", "Tele RX", ModuleCategory::Tool, {ModuleTag::Routing, ModuleTag::Utility}, 0, 16},
        {K::Vca, 51, "Vca", "VCA", ModuleCategory::Mix, {ModuleTag::Level, ModuleTag::Mixing}, 2, 1},
        {K::VoiceMeter,
         52,
         "VoiceMeter",
         "VoiceMeter",
         ModuleCategory::Display,
         {ModuleTag::Analysis, ModuleTag::Voices},
         1,
         0},
    };
    for (const Row& r : rows) {
        // Adds the identifier to failure messages, since the checks below are the same lines for
        // every row.
        SCOPED_TRACE(r.id);
        EXPECT_EQ(index_of(r.kind), r.index);
        EXPECT_EQ(as_ref(r.kind), r.id);
        EXPECT_EQ(name(r.kind), r.name);
        EXPECT_EQ(category(r.kind), r.category);
        auto t = tags(r.kind);
        // Comparing as vectors makes tag order count: Mixer lists Mixing then Level, while Vca
        // lists Level then Mixing.
        EXPECT_EQ(std::vector<ModuleTag>(t.begin(), t.end()), r.tags);
        EXPECT_EQ(input_count(r.kind), r.in);
        EXPECT_EQ(output_count(r.kind), r.out);
    }
    EXPECT_EQ(description(K::Noise), "A noise source.");
    EXPECT_EQ(description(K::Mixer), "Sums its inputs, each with its own level. Grows a channel as you patch.");
}

TEST(ModuleKinds, FifteenKindsHaveADisplayNameOfTheirOwn) {
    int own = 0;
    for (K kind : ModuleDiscriminantsIter{}) {
        // Adds 1 when the display name differs from the identifier, as with VCA for Vca or S&H for
        // SampleHold; Mixer adds 0. Giving a kind a distinct name changes the expected 15.
        own += name(kind) != as_ref(kind);
        EXPECT_FALSE(description(kind).empty()) << as_ref(kind);
        EXPECT_GE(tags(kind).size(), 1u);
        EXPECT_LE(tags(kind).size(), 3u);
    }
    EXPECT_EQ(own, 15);
}

TEST(ModuleKinds, FlagsNameExactlyTheirKinds) {
    // Collects the kinds for which a flag holds. Comparing whole sets catches a missing kind as
    // well as an extra one, and the order in which the expected kinds are written does not matter.
    auto kinds_where = [](bool (*flag)(K)) {
        std::set<K> out;
        for (K k : ModuleDiscriminantsIter{})
            if (flag(k)) out.insert(k);
        return out;
    };
    EXPECT_EQ(kinds_where(release),
              (std::set<K>{K::AudioCollector, K::Dispatcher, K::Fold, K::Headroom, K::KeyPoly, K::Quantize,
                           K::SampleHold, K::KeyzoneSampler, K::RetroMseg, K::VoiceMeter}));
    EXPECT_EQ(kinds_where(has_input_policy),
              (std::set<K>{K::Ad, K::Adsr, K::ButterworthLpf, K::Delay, K::Headroom, K::Pan, K::Phasor, K::Vca}));
    EXPECT_EQ(kinds_where(wants_block_buffers), (std::set<K>{K::Ad, K::Adsr, K::Trigger, K::Vca}));
    EXPECT_EQ(kinds_where(residence), (std::set<K>{K::TeleTx, K::TeleRx}));
}

TEST(ModuleKinds, InputPolicies) {
    const InputPolicy vca1 = input_policy(K::Vca, 1);
    EXPECT_EQ(vca1.atten, AttenKind::Bipolar);
    EXPECT_EQ(vca1.max_cords, 4u);
    EXPECT_EQ(vca1.initial, 1.0f);
    EXPECT_EQ(vca1.max, 1.0f);
    // An input without a policy of its own, like 0, and an index beyond Vca's two inputs, like 7,
    // both answer with the default policy, so callers get no sign that the index was out of range.
    EXPECT_EQ(input_policy(K::Vca, 0), InputPolicy{});
    EXPECT_EQ(input_policy(K::Vca, 7), InputPolicy{});

    const InputPolicy pm = input_policy(K::Phasor, 1);
    EXPECT_EQ(pm.atten, AttenKind::Unipolar);
    EXPECT_EQ(pm.readout, vantel_dsp::AttenReadout::Degrees);
    EXPECT_EQ(pm.taper, (vantel_dsp::AttenTaper{vantel_dsp::AttenTaper::Knee{0.5f, 1.0f}}));
    EXPECT_EQ(input_policy(K::Adsr, 3).readout, vantel_dsp::AttenReadout::Percent);
    EXPECT_EQ(input_policy(K::Adsr, 3).max_cords, 2u);
    EXPECT_EQ(input_policy(K::Delay, 2).initial, 0.5f);

    // Mixer has 32 inputs, so this runs through them and eight indices past the end, 32 to 39.
    for (std::uint64_t i = 0; i < 40; ++i) EXPECT_EQ(input_policy(K::Mixer, i), InputPolicy{});
    // Exactly the kinds with a multi-cord input answer has_input_policy.
    for (K k : ModuleDiscriminantsIter{}) {
        bool multi = false;
        // One multi-cord input is enough to set the result. A kind with no inputs, such as TeleRx,
        // skips the loop and stays false, so its flag must be false too.
        for (std::uint64_t i = 0; i < input_count(k); ++i) multi |= input_policy(k, i).is_multi_cord();
        EXPECT_EQ(multi, has_input_policy(k)) << as_ref(k);
    }
}

TEST(ModuleKinds, RelayedInputs) {
    // The answer is an optional input index, so 0 means input 0 is relayed and must not be tested
    // as if it meant none. An input that is not relayed gives nullopt.
    EXPECT_EQ(relayed_input(K::Scope, 0), 0u);
    EXPECT_EQ(relayed_input(K::Spectrum, 0), 0u);
    EXPECT_EQ(relayed_input(K::Scope, 1), std::nullopt);
    EXPECT_EQ(relayed_input(K::Vca, 0), std::nullopt);
}

TEST(ModuleKinds, CategoriesAreOfferedUnlessAllTheirKindsAreWithheld) {
    // Pitch is the one category not offered. The tag of the same name is separate and still in
    // use, for instance on TrackerSequencer.
    for (ModuleCategory c : ModuleCategoryIter{})
        EXPECT_EQ(vantel_dsp::module::is_offered(c), c != ModuleCategory::Pitch) << as_ref(c);
}

TEST(ModuleKinds, IdentifiersReadExactly) {
    EXPECT_EQ(kind_from_identifier("Vca"), K::Vca);
    EXPECT_EQ(index_of(*kind_from_identifier("Vca")), 51u);
    // Matching is exact: wrong case, a trailing space, empty text, a display name and a cut-off
    // identifier are all refused.
    for (const char* bad : {"vca", "VCA", "Vca ", "", "S&H", "SampleHol"})
        EXPECT_EQ(kind_from_identifier(bad), std::nullopt) << bad;
    // Each identifier must lead back to its own kind, which also rules out two kinds sharing one.
    for (K k : ModuleDiscriminantsIter{}) EXPECT_EQ(kind_from_identifier(as_ref(k)), k);
    EXPECT_EQ(vantel_dsp::module::tag_from_identifier("Io"), ModuleTag::Io);
    // The identifier Io and the label I/O are different texts, and only the identifier can be
    // parsed back.
    EXPECT_EQ(vantel_dsp::module::tag_from_identifier("I/O"), std::nullopt);
    EXPECT_EQ(vantel_dsp::module::label(ModuleTag::Io), "I/O");
    EXPECT_EQ(vantel_dsp::module::label(ModuleTag::Pitch), "Pitch");
    EXPECT_EQ(vantel_dsp::module::category_from_identifier("Generator"), ModuleCategory::Generator);
    EXPECT_EQ(vantel_dsp::module::category_from_identifier("generator"), std::nullopt);
}

TEST(ModuleKinds, IterationFromBothEndsMeetsWithoutRepeats) {
    ModuleDiscriminantsIter it;
    EXPECT_EQ(it.len(), 53u);
    EXPECT_EQ(debug(it), "ModuleDiscriminantsIter(53)");
    std::set<K> seen;
    std::size_t steps = 0;
    // Takes one kind from the front, then one from the back. With 53 kinds, 26 full rounds yield
    // 52, the next front step yields the last one, and the back step then finds nothing and ends
    // the loop.
    while (true) {
        auto f = it.next();
        if (!f) break;
        // The second part of the insert result is false for a kind already seen, so an overlap
        // between the two ends fails here.
        EXPECT_TRUE(seen.insert(*f).second);
        ++steps;
        auto b = it.next_back();
        if (!b) break;
        EXPECT_TRUE(seen.insert(*b).second);
        ++steps;
    }
    EXPECT_EQ(steps, 53u);
    EXPECT_EQ(seen.size(), 53u);
    EXPECT_EQ(it.len(), 0u);

    ModuleDiscriminantsIter n;
    // Skips 51 kinds and returns the one at index 51, using up 52 in total. Only VoiceMeter is
    // left, reachable from the back, and after that nth(0) finds nothing.
    EXPECT_EQ(n.nth(51), K::Vca);
    EXPECT_EQ(n.len(), 1u);
    EXPECT_EQ(n.next_back(), K::VoiceMeter);
    EXPECT_EQ(n.nth(0), std::nullopt);

    ModuleTagIter tags_it;
    EXPECT_EQ(tags_it.next_back(), ModuleTag::Io);
    // One of 23 tags has been taken from the back, leaving 22.
    EXPECT_EQ(tags_it.len(), 22u);
    EXPECT_EQ(debug(ModuleCategoryIter{}), "ModuleCategoryIter(11)");
}

TEST(ModuleKinds, KindsAreSavedByIdentifierAndTalliesListThemInKindOrder) {
    namespace n = vantel_core::notation;
    for (K kind : ModuleDiscriminantsIter{}) {
        const auto text = n::to_text(kind);
        // Stops the test on failure, because the next line reads the text out of the result.
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(*text, as_ref(kind));
        // Saved text depends on the identifier alone, so renaming an identifier would make already
        // saved kinds unreadable, while a new display name would not.
        EXPECT_EQ(n::from_text<K>(*text).value(), kind);
    }
    const auto wrong = n::from_text<K>("vca");
    ASSERT_FALSE(wrong.ok());
    EXPECT_NE(wrong.error().message.find("unknown variant `vca`"), std::string::npos) << wrong.error().message;

    // Vca twice and then Lpf: Lpf comes first, in kind order, not by count or name.
    vantel_core::tally::Tally<K> spawns;
    spawns.record(K::Vca);
    spawns.record(K::Vca);
    spawns.record(K::Lpf);
    // The text is compared byte for byte, including line endings, indentation and the trailing
    // comma. Vca was recorded twice but reads 1.9896327, not 2, so weights are not plain counts;
    // Lpf, recorded once and last, reads 1.0.
    const std::string saved = "{\r\n    Lpf: 1.0,\r\n    Vca: 1.9896327,\r\n}";
    EXPECT_EQ(n::to_text(spawns).value(), saved);
    // Reading the text back must give an equal tally, so the printed digits have to be enough to
    // restore the weight.
    EXPECT_EQ(n::from_text<vantel_core::tally::Tally<K>>(saved).value(), spawns);
    // Text that cannot be read as a tally of kinds is refused as a whole, instead of yielding an
    // empty tally.
    EXPECT_FALSE(n::from_text<vantel_core::tally::Tally<K>>("{Lfo: 1.0}").ok());
}
