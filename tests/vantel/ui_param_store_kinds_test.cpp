/*
 * Each module kind's default state is seeded into a parameter store, and the ids and value types
 * that appear there are compared with a table written in a small text notation. Both sides are
 * turned into maps from id to type name, so the order of the store's lists doesn't matter. A
 * second test seeds a module, takes a snapshot of it, seeds another module from that snapshot and
 * compares the actual values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

using namespace vantel::engine::ui_param_store;
using K = vantel_dsp::modules::ModuleDiscriminants;

// "0-3U16 4U8 6Str" -> {0: "U16", 1: "U16", ...}; "odd U8" is 1, 3, ... 31; "0-2" lists ids.
std::map<std::uint64_t, std::string> expand(const std::string& spec) {
    // The map keeps one type per id, so if a spec names an id twice the later token wins.
    std::map<std::uint64_t, std::string> out;
    std::istringstream in(spec);
    std::string tok;
    while (in >> tok) {
        if (tok == "odd" || tok == "even") {
            std::string type;
            // Only "odd" is followed by a type. "even" is used for toggles, which have none, so a
            // word after it would be read as a token of its own.
            if (tok == "odd") in >> type;
            for (std::uint64_t i = tok == "odd" ? 1 : 0; i < 32; i += 2) out[i] = type;
            continue;
        }
        // The number parse stops at the first character that isn't a digit and leaves its index in
        // pos, which is where the dash or the type begins.
        std::size_t pos = 0;
        const std::uint64_t first = std::stoull(tok, &pos);
        std::uint64_t last = first;
        if (pos < tok.size() && tok[pos] == '-') {
            std::size_t more = 0;
            last = std::stoull(tok.substr(pos + 1), &more);
            // The second count starts after the dash, hence the extra one. For "4-5U8", pos goes
            // from 1 to 3 and the rest is "U8".
            pos += 1 + more;
        }
        // A token without a type, such as "0-2", leaves pos at its end, and the empty remainder is
        // the type that toggles are listed with.
        for (std::uint64_t i = first; i <= last; ++i) out[i] = tok.substr(pos);
    }
    return out;
}

// Reduces a stored list to ids and type names. Values are dropped, so a changed default value
// doesn't fail the table test, but a changed type does.
template <class Id, class V>
std::map<std::uint64_t, std::string> listed(const std::vector<std::pair<Id, V>>& list) {
    std::map<std::uint64_t, std::string> out;
    for (const auto& [id, v] : list) {
        // The choice must be made at compile time: a bool has no variant_name, so the other branch
        // wouldn't compile for toggles.
        if constexpr (std::is_same_v<V, bool>)
            out[id.value] = "";
        else
            out[id.value] = v.variant_name();
    }
    return out;
}

// The three texts use the notation read by expand, and an empty one means the kind must write
// nothing of that sort.
struct Row {
    K kind;
    const char* params;
    const char* toggles;
    const char* layout;
};

// What seeding writes for each kind's default record.
const Row kRows[] = {
    {K::Arranger, "", "0", "0-3U16 4-5U8 6Str"},
    {K::AudioCollector, "", "", ""},
    {K::Ad, "0-3F32", "0", "0U8"},
    {K::Adsr, "0-6F32", "0", "0U8"},
    {K::Attn, "0F32", "", ""},
    {K::Bank, "", "0-1", "0U16 1U16"},  // parameters checked on their own below
    {K::BiUni, "", "", ""},
    {K::ButterworthLpf, "0-1F32", "", ""},
    {K::ChannelMerge, "", "", ""},
    {K::ChannelSplit, "", "", ""},
    {K::Clipper, "0-1F32", "", "0U8"},
    {K::Clock, "0F32 1U8 2F32", "0-3", ""},
    {K::Declick, "0U8", "", ""},
    {K::Delay, "0-2F32", "0", ""},
    {K::Machine, "0-1U8", "", "0U16 1U16"},
    {K::Dispatcher, "", "", "0U8"},
    {K::Fold, "", "0-2", ""},
    {K::Headroom, "0F32", "", ""},
    {K::Hpf, "0F32", "", ""},
    {K::KeyPoly, "0U16", "", ""},
    {K::Lpf, "0F32", "", ""},
    {K::Mixer, "0-31F32", "", ""},
    {K::MotionDetector, "0F32", "", ""},
    {K::Noise, "0F32", "", ""},
    {K::Out, "", "", ""},
    {K::Pan, "0F32 1U8", "", ""},
    {K::Phasor, "0F32", "0", ""},
    {K::VoiceFold, "", "", ""},
    {K::Quantize, "", "0-11", ""},
    {K::SampleHold, "0F32", "0", ""},
    {K::KeyzoneSampler, "0-1U8", "", ""},
    {K::RetroMseg, "", "0", ""},
    {K::Roller, "0-2U8 3U16", "", ""},
    {K::Sampler, "0-1U8 2Str", "", ""},
    {K::Scope, "", "0", ""},
    {K::Seq, "0-15F32", "", "0U16"},
    {K::TrackerSequencer, "0-1U8 2-3U16", "", "0U16 1U64 2U64 3Str"},
    {K::TrigSeq, "odd U8", "even", "0U16"},
    {K::Sin, "", "", ""},
    {K::Spectrum, "0U8", "0", ""},
    {K::Sqr, "", "", ""},
    {K::TeleTx, "", "", "0Str 1U16 2U8"},
    {K::TeleRx, "", "", "0Str 1U16"},
    {K::Stack, "0U16 1U8 2U16", "", ""},
    {K::StereoUnison, "0U8 1-2F32", "", ""},
    {K::Trigger, "0-1F32", "", "0U16"},
    {K::Trig, "", "", ""},
    {K::UniBi, "", "", ""},
    {K::Unison, "0U8 1F32 2U8", "", ""},
    {K::UnisonFold, "", "", ""},
    {K::Value, "0F32", "", ""},
    {K::Vca, "0F32 1U8", "", ""},
    {K::VoiceMeter, "", "", ""},
};

TEST(UiParamStoreKinds, SeedingWritesEachKindsSettings) {
    // A kind added without a row here stops the test before any comparison.
    ASSERT_EQ(std::size(kRows), vantel_dsp::modules::kModuleKindCount);
    for (const Row& row : kRows) {
        const auto name = std::string(vantel_dsp::modules::name(row.kind));
        // A new store for each kind, so what is found in it can only come from this one seeding.
        UiParamStore s;
        const ModuleId m{3};
        seed_default(s, row.kind, m);
        const auto st = s.stored(m);
        auto toggles = expand(row.toggles);
        for (auto& [id, t] : toggles) t = "";
        EXPECT_EQ(listed(st.toggles), toggles) << name;
        EXPECT_EQ(listed(st.layout_params), expand(row.layout)) << name;
        // Bank's parameter count isn't fixed here: ids 0 to 3 must be present, and whatever
        // follows from 4 on must be F32, up to 32 of them. Its empty params text in the table is
        // not compared.
        if (row.kind == K::Bank) {
            const auto p = listed(st.params);
            ASSERT_GE(p.size(), 4u);
            EXPECT_EQ(p.at(0), "U8");
            for (std::uint64_t i = 1; i <= 3; ++i) EXPECT_EQ(p.at(i), "U16");
            for (auto it = p.find(4); it != p.end(); ++it) EXPECT_EQ(it->second, "F32");
            EXPECT_LE(p.size(), 4u + 32u);
        } else {
            EXPECT_EQ(listed(st.params), expand(row.params)) << name;
        }
        // A kind with no settings at all, such as Sin, must leave no entry for its module, not
        // even an empty one.
        EXPECT_EQ(s.stored_by_module().contains(m),
                  !(st.params.empty() && st.toggles.empty() && st.layout_params.empty()))
            << name;
    }
}

// Seeding a kind from the snapshot of a seeded module stores the same values again, for every
// kind: the snapshot loses nothing the store held.
template <class Pack>
void snapshot_round_trip() {
    using P = typename Pack::Processor;
    UiParamStore s;
    // Starts from the processor's default state, so the values compared are defaults. Module 2 is
    // then filled from nothing but the snapshot of module 1.
    seed_kind<P>(s, ModuleId{1}, typename P::State{});
    const auto state = snapshot_kind<P>(s, ModuleId{1});
    seed_kind<P>(s, ModuleId{2}, state);
    auto a = s.stored(ModuleId{1});
    auto b = s.stored(ModuleId{2});
    const auto name = std::string(vantel_dsp::modules::name(P::KIND));
    // Types are compared first, so a mismatch there prints as a short map of names; the later
    // checks compare the values too.
    EXPECT_EQ(listed(a.params), listed(b.params)) << name;
    auto sorted = [](auto list) {
        // Orders by id alone, so the value types need no ordering of their own. The lambda takes
        // its list by value and returns the sorted copy.
        std::sort(list.begin(), list.end(), [](auto& x, auto& y) { return x.first < y.first; });
        return list;
    };
    EXPECT_EQ(sorted(a.params), sorted(b.params)) << name;
    EXPECT_EQ(sorted(a.toggles), sorted(b.toggles)) << name;
    EXPECT_EQ(sorted(a.layout_params), sorted(b.layout_params)) << name;
}

// Runs the round trip once per alternative of the module variant. The kinds come from the variant
// itself and not from the table, so a new kind is covered without an edit here.
template <std::size_t... I>
void every_kind(std::index_sequence<I...>) {
    (snapshot_round_trip<std::variant_alternative_t<I, vantel_dsp::modules::Module::Variant>>(), ...);
}

TEST(UiParamStoreKinds, SnapshotsKeepWhatTheStoreHolds) {
    every_kind(std::make_index_sequence<std::variant_size_v<vantel_dsp::modules::Module::Variant>>{});
}

}  // namespace
