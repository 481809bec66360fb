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

// Per-socket records indexed by the socket's index: the schedule walks them in ascending socket
// order, as an ordered map would, without a node per socket.
template <class T>
T& slot_of(std::vector<T>& table, RailSocket s) {
    if (s.index >= table.size()) table.resize(s.index + 1);
    return table[s.index];
}

}  // namespace

BufferLayout BufferLayout::prepare(SubBlockPreset preset,
                                   const std::vector<const PreparedTasks*>& workers,
                                   const TaskWiring& wiring, const std::vector<InputCord>& cords,
                                   const std::vector<std::pair<RailSocket, StreamShape>>& shapes,
                                   std::size_t logical_sockets, std::optional<RailSocket> mixdown) {
    VANTEL_ASSERT(std::all_of(shapes.begin(), shapes.end(),
                              [&](const auto& s) { return s.first.index < logical_sockets; }),
                  "assertion failed: shapes.keys().all(|socket| socket.index() < logical_sockets)");
    std::vector<std::optional<StreamShape>> shape_of(logical_sockets);
    std::size_t distinct = 0;
    for (const auto& [s, shape] : shapes) {
        auto& known = shape_of[s.index];
        if (!known) {
            known = shape;
            ++distinct;
        }
    }
    assert_equal(distinct, shapes.size(), "one shape per logical socket");

    std::vector<std::optional<Producer>> producers(logical_sockets);
    std::vector<std::vector<std::pair<std::size_t, TaskIndex>>> readers(logical_sockets);
    std::vector<std::set<PinReason>> pins(logical_sockets);
    std::unordered_set<ModuleId> scheduled;
    for (std::size_t w = 0; w < workers.size(); ++w) {
        for (const auto& [t, access] : workers[w]->accesses(wiring)) {
            for (RailSocket s : access.writes) {
                auto& producer = slot_of(producers, s);
                VANTEL_ASSERT(!producer, "one producer per socket");
                producer = Producer{w, t};
            }
            for (RailSocket s : access.reads) slot_of(readers, s).emplace_back(w, t);
            if (access.feedback) {
                for (RailSocket s : access.reads) slot_of(pins, s).insert(PinReason::FeedbackGroup);
                for (RailSocket s : access.writes) slot_of(pins, s).insert(PinReason::FeedbackGroup);
            } else {
                // A module wired to itself reads its own previous block: that block must outlive
                // the sub-block whatever else the layout does, or the loop's result would depend
                // on the crew (a cleared local region reads zeros, a pinned one the last block).
                for (RailSocket s : access.writes)
                    if (access.reads.count(s)) slot_of(pins, s).insert(PinReason::FeedbackGroup);
            }
        }
        for (ModuleId m : workers[w]->processing_modules()) scheduled.insert(m);
    }

    for (const InputCord& cord : cords)
        if (scheduled.count(cord.drawn.cord.dst.module_id) == 0)
            slot_of(pins, cord.socket).insert(PinReason::UnscheduledReader);

    const auto produced = [&](std::size_t index) { return index < producers.size() && producers[index]; };
    if (mixdown) {
        VANTEL_ASSERT(produced(mixdown->index), "mixdown source has a producer");
        slot_of(pins, *mixdown).insert(PinReason::MixdownSource);
    }

    for (std::size_t i = 0; i < readers.size(); ++i)
        VANTEL_ASSERT(readers[i].empty() || produced(i), "every reader has a producer");
    for (std::size_t i = 0; i < pins.size(); ++i)
        VANTEL_ASSERT(pins[i].empty() || produced(i), "every pinned socket has a producer");

    std::vector<std::pair<RailSocket, std::set<PinReason>>> pinned;
    std::vector<std::pair<RailSocket, Local>> locals;
    for (std::size_t i = 0; i < producers.size(); ++i) {
        if (!producers[i]) continue;
        const RailSocket s{i};
        const Producer& producer = *producers[i];
        VANTEL_ASSERT(i < shape_of.size() && shape_of[i], "every active socket has a resolved shape");
        TaskIndex last = producer.task;
        if (i < readers.size()) {
            for (const auto& [rw, rt] : readers[i]) {
                if (rw != producer.worker) {
                    slot_of(pins, s).insert(PinReason::ForeignReader);
                } else {
                    VANTEL_ASSERT(rt >= producer.task, "local readers follow their producer");
                    last = std::max(last, rt);
                }
            }
        }
        if (i < pins.size() && !pins[i].empty()) {
            pinned.emplace_back(s, std::move(pins[i]));
        } else {
            locals.emplace_back(s, Local{producer.worker, producer.task, last});
        }
    }

    BufferLayout layout;
    layout.preset = preset;
    const std::size_t samples = preset_samples(preset);
    auto size_of = [&](RailSocket s) { return shape_of[s.index]->lanes() * samples; };

    for (auto& [s, reasons] : pinned) {
        layout.slots.push_back(PhysicalSlot{layout.arena_len(), size_of(s)});
        layout.sockets.emplace_hint(layout.sockets.end(), s,
                                    PlannedSocket{std::move(reasons), layout.slots.size() - 1});
    }

    std::vector<std::tuple<TaskIndex, RailSocket, TaskIndex>> lifetimes;
    for (std::size_t w = 0; w < workers.size(); ++w) {
        lifetimes.clear();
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
