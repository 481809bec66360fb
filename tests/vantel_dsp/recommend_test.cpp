/*
 * Checks two sources of module suggestions for a socket. `typical` is a pure lookup from direction
 * and signal role to a list of kinds, while `Habits` builds its list from the choices recorded at
 * each `SpawnSite`. The last test pins the order of the sites themselves, field by field. Lists
 * are compared as whole vectors, so a kind in the wrong place fails as surely as a missing one.
 */
#include <gtest/gtest.h>

#include "vantel_dsp/recommend.hpp"

namespace {
using namespace vantel_dsp::recommend;
using K = ModuleDiscriminants;
using vantel_panel_decl::role::Band;
using vantel_panel_decl::role::SignalKind;
using Kinds = std::vector<K>;

TEST(Recommend, TypicalSetsFollowTheTableWithoutWithheldKinds) {
    // Shared by two output rows below: audio marked as modulation, and a waveform in the audio
    // band, which must give the same list.
    const Kinds audio_takers{K::Lpf, K::ButterworthLpf, K::Hpf,      K::Vca, K::Mixer, K::Clipper, K::Delay,
                             K::Pan, K::Scope,          K::Spectrum, K::Out};
    struct Case {
        Direction direction;
        SignalRole role;
        Kinds kinds;
    };
    // An output waveform without a band expects the same kinds as one in the event band; an empty
    // list means nothing is suggested.
    const Case cases[] = {
        {Direction::In, {SignalKind::Envelope, std::nullopt}, {}},
        {Direction::In,
         {SignalKind::Audio, Band::Event},
         {K::Noise, K::Sampler, K::Phasor, K::Sin, K::Sqr, K::Mixer, K::Roller, K::Machine}},
        // KeyPoly and Quantize are withheld.
        {Direction::In, {SignalKind::Note, std::nullopt}, {K::Seq, K::TrackerSequencer, K::Value, K::Unison}},
        {Direction::In,
         {SignalKind::Gate, std::nullopt},
         {K::TrigSeq, K::Trigger, K::Clock, K::TrackerSequencer, K::Trig}},
        {Direction::In, {SignalKind::Waveform, Band::Audio}, {K::Sin, K::Sqr}},  // the band counts only on outputs
        {Direction::Out, {SignalKind::Pan, std::nullopt}, {K::Pan}},
        {Direction::Out, {SignalKind::Index, std::nullopt}, {K::Roller}},
        {Direction::Out, {SignalKind::Audio, Band::Modulation}, audio_takers},
        {Direction::Out, {SignalKind::Waveform, Band::Audio}, audio_takers},
        {Direction::Out,
         {SignalKind::Waveform, Band::Modulation},
         {K::Vca, K::Attn, K::BiUni, K::Lpf, K::Phasor, K::Pan, K::Scope}},
        {Direction::Out, {SignalKind::Waveform, Band::Event}, {K::Vca, K::Lpf, K::Mixer, K::Attn, K::BiUni, K::Scope}},
        {Direction::Out, {SignalKind::Waveform, std::nullopt}, {K::Vca, K::Lpf, K::Mixer, K::Attn, K::BiUni, K::Scope}},
        {Direction::Out, {SignalKind::Offset, std::nullopt}, {K::Sampler, K::Roller, K::Machine}},
        {Direction::Out,
         {SignalKind::Clock, std::nullopt},
         {K::Seq, K::TrigSeq, K::TrackerSequencer, K::Arranger, K::Ad}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typical(c.direction, c.role), c.kinds)
            << vantel_panel_decl::role::to_string(c.role) << " " << vantel_core::ids::direction_name(c.direction);
}

TEST(Recommend, UsedSetsRankEachSiteOnItsOwn) {
    const SpawnSite vca_out{K::Vca, Direction::Out, {SignalKind::Audio, std::nullopt}};
    const SpawnSite vca_out_audio{K::Vca, Direction::Out, {SignalKind::Audio, Band::Audio}};
    const SpawnSite seq_in{K::Seq, Direction::In, {SignalKind::Clock, std::nullopt}};
    Habits h;
    EXPECT_TRUE(h.used(vca_out).empty());
    // The table has eleven kinds for this very site, yet `used` was empty above: it does not fall
    // back on the typical set.
    EXPECT_EQ(typical(vca_out.direction, vca_out.role).size(), 11u);

    // Vca goes in first but once, Lpf twice, so the expected Lpf, Vca is not the order of
    // recording.
    h.record(vca_out, K::Vca);
    h.record(vca_out, K::Lpf);
    h.record(vca_out, K::Lpf);
    EXPECT_EQ(h.used(vca_out), (Kinds{K::Lpf, K::Vca}));
    // Read before the other sites are recorded, to show below that they leave this one's counts
    // alone.
    const auto counts = h.sites().at(vca_out).counts();

    h.record(vca_out_audio, K::Mixer);  // differs only in its band: a separate site
    h.record(seq_in, K::KeyPoly);       // withheld
    EXPECT_EQ(h.sites().at(vca_out).counts(), counts);
    EXPECT_EQ(h.used(vca_out_audio), (Kinds{K::Mixer}));
    // A withheld kind is still counted at its site and is left out only when `used` lists it.
    EXPECT_FALSE(h.sites().at(seq_in).empty());
    EXPECT_TRUE(h.used(seq_in).empty());
}

TEST(Recommend, SitesOrderByKindDirectionSignalThenBand) {
    // Neighbours single out the precedence: a Vca input with Pan stands before a Vca output with
    // Audio, so direction outweighs signal, and no band sorts before Event.
    const SpawnSite ordered[] = {
        {K::Arranger, Direction::Out, {SignalKind::Audio, std::nullopt}},
        {K::Vca, Direction::In, {SignalKind::Pan, std::nullopt}},
        {K::Vca, Direction::Out, {SignalKind::Audio, Band::Audio}},
        {K::Vca, Direction::Out, {SignalKind::Waveform, std::nullopt}},
        {K::Vca, Direction::Out, {SignalKind::Waveform, Band::Event}},
        {K::Vca, Direction::Out, {SignalKind::Waveform, Band::Modulation}},
        {K::VoiceMeter, Direction::In, {SignalKind::Audio, std::nullopt}},
    };
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_LT(ordered[i], ordered[i + 1]) << i;
        // Equality must tell apart sites that differ in one field, such as entries 3 and 4, where
        // just the band differs.
        EXPECT_NE(ordered[i], ordered[i + 1]);
    }
}
}  // namespace
