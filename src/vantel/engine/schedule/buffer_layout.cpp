#include "vantel/engine/schedule/buffer_layout.hpp"

#include <algorithm>
#include <tuple>
#include <unordered_set>

#include "vantel/engine/schedule/checks.hpp"

namespace vantel::engine {

namespace {

struct Producer {
    std::size_t worker;
    TaskIndex task;
};

struct Local {
    std::size_t worker;
    TaskIndex first;
    TaskIndex last;
};

}  // namespace

BufferLayout BufferLayout::prepare(SubBlockPreset preset,
                                   const std::vector<const PreparedTasks*>& workers,
                                   const TaskWiring& wiring, const std::vector<InputCord>& cords,
                                   const std::vector<std::pair<RailSocket, StreamShape>>& shapes,
                                   std::size_t logical_sockets, std::optional<RailSocket> mixdown) {
    const std::map<RailSocket, StreamShape> shape_of(shapes.begin(), shapes.end());
    assert_equal(shape_of.size(), shapes.size(), "one shape per logical socket");
    VANTEL_ASSERT(std::all_of(shape_of.begin(), shape_of.end(),
                              [&](const auto& s) { return s.first.index < logical_sockets; }),
                  "assertion failed: shapes.keys().all(|socket| socket.index() < logical_sockets)");

    std::map<RailSocket, Producer> producers;
    std::map<RailSocket, std::set<std::pair<std::size_t, TaskIndex>>> readers;
    std::map<RailSocket, std::set<PinReason>> pins;
    std::unordered_set<ModuleId> scheduled;
    for (std::size_t w = 0; w < workers.size(); ++w) {
        for (const auto& [t, access] : workers[w]->accesses(wiring)) {
            for (RailSocket s : access.writes) {
                auto [it, fresh] = producers.emplace(s, Producer{w, t});
                VANTEL_ASSERT(fresh, "one producer per socket");
            }
            for (RailSocket s : access.reads) readers[s].emplace(w, t);
            if (access.feedback) {
                for (RailSocket s : access.reads) pins[s].insert(PinReason::FeedbackGroup);
                for (RailSocket s : access.writes) pins[s].insert(PinReason::FeedbackGroup);
            } else {
                // A module wired to itself reads its own previous block: that block must outlive
                // the sub-block whatever else the layout does, or the loop's result would depend
                // on the crew (a cleared local region reads zeros, a pinned one the last block).
                for (RailSocket s : access.writes)
                    if (access.reads.count(s)) pins[s].insert(PinReason::FeedbackGroup);
            }
        }
        for (ModuleId m : workers[w]->processing_modules()) scheduled.insert(m);
    }

    for (const InputCord& cord : cords)
        if (scheduled.count(cord.drawn.cord.dst.module_id) == 0)
            pins[cord.socket].insert(PinReason::UnscheduledReader);

    if (mixdown) {
        VANTEL_ASSERT(producers.count(*mixdown) != 0, "mixdown source has a producer");
        pins[*mixdown].insert(PinReason::MixdownSource);
    }

    for (const auto& [s, r] : readers)
        VANTEL_ASSERT(producers.count(s) != 0, "every reader has a producer");
    for (const auto& [s, p] : pins)
        VANTEL_ASSERT(producers.count(s) != 0, "every pinned socket has a producer");

    std::map<RailSocket, std::set<PinReason>> pinned;
    std::map<RailSocket, Local> locals;
    for (const auto& [s, producer] : producers) {
        VANTEL_ASSERT(shape_of.count(s) != 0, "every active socket has a resolved shape");
        TaskIndex last = producer.task;
        if (auto r = readers.find(s); r != readers.end()) {
            for (const auto& [rw, rt] : r->second) {
                if (rw != producer.worker) {
                    pins[s].insert(PinReason::ForeignReader);
                } else {
                    VANTEL_ASSERT(rt >= producer.task, "local readers follow their producer");
                    last = std::max(last, rt);
                }
            }
        }
        if (auto p = pins.find(s); p != pins.end()) {
            pinned.emplace(s, std::move(p->second));
            pins.erase(p);
        } else {
            locals.emplace(s, Local{producer.worker, producer.task, last});
        }
    }

    BufferLayout layout;
    layout.preset = preset;
    const std::size_t samples = preset_samples(preset);
    auto size_of = [&](RailSocket s) { return entry(shape_of, s).lanes() * samples; };

    for (auto& [s, reasons] : pinned) {
        layout.slots.push_back(PhysicalSlot{layout.arena_len(), size_of(s)});
        layout.sockets.emplace(s, PlannedSocket{std::move(reasons), layout.slots.size() - 1});
    }

    for (std::size_t w = 0; w < workers.size(); ++w) {
        std::vector<std::tuple<TaskIndex, RailSocket, TaskIndex>> lifetimes;
        for (const auto& [s, local] : locals)
            if (local.worker == w) lifetimes.emplace_back(local.first, s, local.last);
        std::sort(lifetimes.begin(), lifetimes.end());

        std::set<std::pair<TaskIndex, SlotId>> occupied;
        std::set<std::pair<std::size_t, SlotId>> free;
        for (const auto& [first, s, last] : lifetimes) {
            // Strictly before: a task's outputs never share a region with its own inputs.
            while (!occupied.empty() && occupied.begin()->first < first) {
                const SlotId slot = occupied.begin()->second;
                occupied.erase(occupied.begin());
                free.emplace(layout.slots[slot].len, slot);
            }
            const std::size_t needed = size_of(s);
            SlotId slot;
            if (auto fit = free.lower_bound({needed, 0}); fit != free.end()) {
                slot = fit->second;
                free.erase(fit);
            } else {
                layout.slots.push_back(PhysicalSlot{layout.arena_len(), needed});
                slot = layout.slots.size() - 1;
            }
            VANTEL_ASSERT(occupied.emplace(last, slot).second,
                          "assertion failed: occupied.insert((end, slot))");
            layout.sockets.emplace(s, PlannedSocket{std::nullopt, slot});
        }
    }
    return layout;
}

BufferStorage BufferLayout::storage(std::size_t logical_sockets,
                                    const std::vector<std::pair<RailSocket, StreamShape>>& shapes) const {
    std::vector<SocketStorage> table(logical_sockets, SocketStorage::inactive());
    for (const auto& [s, shape] : shapes) {
        auto planned = sockets.find(s);
        if (planned == sockets.end()) continue;
        check_index(s.index, table.size());
        table[s.index] = SocketStorage::at(shape, slots[planned->second.slot].offset);
    }
    return BufferStorage::for_preset(preset, arena_len(), std::move(table));
}

bool BufferLayout::needs_clear(RailSocket socket) const {
    return !entry(sockets, socket).pins.has_value();
}

}  // namespace vantel::engine
