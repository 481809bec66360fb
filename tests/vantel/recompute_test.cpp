// The schedule rebuilt from a world: engine modules and cords (teleports and pass-throughs
// resolved), distribution and waits over the graph, shapes and sockets, the output socket and
// the voice-hold couplings; and what the UI keeps of it: cord labels, destinations, jobs lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "patch_fixture.hpp"
#include "vantel/patch/recompute.hpp"
#include "vantel/patch/teleport.hpp"
#include "vantel/patch/world.hpp"
#include "vantel_dsp/voice_hold.hpp"

using namespace vantel_test;
using vantel::engine::FullAssignment;
using vantel::recompute::PatchView;
using vantel::world::World;
using vantel_dsp::rail::RailSocket;
using vantel_dsp::stream::StreamShape;

namespace {

World world_of(Project p) { return vantel::world::from_project(std::move(p), {}); }

FullAssignment recompute(World& w, std::uint8_t crew = 1) {
    return vantel::recompute::recompute_graph(PatchView::of(w), crew);
}

// (source module, source port, destination module, destination port, gain) of each engine cord.
struct Seen {
    std::uint64_t from, out, to, in;
    float coef;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> engine_cords(const FullAssignment& a) {
    std::vector<Seen> out;
    for (const auto& op : a.cords) {
        const auto& c = op.cord();
        out.push_back({c.src.module_id.value, c.src.port_idx.value, c.drawn.cord.dst.module_id.value,
                       c.drawn.cord.dst.port_idx.value, c.coef});
    }
    return out;
}

// Every engine module runs on exactly one worker after its producers on that worker; a producer
// on another worker is covered by an earlier wait on a socket written by it or by one of its
// descendants.
void expect_schedule_follows_graph(const FullAssignment& a, const std::vector<ModuleId>& engine_modules) {
    std::map<ModuleId, std::pair<std::size_t, std::size_t>> at;  // worker, element position
    for (std::size_t w = 0; w < a.workers.size(); ++w)
        for (std::size_t k = 0; k < a.workers[w].size(); ++k)
            for (ModuleId m : a.workers[w][k].modules) EXPECT_TRUE(at.emplace(m, std::pair{w, k}).second);
    std::vector<ModuleId> placed;
    for (const auto& [m, where] : at) placed.push_back(m);
    EXPECT_EQ(placed, engine_modules);

    std::map<RailSocket, ModuleId> writer;
    for (const auto& op : a.cords) writer[op.cord().socket] = op.cord().src.module_id;
    auto reaches = [&](ModuleId from, ModuleId to) {
        std::set<ModuleId> seen{from};
        std::vector<ModuleId> todo{from};
        while (!todo.empty()) {
            const ModuleId m = todo.back();
            todo.pop_back();
            if (m == to) return true;
            for (ModuleId next : a.graph.successors(m))
                if (seen.insert(next).second) todo.push_back(next);
        }
        return false;
    };
    for (const auto& op : a.cords) {
        const ModuleId p = op.cord().src.module_id, c = op.cord().drawn.cord.dst.module_id;
        const auto [pw, pk] = at.at(p);
        const auto [cw, ck] = at.at(c);
        if (pw == cw) {
            EXPECT_LE(pk, ck) << "producer " << p.value << " runs before consumer " << c.value;
            continue;
        }
        const auto& waits = a.waits.at(cw);
        EXPECT_TRUE(
            std::any_of(waits.begin(), waits.end(),
                        [&](const auto& wait) { return wait.position <= ck && reaches(p, writer.at(wait.socket)); }))
            << "consumer " << c.value << " waits for producer " << p.value;
    }
}

// 1 Pan (two channels) -> 2 Sin -> 3 Attn -> 2 Sin: a loop; 2 Sin also feeds 4 Attn and 5 Attn,
// which both feed 6 Mixer -> 7 Out; 8 Noise feeds the mixer from aside.
Project feedback_and_fan_out() {
    return project_of(
        {{1, K::Pan}, {2, K::Sin}, {3, K::Attn}, {4, K::Attn}, {5, K::Attn}, {6, K::Mixer}, {7, K::Out}, {8, K::Noise}},
        {{1, 0, 2, 0},
         {2, 0, 3, 0},
         {3, 0, 2, 0},
         {2, 0, 4, 0},
         {2, 0, 5, 0},
         {4, 0, 6, 0},
         {5, 0, 6, 1},
         {8, 0, 6, 2},
         {6, 0, 7, 0}});
}

}  // namespace

TEST(Recompute, TheDefaultPatchPlaysTheScopesInputThroughTheAttenuator) {
    World w = vantel::world::build(std::nullopt, {});
    for (std::uint8_t crew : {1, 2, 4}) {
        FullAssignment a = recompute(w, crew);
        EXPECT_EQ(a.workers.size(), crew);
        // The scope's output only hands its input on: the attenuator reads the sine itself.
        EXPECT_EQ(engine_cords(a),
                  (std::vector<Seen>{{0, 0, 1, 0, 1.0f}, {1, 0, 2, 0, 1.0f}, {1, 0, 3, 0, 1.0f}, {3, 0, 4, 0, 1.0f}}));
        expect_schedule_follows_graph(a, w.registry.engine_ids());
        EXPECT_EQ(a.output_module, M(4));
        EXPECT_EQ(a.mixdown_source, w.wiring.socket_of(OutputAddr{M(3), {0}}));
        EXPECT_EQ(a.logical_sockets, 3u);
        EXPECT_EQ(a.cord_sockets.at({M(1), M(3)}), *w.wiring.socket_of(OutputAddr{M(1), {0}}));
        EXPECT_EQ(a.module_order.front(), M(0));
        EXPECT_EQ(a.module_order.back(), M(4));
    }
}

TEST(Recompute, FeedbackAndFanOutAreScheduledWithTheirShapes) {
    World w = world_of(feedback_and_fan_out());
    for (std::uint8_t crew : {1, 2, 3, 8}) {
        FullAssignment a = recompute(w, crew);
        expect_schedule_follows_graph(a, w.registry.engine_ids());

        const bool grouped = std::any_of(a.workers.begin(), a.workers.end(), [](const auto& list) {
            return std::any_of(list.begin(), list.end(), [](const auto& e) {
                return std::set<ModuleId>(e.modules.begin(), e.modules.end()) == std::set<ModuleId>{M(2), M(3)};
            });
        });
        EXPECT_TRUE(grouped) << "the loop runs as one feedback group";

        EXPECT_EQ(a.module_shapes.at(M(1)).spatial, 2);
        EXPECT_EQ(a.module_shapes.at(M(4)).spatial, 2) << "the two channels travel on through the loop";
        EXPECT_EQ(a.module_shapes.at(M(8)).spatial, 1);
        ASSERT_EQ(a.socket_shapes.size(), w.wiring.sockets().size());
        for (const auto& [port, socket] : w.wiring.sockets()) {
            auto it = std::find_if(a.socket_shapes.begin(), a.socket_shapes.end(),
                                   [&](const auto& s) { return s.first == socket; });
            ASSERT_NE(it, a.socket_shapes.end());
            EXPECT_EQ(it->second, a.module_shapes.at(port.module_id));
        }
        EXPECT_EQ(a.mixdown_source, w.wiring.socket_of(OutputAddr{M(6), {0}}));
    }
}

TEST(Recompute, TeleportsAndUntunedReceiversResolveBeforeTheEngine) {
    // 0 Phasor -> 5 TX input 2; 6 RX (tuned to 5) output 2 -> 1 Sin at gain 0.25 -> 2 Out.
    // 7 RX is tuned to nothing; its cord into 3 Attn never reaches the engine.
    Project p = project_of(
        {{0, K::Phasor}, {1, K::Sin}, {2, K::Out}, {3, K::Attn}, {5, K::TeleTx}, {6, K::TeleRx}, {7, K::TeleRx}},
        {{0, 0, 5, 2}, {6, 2, 1, 0, 0.25f}, {1, 0, 2, 0}, {7, 0, 3, 0}});
    p.teleports = {ModulePair{M(6), M(5)}};
    World w = world_of(std::move(p));
    FullAssignment a = recompute(w, 2);

    EXPECT_EQ(w.registry.engine_ids(), (std::vector<ModuleId>{M(0), M(1), M(2), M(3)}));
    // In drawn-cord order: the receiver's cord sorts after the sine's own.
    EXPECT_EQ(engine_cords(a), (std::vector<Seen>{{1, 0, 2, 0, 1.0f}, {0, 0, 1, 0, 0.25f}}));
    EXPECT_EQ(a.cords.back().cord().drawn.cord, cord_id(6, 2, 1, 0)) << "the engine cord stands for the drawn one";
    EXPECT_EQ(a.cords.back().cord().socket, *w.wiring.socket_of(OutputAddr{M(0), {0}}));
    expect_schedule_follows_graph(a, w.registry.engine_ids());
    EXPECT_FALSE(a.owners.contains(M(5)));
    EXPECT_FALSE(a.owners.contains(M(6)));
}

TEST(Recompute, TheOutputSocketIsTheFirstCordIntoTheOutput) {
    struct Case {
        const char* what;
        std::vector<ModSpec> mods;
        std::vector<CordSpec> cords;
        std::optional<std::uint64_t> mixdown_from;
    };
    const std::vector<Case> cases{
        {"two cords in", {{1, K::Sin}, {2, K::Phasor}, {9, K::Out}}, {{2, 0, 9, 0}, {1, 0, 9, 0}}, 1},
        {"no cord in", {{1, K::Sin}, {9, K::Out}}, {}, std::nullopt},
        {"no output module", {{1, K::Sin}, {2, K::Attn}}, {{1, 0, 2, 0}}, std::nullopt},
    };
    for (const Case& c : cases) {
        World w = world_of(project_of(c.mods, c.cords));
        FullAssignment a = recompute(w);
        if (c.mixdown_from)
            EXPECT_EQ(a.mixdown_source, w.wiring.socket_of(OutputAddr{M(*c.mixdown_from), {0}})) << c.what;
        else
            EXPECT_FALSE(a.mixdown_source) << c.what;
    }

    World empty = World::empty();
    FullAssignment a = recompute(empty, 3);
    EXPECT_EQ(a.workers.size(), 3u);
    for (const auto& list : a.workers) EXPECT_TRUE(list.empty());
    EXPECT_FALSE(a.mixdown_source);
    EXPECT_EQ(a.logical_sockets, 0u);
}

TEST(Recompute, VoiceHoldsCoupleWritersBehindReceiversWithReadersThatHaveCells) {
    // 1 Sampler writes; 2 KeyPoly and 4 Sampler read; 3 Sin has no voice-hold cell. 5 TX takes
    // the writer on channel 1; 6 RX, tuned to 5, hands it to 4 on its channel 1; 7 RX, untuned,
    // gives nothing.
    Project p = project_of({{1, K::Sampler},
                            {2, K::KeyPoly},
                            {3, K::Sin},
                            {4, K::Sampler},
                            {5, K::TeleTx},
                            {6, K::TeleRx},
                            {7, K::TeleRx}},
                           {});
    p.teleports = {ModulePair{M(6), M(5)}};
    p.voice_hold_links = {{{M(1), 0}, {M(2), 0}}, {{M(1), 0}, {M(3), 0}}, {{M(1), 0}, {M(5), 1}},
                          {{M(1), 2}, {M(5), 1}}, {{M(6), 1}, {M(4), 0}}, {{M(7), 0}, {M(2), 0}}};
    World w = world_of(std::move(p));
    FullAssignment a = recompute(w);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    for (const auto& c : a.voice_hold_couplings) {
        pairs.emplace_back(c.writer.value, c.reader.value);
        EXPECT_EQ(c.cell, w.voice_hold_cells.at(c.reader));
    }
    std::sort(pairs.begin(), pairs.end());
    // Both writer ends behind the receiver are on module 1: one coupling for the pair.
    EXPECT_EQ(pairs, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 2}, {1, 4}}));
    EXPECT_EQ(a.voice_hold_cells,
              (std::vector<std::shared_ptr<vantel_dsp::voice_hold::VoiceHoldCell>>{
                  w.voice_hold_cells.at(M(1)), w.voice_hold_cells.at(M(2)), w.voice_hold_cells.at(M(4))}));

    const vantel::teleport::SideLinks links{w.registry, w.teleports, w.voice_hold_links, w.song_coupling};
    const auto vh = vantel::cord::CrossKind::VoiceHold;
    EXPECT_EQ(vantel::teleport::behind(links, {M(6), 1}, vh), (std::vector<CrossEnd>{{M(1), 0}, {M(1), 2}}));
    EXPECT_TRUE(vantel::teleport::behind(links, {M(7), 0}, vh).empty());
    EXPECT_EQ(vantel::recompute::voice_hold_writers(w.voice_hold_links, M(2)),
              (std::vector<CrossEnd>{{M(1), 0}, {M(7), 0}}));
    EXPECT_TRUE(vantel::recompute::voice_hold_writers(w.voice_hold_links, M(3 + 100)).empty());
}

