/*
 * Checks how a port's signal kind and band are worked out by walking a patch. The graph built here
 * only stores declarations, cords and listening pairs; Walk asks it for a port's declared role and
 * sources and follows them back until a port that makes a signal is found or nothing is left. The
 * walk test keeps adding modules to one graph, so its later cases lean on sources declared
 * earlier. Smaller tests cover band comparison, printed forms, iteration over the kinds and the
 * fatal stop on a role declared in the wrong direction.
 */
#include "vantel_panel_decl/role.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "support/expect_fatal.hpp"

using namespace vantel_panel_decl::role;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;

namespace {
// A small patch: declared roles per (module, direction, port), cords into inputs, and which
// transmitter each receiver listens to.
struct TestGraph {
    // Keyed by module, then direction, then port, so the inputs of one module lie together in
    // ascending port order.
    std::map<std::tuple<std::uint64_t, Direction, std::uint64_t>, PortRole> roles;
    // Keyed by the receiving input; the order of a list is the order the cords were added, which
    // settles whose kind comes first.
    std::map<InputAddr, std::vector<OutputAddr>> cords;
    // Receiver id to transmitter id.
    std::map<std::uint64_t, std::uint64_t> listens;

    // at() throws for an undeclared port, so a test must declare each port whose role the walk
    // will ask for.
    PortRole declared_role(ModuleId m, Direction d, std::uint64_t port) const { return roles.at({m.value, d, port}); }
    std::vector<std::uint64_t> signal_inputs(ModuleId m) const {
        std::vector<std::uint64_t> out;
        // Ports come out in ascending order whatever order they were declared in, which makes "the
        // first input" well defined when an output follows all of them.
        for (const auto& [k, _] : roles)
            if (std::get<0>(k) == m.value && std::get<1>(k) == Direction::In) out.push_back(std::get<2>(k));
        return out;
    }
    // An input without cords gives an empty list, not an error.
    std::vector<OutputAddr> sources(const InputAddr& in) const {
        auto it = cords.find(in);
        return it == cords.end() ? std::vector<OutputAddr>{} : it->second;
    }
    std::optional<ModuleId> transmitter_of(ModuleId rx) const {
        auto it = listens.find(rx.value);
        if (it == listens.end()) return std::nullopt;
        return ModuleId{it->second};
    }

    // Declaring the same port again replaces its role. The direction is not checked against the
    // role, which lets a test build misdeclared ports.
    void declare(std::uint64_t m, Direction d, std::uint64_t port, PortRole r) {
        roles.insert_or_assign({m, d, port}, r);
    }
    // Arguments run source first, but the entry is filed under the destination. Repeated calls for
    // one input stack up sources instead of replacing them.
    void cord(std::uint64_t from, std::uint64_t out, std::uint64_t to, std::uint64_t in) {
        cords[InputAddr{ModuleId{to}, {in}}].push_back(OutputAddr{ModuleId{from}, {out}});
    }
};
// Fails the build here, rather than inside Walk, if the graph stops meeting the concept.
static_assert(RoleGraph<TestGraph>);

const PortRole kFollow0 = PortRole::Follows{Follow::Input{0}, std::nullopt};
}  // namespace

TEST(Roles, FasterAndPrintedForms) {
    struct Case {
        std::optional<Band> a, b, want;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},         {Band::Event, std::nullopt, Band::Event},
        {std::nullopt, Band::Modulation, Band::Modulation}, {Band::Audio, Band::Event, Band::Audio},
        {Band::Event, Band::Modulation, Band::Modulation},
    };
    // Bands rank Event, Modulation, Audio from slow to fast, and a missing band loses to any
    // present one.
    for (const auto& c : cases) EXPECT_EQ(faster(c.a, c.b), c.want);

    EXPECT_EQ(to_string(PortRole::Takes{SignalKind::Gate}), "Takes(Gate)");
    EXPECT_EQ(to_string(PortRole::Makes{SignalKind::Phase, Band::Audio}), "Makes(Phase, Audio)");
    EXPECT_EQ(to_string(kFollow0), "Follows { from: Input(0), map: None }");
    EXPECT_EQ(to_string(PortRole::Follows{Follow::AllInputs{}, std::pair{SignalKind::Phase, SignalKind::Waveform}}),
              "Follows { from: AllInputs, map: Some((Phase, Waveform)) }");
    EXPECT_EQ(to_string(SignalRole{SignalKind::Gate, Band::Event}), "SignalRole { kind: Gate, band: Some(Event) }");
    EXPECT_EQ(signal_kind_from_name("Offset"), SignalKind::Offset);
    EXPECT_EQ(band_from_name("audio"), std::nullopt);
}

TEST(Roles, SignalKindIterFromBothEnds) {
    // Both ends draw on one range: one kind from the front and two from the back leave 12 - 3 = 9,
    // and once next has used those up next_back is empty too.
    SignalKindIter it;
    EXPECT_EQ(it.len(), 12u);
    EXPECT_EQ(it.debug_string(), "SignalKindIter { len: 12 }");
    EXPECT_EQ(it.next(), SignalKind::Audio);
    EXPECT_EQ(it.next_back(), SignalKind::Offset);
    EXPECT_EQ(it.next_back(), SignalKind::Index);
    EXPECT_EQ(it.len(), 9u);
    std::vector<SignalKind> rest;
    while (auto k = it.next()) rest.push_back(*k);
    EXPECT_EQ(rest.size(), 9u);
    EXPECT_EQ(rest.front(), SignalKind::Phase);
    EXPECT_EQ(rest.back(), SignalKind::Pan);
    EXPECT_EQ(it.next_back(), std::nullopt);
}

