/*
 * Tests a store that holds the parameter, toggle and layout values of modules, keyed by module id.
 * A module has to be declared with the ids of its kind before values go in; from then on setters
 * replace values, getters answer optionals, and the persist queries tell held settings from
 * commands. seed_kind declares a module and writes a state's values in one go, snapshot_kind turns
 * held values back into a state, and Settings is a stricter reader for one module.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/expect_fatal.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel_dsp/modules/data/seq.hpp"
#include "vantel_dsp/modules/data/trigseq.hpp"
#include "vantel_dsp/modules/function/sin.hpp"
#include "vantel_dsp/modules/generator/sampler.hpp"
#include "vantel_dsp/modules/mix/mixer.hpp"
#include "vantel_dsp/modules/tool/tele_rx.hpp"
#include "vantel_dsp/modules/tool/trig.hpp"

namespace {

using namespace vantel::engine::ui_param_store;
using K = vantel_dsp::modules::ModuleDiscriminants;
using F32 = ParamValue::F32;
using U8 = ParamValue::U8;
using U16 = ParamValue::U16;
using Str = ParamValue::Str;

// The fatal messages below spell this id out as ModuleId(7), so a new number here means editing
// those strings too.
constexpr ModuleId kM{7};

// Declares the kind but writes no value, so a test starts with an empty listing and holds just
// what it sets itself.
UiParamStore seeded_as(K kind, ModuleId m = kM) {
    UiParamStore s;
    s.declare(m, declared_for(kind));
    return s;
}

TEST(UiParamStore, NewStoreHoldsNothing) {
    UiParamStore s;
    EXPECT_TRUE(s.stored_by_module().empty());
    EXPECT_TRUE(s.floating_settings().empty());
    EXPECT_EQ(s.get_param({kM, ParamId{0}}), std::nullopt);
    EXPECT_EQ(s.get_toggle({kM, ToggleId{0}}), std::nullopt);
    // Reading is lenient: a module the store has never heard of gives empty lists here and nullopt
    // above, while the writes tested further down are fatal.
    const auto st = s.stored(kM);
    EXPECT_TRUE(st.params.empty() && st.toggles.empty() && st.layout_params.empty());
}

// Commands and strikes are answered Command; everything else of the kind is Store.
TEST(UiParamStore, PersistenceByKind) {
    // The rows sit on both sides of each edge. For KeyPoly, 127 is stored, 128 and 255 are
    // commands and 256 is stored again; for Machine the command ids start at 64, and 128 is past
    // them.
    struct Case {
        K kind;
        std::uint64_t param;
        Persist expect;
    } cases[] = {
        {K::Arranger, 0, Persist::Command},  {K::Arranger, 1, Persist::Store},    {K::KeyPoly, 0, Persist::Store},
        {K::KeyPoly, 127, Persist::Store},   {K::KeyPoly, 128, Persist::Command}, {K::KeyPoly, 255, Persist::Command},
        {K::KeyPoly, 256, Persist::Store},   {K::Machine, 63, Persist::Store},    {K::Machine, 64, Persist::Command},
        {K::Machine, 127, Persist::Command}, {K::Machine, 128, Persist::Store},   {K::Sin, 0, Persist::Store},
        {K::Sin, 1000, Persist::Store},
    };
    for (const auto& c : cases) {
        auto s = seeded_as(c.kind);
        EXPECT_EQ(s.persist_param(kM, ParamId{c.param}), c.expect)
            << vantel_dsp::modules::name(c.kind) << " " << c.param;
    }
    // Toggles are classed apart from parameters with the same number: Arranger's parameter 0 is a
    // command, yet its toggle 0 is stored.
    struct TCase {
        K kind;
        std::uint64_t toggle;
        Persist expect;
    } tcases[] = {{K::Trig, 0, Persist::Command},
                  {K::Trigger, 0, Persist::Command},
                  {K::Trigger, 1, Persist::Store},
                  {K::Arranger, 0, Persist::Store},
                  {K::KeyPoly, 200, Persist::Store}};
    for (const auto& c : tcases) {
        auto s = seeded_as(c.kind);
        EXPECT_EQ(s.persist_toggle(kM, ToggleId{c.toggle}), c.expect) << vantel_dsp::modules::name(c.kind);
    }
}

TEST(UiParamStore, CommandsAreNeverHeld) {
    auto arr = seeded_as(K::Arranger);
    EXPECT_FATAL(arr.set_param(kM, ParamId{0}, U16{3}),
                 "a command is not held: ParamAddress { module: ModuleId(7), param: ParamId(0) }");
    auto trig = seeded_as(K::Trig);
    EXPECT_FATAL(trig.set_toggle(kM, ToggleId{0}, true),
                 "a command is not held: ToggleAddress { module: ModuleId(7), toggle: ToggleId(0) }");
    auto poly = seeded_as(K::KeyPoly);
    EXPECT_FATAL(poly.set_param(kM, ParamId{130}, U8{1}),
                 "a command is not held: ParamAddress { module: ModuleId(7), param: ParamId(130) }");
    EXPECT_TRUE(poly.stored(kM).params.empty());
}

TEST(UiParamStore, UnseededModulesRefuseWritesAndQueries) {
    UiParamStore s;
    const char* msg = "ModuleId(7) was never seeded";
    EXPECT_FATAL(s.set_param(kM, ParamId{0}, F32{1}), msg);
    EXPECT_FATAL(s.set_toggle(kM, ToggleId{0}, true), msg);
    EXPECT_FATAL(s.set_layout_param(kM, LayoutParamId{0}, U8{1}), msg);
    EXPECT_FATAL((void)s.persist_param(kM, ParamId{0}), msg);
    EXPECT_FATAL((void)s.persist_toggle(kM, ToggleId{0}), msg);
    EXPECT_FATAL((void)s.declared(kM), msg);
    EXPECT_FATAL((void)Settings(s, kM).switch_(ToggleId{0}), msg);
}

TEST(UiParamStore, RemovalForgetsEverythingAndIsIdempotent) {
    auto s = seeded_as(K::Seq);
    s.set_param(kM, ParamId{0}, F32{0.5f});
    s.set_toggle(kM, ToggleId{1}, true);
    s.set_layout_param(kM, LayoutParamId{0}, U16{4});
    // A second module of the same kind, with a value under the same parameter id, shows that
    // removal goes by module and not by kind or id.
    s.declare(ModuleId{8}, declared_for(K::Seq));
    s.set_param(ModuleId{8}, ParamId{0}, F32{0.25f});
    s.remove_module(kM);
    EXPECT_EQ(s.get_param({kM, ParamId{0}}), std::nullopt);
    EXPECT_EQ(s.get_toggle({kM, ToggleId{1}}), std::nullopt);
    EXPECT_EQ(s.get_layout_param(kM, LayoutParamId{0}), std::nullopt);
    // The declaration goes along with the values, so a removed module refuses writes until it is
    // declared or seeded again.
    EXPECT_FATAL(s.set_layout_param(kM, LayoutParamId{0}, U16{1}), "ModuleId(7) was never seeded");
    s.remove_module(kM);
    EXPECT_EQ(s.get_param({ModuleId{8}, ParamId{0}}), ParamValue{F32{0.25f}});
    EXPECT_EQ(s.stored_by_module().size(), 1u);
}

TEST(UiParamStore, WritesReplaceAndListingsCopy) {
    auto s = seeded_as(K::Sampler);
    s.set_param(kM, ParamId{0}, U8{1});
    // Same id as the line before, so four writes leave three entries and id 0 reads 2.
    s.set_param(kM, ParamId{0}, U8{2});
    s.set_param(kM, ParamId{2}, Str{"a.wav"});
    s.set_param(kM, ParamId{3}, F32{0.5f});
    auto st = s.stored(kM);
    ASSERT_EQ(st.params.size(), 3u);
    for (auto& [id, v] : st.params) {
        if (id == ParamId{0}) {
            EXPECT_EQ(v, ParamValue{U8{2}});
        }
        // Edits the listing's own text through a mutable reference; the store must still answer
        // a.wav afterwards.
        if (id == ParamId{2}) std::get<Str>(v.v).value = "changed";
    }
    EXPECT_EQ(s.get_param({kM, ParamId{2}}), ParamValue{Str{"a.wav"}});
    // Of the three held types, U8, Str and F32, only the F32 at id 3 counts as floating.
    const auto floats = s.floating_settings();
    ASSERT_EQ(floats.size(), 1u);
    EXPECT_EQ(floats[0], (ParamAddress{kM, ParamId{3}}));
}

TEST(UiParamStore, SettingsViewReadsHeldValuesAndRefusesMissingOnes) {
    auto s = seeded_as(K::Trig);
    s.set_param(kM, ParamId{1}, F32{0.5f});
    Settings view(s, kM);
    EXPECT_EQ(view.param(ParamId{1}), ParamValue{F32{0.5f}});
    // Toggle 0 of a Trig is a command, so its absence is expected and reads as nullopt. Toggle 3
    // and parameter 9 are missing without that excuse, which is fatal.
    EXPECT_EQ(view.switch_(ToggleId{0}), std::nullopt);
    EXPECT_FATAL((void)view.switch_(ToggleId{3}),
                 "the store holds every setting of an arrived module, not ToggleAddress { module: ModuleId(7), "
                 "toggle: ToggleId(3) }");
    EXPECT_FATAL((void)view.param(ParamId{9}),
                 "the store holds every setting of an arrived module, not ParamAddress { module: ModuleId(7), "
                 "param: ParamId(9) }");
}

TEST(UiParamStoreSeeding, KindsWithoutSettingsOnlyDeclare) {
    UiParamStore s;
    seed_kind<vantel_dsp::modules::sin::Sin>(s, kM, {});
    EXPECT_TRUE(s.declared(kM).params.empty());
    EXPECT_TRUE(s.declared(kM).toggles.empty());
    // Seeding a kind without settings still leaves a declaration, but the module does not show up
    // among those with stored values.
    EXPECT_TRUE(s.stored_by_module().empty());
    (void)snapshot_kind<vantel_dsp::modules::sin::Sin>(s, kM);

    UiParamStore t;
    seed_kind<vantel_dsp::modules::trig::Trig>(t, kM, {});
    EXPECT_EQ(t.persist_toggle(kM, ToggleId{0}), Persist::Command);
    EXPECT_EQ(Settings(t, kM).switch_(ToggleId{0}), std::nullopt);
    EXPECT_TRUE(t.stored(kM).toggles.empty());
}

// Sorts the ids so the comparisons do not depend on the order in which the store lists its
// entries.
template <class Id>
std::vector<std::uint64_t> sorted_ids(const auto& list) {
    std::vector<std::uint64_t> out;
    for (const auto& e : list) out.push_back(e.first.value);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(UiParamStoreSeeding, WritesEveryIdTheKindLists) {
    UiParamStore s;
    seed_kind<vantel_dsp::modules::mixer::Mixer>(s, ModuleId{1}, {});
    seed_kind<vantel_dsp::modules::trigseq::TrigSeq>(s, ModuleId{2}, {});
    const auto mixer = s.stored(ModuleId{1});
    std::vector<std::uint64_t> all32(32);
    for (std::uint64_t i = 0; i < 32; ++i) all32[i] = i;
    EXPECT_EQ(sorted_ids<ParamId>(mixer.params), all32);
    const auto trigseq = s.stored(ModuleId{2});
    std::vector<std::uint64_t> odd, even;
    // TrigSeq shares one run of numbers between two lists: 1, 3, up to 31 are parameters and 0, 2,
    // up to 30 are toggles, sixteen of each.
    for (std::uint64_t i = 0; i < 32; ++i) (i % 2 ? odd : even).push_back(i);
    EXPECT_EQ(sorted_ids<ParamId>(trigseq.params), odd);
    EXPECT_EQ(sorted_ids<ToggleId>(trigseq.toggles), even);
    EXPECT_EQ(sorted_ids<LayoutParamId>(trigseq.layout_params), std::vector<std::uint64_t>{0});
}

TEST(UiParamStoreSeeding, TextSettingsSeedAsText) {
    UiParamStore s;
    seed_kind<vantel_dsp::modules::sampler::Sampler>(s, ModuleId{1}, {});
    EXPECT_EQ(s.get_param({ModuleId{1}, ParamId{2}}), ParamValue{Str{""}});
    seed_kind<vantel_dsp::modules::teleport::rx::TeleRx>(s, ModuleId{2}, {});
    auto title = s.get_layout_param(ModuleId{2}, LayoutParamId{0});
    ASSERT_TRUE(title.has_value());
    EXPECT_TRUE(title->is<Str>());
}

TEST(UiParamStoreSeeding, SnapshotCarriesLaterEdits) {
    using vantel_dsp::modules::seq::Seq;
    UiParamStore s;
    seed_kind<Seq>(s, kM, {});
    // A default Seq has a count of 8, as the reseeding below shows. Raising it to 12 makes room
    // for index 11, the twelfth step.
    s.set_layout_param(kM, LayoutParamId{0}, U16{12});
    s.set_param(kM, ParamId{11}, F32{0.75f});
    const auto state = snapshot_kind<Seq>(s, kM);
    EXPECT_EQ(state.count.get(), 12);
    // The step value past the old count survives because parameters follow the layout.
    EXPECT_EQ(state.get_param(ParamId{11}), ParamValue{F32{0.75f}});

    // Seeding again writes over the edited values: the count falls from 12 back to 8, and the
    // module is still listed once.
    seed_kind<Seq>(s, kM, {});
    EXPECT_EQ(s.get_layout_param(kM, LayoutParamId{0}), ParamValue{U16{8}});
    EXPECT_EQ(s.stored_by_module().size(), 1u);
}

}  // namespace