TEST(Recompute, RelayChainsStopAtLoopsUntunedReceiversAndMissingCords) {
    // 1 Sin -> 2 Scope -> 3 Scope's pass-through -> 4 Attn; 5 TX input 0 is fed by 6 RX output 0,
    // which is tuned to 5 itself; 7 Scope has nothing at its input.
    Project p = project_of({{1, K::Sin},
                            {2, K::Scope},
                            {3, K::Scope},
                            {4, K::Attn},
                            {5, K::TeleTx},
                            {6, K::TeleRx},
                            {7, K::Scope},
                            {8, K::Attn},
                            {9, K::Attn}},
                           {{1, 0, 2, 0}, {2, 0, 3, 0}, {3, 0, 4, 0}, {6, 0, 5, 0}, {6, 0, 8, 0}, {7, 0, 9, 0}});
    p.teleports = {ModulePair{M(6), M(5)}};
    World w = world_of(std::move(p));
    const vantel::teleport::Patch patch{w.registry, w.cords, w.teleports};
    using vantel::teleport::Relay;
    using vantel::teleport::RelayStep;

    EXPECT_EQ(vantel::teleport::relay_chain(patch, OutputAddr{M(3), {0}}),
              (std::vector<RelayStep>{{OutputAddr{M(3), {0}}, Relay{Relay::Through{InputAddr{M(3), {0}}}}},
                                      {OutputAddr{M(2), {0}}, Relay{Relay::Through{InputAddr{M(2), {0}}}}}}));
    EXPECT_EQ(vantel::teleport::effective_source(patch, OutputAddr{M(3), {0}}), (OutputAddr{M(1), {0}}));
    EXPECT_FALSE(vantel::teleport::effective_source(patch, OutputAddr{M(6), {0}})) << "a receiver feeding itself";
    EXPECT_EQ(vantel::teleport::relay_chain(patch, OutputAddr{M(6), {0}}).size(), 1u);
    EXPECT_FALSE(vantel::teleport::effective_source(patch, OutputAddr{M(7), {0}})) << "a relay with nothing in";
    EXPECT_TRUE(vantel::teleport::cord_would_loop(patch, cord_id(6, 0, 5, 0)));
    EXPECT_TRUE(vantel::teleport::cord_would_loop(patch, cord_id(3, 0, 2, 0)));
    EXPECT_FALSE(vantel::teleport::cord_would_loop(patch, cord_id(1, 0, 4, 0)));

    // Only the chain that reaches a true source gives engine cords: 1 -> 2, 1 -> 3, 1 -> 4.
    EXPECT_EQ(engine_cords(recompute(w)),
              (std::vector<Seen>{{1, 0, 2, 0, 1.0f}, {1, 0, 3, 0, 1.0f}, {1, 0, 4, 0, 1.0f}}));
}

