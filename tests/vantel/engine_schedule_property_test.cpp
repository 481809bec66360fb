// Random patches with feedback loops and wide fan-outs, distributed over 1, 2, 4 and 8 workers:
// every element runs once, after everything it reads is known complete on its worker, and no
// two values that are live at once share a region of the arena.
#include <gtest/gtest.h>

#include <random>

#include "engine_fixture.hpp"
#include "vantel/engine/schedule/buffer_layout.hpp"

namespace vantel::engine {
namespace {

using namespace testing;

Patch random_patch(std::mt19937& rng) {
    return random_patch_with(
        rng, 0, 40, [](std::uint64_t) {},
        [&](std::uint64_t, std::uint64_t) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
            return std::pair<std::uint32_t, std::uint32_t>{std::uint32_t(pick(rng, 0, 1)),
                                                           std::uint32_t(pick(rng, 0, 3))};
        });
}

void check_schedule(const Patch& patch, std::size_t workers, const std::string& label) {
    const FullAssignment a = distributed(patch, workers);
    const WorkGraph& wg = a.work_graph;
    ASSERT_EQ(a.workers.size(), workers) << label;

    std::map<ModuleId, ElementId> element_of;
    for (const Element& e : wg.elements)
        for (ModuleId m : e.modules) element_of[m] = e.id;
    std::map<RailSocket, ElementId> producer_of;
    for (const CordOp& op : a.cords) producer_of[op.cord().socket] = element_of.at(op.cord().src.module_id);

    // Every element exactly once, on the worker the owner map names.
    std::vector<int> placed_count(wg.elements.size());
    for (std::size_t w = 0; w < workers; ++w)
        for (const Element& e : a.workers[w]) {
            ++placed_count[e.id];
            for (ModuleId m : e.modules) EXPECT_EQ(a.owners.at(m), w) << label;
        }
    for (int c : placed_count) EXPECT_EQ(c, 1) << label;

    // Replay each worker's tasks: a passed wait makes its producer and all that producer's
    // ancestors complete; an element may run only once all of its predecessors are complete.
    const Prepared prepared = prepare_tasks(a);
    for (std::size_t w = 0; w < workers; ++w) {
        std::set<ElementId> complete;
        std::size_t position = 0;
        for (const PreparedTask& task : prepared.tasks[w].tasks) {
            if (const auto* wait = std::get_if<PreparedTask::Wait>(&task.task)) {
                std::vector<ElementId> pending{producer_of.at(wait->socket)};
                while (!pending.empty()) {
                    const ElementId at = pending.back();
                    pending.pop_back();
                    if (!complete.insert(at).second) continue;
                    for (ElementId up : wg.preds_of(at)) pending.push_back(up);
                }
                continue;
            }
            const Element& e = a.workers[w][position++];
            for (ElementId p : wg.preds_of(e.id))
                EXPECT_TRUE(complete.count(p)) << label << ": worker " << w << " runs element " << e.id
                                               << " before element " << p << " is complete";
            complete.insert(e.id);
        }
        EXPECT_EQ(position, a.workers[w].size()) << label;
    }

    // Layout: regions tile the arena, fit their sockets, and are shared only by one worker's
    // sockets whose lifetimes do not overlap.
    const BufferLayout layout = BufferLayout::prepare(SubBlockPreset::Samples64, prepared.lists(), prepared.wiring,
                                                      prepared.cords, a.socket_shapes, a.logical_sockets, std::nullopt);
    std::size_t end = 0;
    for (const PhysicalSlot& slot : layout.slots) {
        EXPECT_EQ(slot.offset, end) << label;
        end += slot.len;
    }
    struct Life {
        std::size_t worker;
        TaskIndex first;
        TaskIndex last;
    };
    std::map<RailSocket, Life> lives;
    std::map<RailSocket, std::set<std::size_t>> reader_workers;
    for (std::size_t w = 0; w < workers; ++w) {
        for (const auto& [t, access] : prepared.tasks[w].accesses(prepared.wiring)) {
            for (RailSocket s : access.writes) lives[s] = Life{w, t, t};
            for (RailSocket s : access.reads) reader_workers[s].insert(w);
        }
    }
    for (std::size_t w = 0; w < workers; ++w)
        for (const auto& [t, access] : prepared.tasks[w].accesses(prepared.wiring))
            for (RailSocket s : access.reads)
                if (lives.at(s).worker == w) lives[s].last = std::max(lives[s].last, t);

    const std::map<RailSocket, StreamShape> shapes(a.socket_shapes.begin(), a.socket_shapes.end());
    std::map<SlotId, std::vector<RailSocket>> users;
    for (const auto& [s, planned] : layout.sockets) {
        EXPECT_GE(layout.slots[planned.slot].len, shapes.at(s).lanes() * 64) << label;
        users[planned.slot].push_back(s);
        const auto& readers = reader_workers[s];
        const bool foreign =
            std::any_of(readers.begin(), readers.end(), [&](std::size_t r) { return r != lives.at(s).worker; });
        if (foreign) {
            EXPECT_TRUE(planned.pins) << label << ": socket " << s.index;
        }
    }
    for (const auto& [slot, sockets] : users) {
        if (sockets.size() < 2) continue;
        for (std::size_t i = 0; i < sockets.size(); ++i)
            for (std::size_t j = i + 1; j < sockets.size(); ++j) {
                const Life x = lives.at(sockets[i]), y = lives.at(sockets[j]);
                EXPECT_FALSE(layout.sockets.at(sockets[i]).pins) << label;
                EXPECT_EQ(x.worker, y.worker) << label;
                EXPECT_TRUE(x.last < y.first || y.last < x.first)
                    << label << ": sockets " << sockets[i].index << " and " << sockets[j].index
                    << " are live together in slot " << slot;
            }
    }

    // The whole preparation accepts every such patch.
    FullAssignment again = distributed(patch, workers);
    const PreparedAssignment out = std::move(again).prepare(2, {}, plain_kind);
    EXPECT_EQ(out.workers.size(), workers) << label;
}

TEST(EngineScheduleProperty, RandomPatchesScheduleSoundly) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 300; ++round) {
        const Patch patch = random_patch(rng);
        for (std::size_t workers : {1u, 2u, 4u, 8u}) {
            check_schedule(patch, workers,
                           "round " + std::to_string(round) + ", " + std::to_string(workers) + " workers");
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace vantel::engine
