/*
 * Tests which port of a new module a cord lands on, and which signal role a port has once cords
 * are followed. Most tests fill a Patch with modules and cords, then ask the PatchRoles it builds
 * for landing, resolve or site; the compatibility table calls accepts directly. A role can be
 * declared on the port or come through a chain of followed inputs, so cords are laid before the
 * role is asked for. Declarations that break the rules must end in a fatal message, not in an
 * empty answer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/cord/store.hpp"
#include "vantel/cord/tuning.hpp"
#include "vantel/cord/wiring.hpp"
#include "vantel/spawn_site/spawn_site.hpp"

using namespace vantel::spawn_site;
using vantel::cord::Cord;
using vantel::cord::CordsManipulator;
using vantel::cord::CordStore;
using vantel::layout::descriptor::PanelDescriptor;
using vantel::layout::descriptor::PortDecl;
using vantel::layout::module_panel::LayoutSnapshot;
using vantel::layout::module_panel::PanelMap;
using vantel_dsp::modules::ModuleDiscriminants;
using vantel_panel_decl::role::Band;
using vantel_panel_decl::role::Follow;

namespace {

// Direction 0 is an input and 1 an output; the in and out helpers below fix that number so the
// tests never spell it out.
PortDecl port(std::uint8_t dir, std::uint64_t index, PortRole role, bool primary = false) {
    PortDecl p;
    p.direction = dir;
    p.index = index;
    p.role = role;
    p.primary = primary;
    return p;
}
PortDecl in(std::uint64_t i, PortRole r, bool primary = false) { return port(0, i, r, primary); }
PortDecl out(std::uint64_t i, PortRole r, bool primary = false) { return port(1, i, r, primary); }
PortRole takes(SignalKind k) { return PortRole::Takes{k}; }
PortRole makes(SignalKind k, Band b) { return PortRole::Makes{k, b}; }

struct Patch {
    PanelMap panels;
    CordStore cords = CordStore::make();
    vantel::cord::wiring::Wiring wiring;
    vantel_dsp::layout_ctx::TeleportMap teleports;

    void add(std::uint64_t id, std::vector<PortDecl> ports, ModuleDiscriminants kind = ModuleDiscriminants::Vca) {
        // Adding an id a second time overwrites the kind and layout of the panel already there.
        auto& p = panels[ModuleId{id}];
        p.kind = kind;
        PanelDescriptor d;
        d.main_cells = d.cross_cells = 1;
        d.ports = std::move(ports);
        p.layout = LayoutSnapshot::of(d);
    }
    // Runs from an output to an input: cord(1, 0, 2, 0) joins output 0 of module 1 to input 0 of
    // module 2. The end points and the 1.0 are fixed, since no test here looks at them.
    void cord(std::uint64_t from, std::uint64_t out_port, std::uint64_t to, std::uint64_t in_port) {
        static const vantel::cord::RouteTuning tuning;
        CordsManipulator(cords, wiring)
            .insert_signal({OutputAddr{ModuleId{from}, {out_port}}, InputAddr{ModuleId{to}, {in_port}}},
                           Cord::make({{0, 0}, {1, 0}}, {{100, 0}, {-1, 0}}, tuning), 1.0f, false);
    }
    // Built afresh on each call, so a test may add modules and cords between two questions.
    PatchRoles roles() const { return PatchRoles(panels, cords, teleports); }
};

const SignalRole kAudio{SignalKind::Audio, Band::Audio};

}  // namespace

TEST(SpawnSite, LandingGradesTheCandidates) {
    struct Case {
        const char* name;
        std::vector<PortDecl> ports;
        SignalRole site;
        // The index of the expected port, or nullopt when the module has no port on the wanted
        // side.
        std::optional<std::uint64_t> want;
    };
    // Where two inputs compete, the expected one is mostly listed second, so taking the first
    // would fail. The last pair lists index 3 before index 1 and wants 1: the fallback goes by
    // index, not by order of declaration.
    const std::vector<Case> cases{
        {"exact input over an incompatible one",
         {in(0, takes(SignalKind::Gate)), in(1, takes(SignalKind::Audio))},
         kAudio,
         1},
        {"exact beats related", {in(0, PortRole::TakesAny{}), in(1, takes(SignalKind::Audio))}, kAudio, 1},
        {"a compatible trunk comes first",
         {in(0, PortRole::TakesAny{}, true), in(1, takes(SignalKind::Audio))},
         kAudio,
         0},
        {"a note input takes an amount",
         {in(0, takes(SignalKind::Phase)), in(1, takes(SignalKind::Note))},
         SignalRole{SignalKind::Amount, Band::Modulation},
         1},
        {"all incompatible: the trunk",
         {in(0, takes(SignalKind::Phase)), in(1, takes(SignalKind::Phase), true)},
         kAudio,
         1},
        {"all incompatible, no trunk: the lowest",
         {in(3, takes(SignalKind::Phase)), in(1, takes(SignalKind::Phase))},
         kAudio,
         1},
        {"no input at all", {out(0, makes(SignalKind::Audio, Band::Audio))}, kAudio, std::nullopt},
    };
    for (const auto& c : cases) {
        Patch patch;
        patch.add(9, c.ports);
        // True asks for an input of the new module, to meet an output at the site.
        EXPECT_EQ(patch.roles().landing(ModuleId{9}, true, c.site), c.want) << c.name;
    }
}

TEST(SpawnSite, CompatibilityTable) {
    using K = SignalKind;
    // The band alone can turn the answer: Audio accepts Waveform with no band but not in Event,
    // and Phase in Modulation but not in Audio.
    EXPECT_TRUE(accepts(K::Audio, K::Waveform, std::nullopt));
    EXPECT_FALSE(accepts(K::Audio, K::Waveform, Band::Event));
    EXPECT_TRUE(accepts(K::Audio, K::Phase, Band::Modulation));
    EXPECT_FALSE(accepts(K::Audio, K::Phase, Band::Audio));
    EXPECT_TRUE(accepts(K::Clock, K::Trigger, Band::Event));
    EXPECT_TRUE(accepts(K::Amount, K::Pan, std::nullopt));
    EXPECT_FALSE(accepts(K::Amount, K::Waveform, Band::Modulation));
    EXPECT_TRUE(accepts(K::Pan, K::Amount, Band::Audio));
    // Acceptance is not symmetrical: Audio accepts Phase in Modulation above, yet Phase refuses
    // Audio in the same band.
    for (auto k : {K::Audio, K::Waveform, K::Amount, K::Gate}) EXPECT_FALSE(accepts(K::Phase, k, Band::Modulation));
}

TEST(SpawnSite, OutputsOfTheNewModuleAreResolvedAgainstAnInputSite) {
    Patch patch;
    // Output 0 follows an unfed input: no role. Output 1 makes a waveform, related to Amount.
    patch.add(9, {in(0, takes(SignalKind::Audio)), out(0, PortRole::Follows{Follow::AllInputs{}, std::nullopt}),
                  out(1, makes(SignalKind::Waveform, Band::Audio))});
    // False asks for an output. The site has a kind but no band, as an input's Takes declares a
    // kind alone.
    EXPECT_EQ(patch.roles().landing(ModuleId{9}, false, SignalRole{SignalKind::Amount, std::nullopt}), 1u);
}

TEST(SpawnSite, ResolveFollowsCordsAndStopsAtALoop) {
    Patch patch;
    patch.add(1, {out(0, makes(SignalKind::Audio, Band::Audio))});
    patch.add(2, {in(0, PortRole::TakesAny{}), out(0, PortRole::Follows{Follow::Input{0}, std::nullopt})});
    patch.add(3, {in(0, PortRole::TakesAny{}), out(0, PortRole::Follows{Follow::Input{0}, std::nullopt})});
    patch.cord(1, 0, 2, 0);
    patch.cord(2, 0, 3, 0);
    // Output 0 of module 3 follows its input to module 2, whose output follows its own input to
    // module 1, and that one makes Audio in the Audio band.
    EXPECT_EQ(patch.roles().resolve(ModuleId{3}, Direction::Out, 0), kAudio);
    auto site = patch.roles().site(ModuleId{3}, Direction::Out, 0);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->role, kAudio);
    EXPECT_EQ(site->direction, Direction::Out);

    // 4 and 5 follow each other in a ring with nothing else feeding them.
    patch.add(4, {in(0, PortRole::TakesAny{}), out(0, PortRole::Follows{Follow::Input{0}, std::nullopt})});
    patch.add(5, {in(0, PortRole::TakesAny{}), out(0, PortRole::Follows{Follow::Input{0}, std::nullopt})});
    patch.cord(4, 0, 5, 0);
    patch.cord(5, 0, 4, 0);
    // The walk from 4 goes to 5 and back to 4. It must end there with no role instead of going
    // round for ever.
    EXPECT_EQ(patch.roles().resolve(ModuleId{4}, Direction::Out, 0), std::nullopt);
    EXPECT_EQ(patch.roles().site(ModuleId{4}, Direction::Out, 0), std::nullopt);
    // Module 77 was never added: an unknown id gives no site and is not fatal.
    EXPECT_EQ(patch.roles().site(ModuleId{77}, Direction::Out, 0), std::nullopt);
}

TEST(SpawnSite, BrokenDeclarationsAreFatal) {
    Patch patch;
    patch.add(1, {in(0, makes(SignalKind::Audio, Band::Audio))});
    EXPECT_FATAL(patch.roles().landing(ModuleId{1}, true, kAudio),
                 "input 0 of module 1 declares an output's role: Makes(Audio, Audio)");
    // The role and index are left as PortDecl sets them; the message expects that index to be 0.
    PortDecl bare;
    bare.direction = 1;
    patch.add(2, {bare});
    EXPECT_FATAL(patch.roles().resolve(ModuleId{2}, Direction::Out, 0),
                 "module 2 output 0, has no role; every signal port declares one");
}