// What the UI keeps of a rebuild: the socket and shape behind every drawn cord that reaches the
// engine, and where each module's writes go. A cord into a transmitter has no label of its own;
// the one out of its receiver reads the transmitter's source; the teleport ends keep their
// values in the store only.
TEST(Recompute, CordLabelsAndDestinationsFollowTheEngineCords) {
    // 1 Pan (two channels) -> 2 Unison (three copies) -> 3 Out; 2 also -> 5 TX input 0; 6 RX
    // (tuned to 5) output 0 -> 7 Attn.
    Project p = project_of({{1, K::Pan}, {2, K::Unison}, {3, K::Out}, {5, K::TeleTx}, {6, K::TeleRx}, {7, K::Attn}},
                           {{1, 0, 2, 0}, {2, 0, 3, 0}, {2, 0, 5, 0}, {6, 0, 7, 0}});
    p.teleports = {ModulePair{M(6), M(5)}};
    World w = world_of(std::move(p));
    const FullAssignment a = recompute(w, 2);

    const auto pan = *w.wiring.socket_of(OutputAddr{M(1), {0}});
    const auto unison = *w.wiring.socket_of(OutputAddr{M(2), {0}});
    const auto label = [](RailSocket s, const char* rest) { return "s" + std::to_string(s.index) + rest; };
    std::map<CordId, std::string> texts;
    for (const auto& [id, l] : vantel::recompute::cord_labels(a)) {
        texts.emplace(id, l.text);
        EXPECT_EQ(l.lanes, l.shape.lanes());
    }
    EXPECT_EQ(texts, (std::map<CordId, std::string>{{cord_id(1, 0, 2, 0), label(pan, "  2ch 1v 1u  2/2")},
                                                    {cord_id(2, 0, 3, 0), label(unison, "  2ch 1v 3u  6/6")},
                                                    {cord_id(6, 0, 7, 0), label(unison, "  2ch 1v 3u  6/6")}}));

    const auto destinations = vantel::recompute::param_destinations(w.registry, a);
    ASSERT_EQ(destinations.size(), w.registry.entries().size());
    for (const auto& [id, entry] : w.registry.entries()) {
        const auto owner = a.owners.find(id);
        if (id == M(5) || id == M(6)) {
            EXPECT_EQ(destinations.at(id), vantel::engine::router::ParamDestination{}) << id.value;
            EXPECT_EQ(owner, a.owners.end());
        } else {
            ASSERT_NE(owner, a.owners.end()) << id.value;
            EXPECT_EQ(destinations.at(id).worker, owner->second) << id.value;
        }
    }
}