TEST(Roles, WalkResolvesThroughThePatch) {
    TestGraph g;
    // 1: a phasor making (Phase, Audio); 2: a sine following it with Phase turned into Waveform.
    g.declare(1, Direction::Out, 0, PortRole::Makes{SignalKind::Phase, Band::Audio});
    g.declare(2, Direction::In, 0, PortRole::Takes{SignalKind::Phase});
    g.declare(2, Direction::Out, 0,
              PortRole::Follows{Follow::Input{0}, std::pair{SignalKind::Phase, SignalKind::Waveform}});
    g.cord(1, 0, 2, 0);
    // The walk goes from output 2:0 to input 2:0 and over the cord to 1:0. The map changes the
    // kind only; the Audio band passes through.
    EXPECT_EQ(Walk(g).output(ModuleId{2}, 0), (SignalRole{SignalKind::Waveform, Band::Audio}));

    // 3: an input taking Gate, open band with nothing patched, the source's band once patched.
    g.declare(3, Direction::In, 0, PortRole::Takes{SignalKind::Gate});
    EXPECT_EQ(Walk(g).input(ModuleId{3}, 0), (SignalRole{SignalKind::Gate, std::nullopt}));
    g.cord(1, 0, 3, 0);
    // The kind stays the declared Gate although a Phase arrives; only the band comes from the
    // source.
    EXPECT_EQ(Walk(g).input(ModuleId{3}, 0), (SignalRole{SignalKind::Gate, Band::Audio}));

    // Event and Modulation arriving together: the first source's kind, the faster band.
    g.declare(4, Direction::Out, 0, PortRole::Makes{SignalKind::Trigger, Band::Event});
    g.declare(5, Direction::Out, 0, PortRole::Makes{SignalKind::Amount, Band::Modulation});
    g.declare(6, Direction::In, 0, PortRole::TakesAny{});
    g.cord(4, 0, 6, 0);
    g.cord(5, 0, 6, 0);
    EXPECT_EQ(Walk(g).arriving(ModuleId{6}, 0), (SignalRole{SignalKind::Trigger, Band::Modulation}));
    EXPECT_EQ(Walk(g).input(ModuleId{6}, 0), (SignalRole{SignalKind::Trigger, Band::Modulation}));
    // Port 5 has neither a declaration nor a cord, so asking what arrives there must not look up
    // its role, which would throw.
    EXPECT_EQ(Walk(g).arriving(ModuleId{3}, 5), std::nullopt);

    // A loop of following outputs resolves to nothing instead of recursing.
    g.declare(7, Direction::In, 0, PortRole::TakesAny{});
    g.declare(7, Direction::Out, 0, kFollow0);
    g.declare(8, Direction::In, 0, PortRole::TakesAny{});
    g.declare(8, Direction::Out, 0, kFollow0);
    g.cord(7, 0, 8, 0);
    g.cord(8, 0, 7, 0);
    EXPECT_EQ(Walk(g).output(ModuleId{7}, 0), std::nullopt);

    // Following all inputs: kinds from the first found, bands combined.
    g.declare(9, Direction::In, 0, PortRole::TakesAny{});
    g.declare(9, Direction::In, 1, PortRole::Takes{SignalKind::Note});
    g.declare(9, Direction::Out, 0, PortRole::Follows{Follow::AllInputs{}, std::nullopt});
    g.cord(4, 0, 9, 1);
    // Input 0 has no cord and adds nothing. Input 1 passes on the Trigger that arrives, not the
    // Note it is declared to take.
    EXPECT_EQ(Walk(g).output(ModuleId{9}, 0), (SignalRole{SignalKind::Trigger, Band::Event}));

    // A receiver carries its transmitter's same-numbered input; without one, nothing.
    g.declare(10, Direction::In, 0, PortRole::TakesAny{});
    g.cord(5, 0, 10, 0);
    g.declare(11, Direction::Out, 0, PortRole::Carries{});
    EXPECT_EQ(Walk(g).output(ModuleId{11}, 0), std::nullopt);
    g.listens[11] = 10;
    // Output 0 of module 11 leads to input 0 of module 10, and from there to what module 5 makes.
    EXPECT_EQ(Walk(g).output(ModuleId{11}, 0), (SignalRole{SignalKind::Amount, Band::Modulation}));
}

TEST(Roles, WalkRefusesMisdeclaredPorts) {
    TestGraph g;
    g.declare(12, Direction::In, 0, PortRole::Makes{SignalKind::Gate, Band::Event});
    g.declare(12, Direction::Out, 1, PortRole::TakesAny{});
    // No cords are needed: the declaration alone stops the walk, and the message names module and
    // port.
    EXPECT_FATAL(Walk(g).input(ModuleId{12}, 0), "input 12:0 declares an output's role Makes(Gate, Event)");
    EXPECT_FATAL(Walk(g).output(ModuleId{12}, 1), "output 12:1 declares an input's role");
}