// Each worker's jobs list runs its elements in order, each after the waits the schedule puts
// before it; a feedback group is named by its first module.
TEST(Recompute, JobsListsPutEachWaitBeforeItsElement) {
    World w = world_of(feedback_and_fan_out());
    using vantel::recompute::JobTask;
    bool grouped = false;
    std::size_t waits = 0;
    for (std::uint8_t crew : {1, 3}) {
        const FullAssignment a = recompute(w, crew);
        const auto lists = vantel::recompute::job_lists(a);
        ASSERT_EQ(lists.size(), a.workers.size());
        for (std::size_t wk = 0; wk < lists.size(); ++wk) {
            std::size_t k = 0, waited = 0;
            for (const JobTask& t : lists[wk]) {
                if (const auto* wait = std::get_if<JobTask::Wait>(&t.v)) {
                    const auto& own = a.waits[wk];
                    EXPECT_TRUE(std::any_of(own.begin(), own.end(),
                                            [&](const auto& x) { return x.position == k && x.socket == wait->socket; }))
                        << "worker " << wk << " waits for s" << wait->socket.index << " before element " << k;
                    ++waited;
                    continue;
                }
                ASSERT_LT(k, a.workers[wk].size());
                const auto& e = a.workers[wk][k++];
                if (e.single) {
                    EXPECT_EQ(t, (JobTask{JobTask::Modules{{e.modules.begin(), e.modules.end()}}}));
                } else {
                    EXPECT_EQ(t, (JobTask{JobTask::Group{e.modules.front()}}));
                    grouped = true;
                }
            }
            EXPECT_EQ(k, a.workers[wk].size());
            EXPECT_EQ(waited, a.waits[wk].size());
            waits += waited;
        }
    }
    EXPECT_TRUE(grouped) << "the loop shows as one feedback group";
    EXPECT_GT(waits, 0u) << "three workers wait for each other";
}
