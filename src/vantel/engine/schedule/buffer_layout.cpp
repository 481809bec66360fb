#include "vantel/engine/schedule/buffer_layout.hpp"

#include <algorithm>
#include <functional>
#include <queue>

#include "vantel/engine/schedule/checks.hpp"

namespace vantel::engine {

namespace {

struct Producer {
    std::size_t worker;
    TaskIndex task;
};

struct Reader {
    std::size_t worker;
    TaskIndex task;
    std::size_t socket;
};

// Pin reasons as bits while the layout is planned; a pinned socket's set is made once.
using PinBits = std::uint8_t;
constexpr PinBits bit(PinReason reason) { return static_cast<PinBits>(1u << static_cast<unsigned>(reason)); }

// Per-socket records indexed by the socket's index: the schedule walks them in ascending socket
// order, as an ordered map would, without a node per socket.
template <class T>
T& slot_of(std::vector<T>& table, std::size_t index) {
    if (index >= table.size()) table.resize(index + 1);
    return table[index];
}

struct Local {
    TaskIndex first;
    std::size_t socket;
    TaskIndex last;
    auto operator<=>(const Local&) const = default;
};

// A region in use until the task `last` has run.
struct Occupied {
    TaskIndex last;
    SlotId slot;
    auto operator<=>(const Occupied&) const = default;
};
// The released regions of one length, lowest slot on top.
struct FreeRegions {
    std::size_t len = 0;
    std::vector<SlotId> slots;  // a min-heap
};
// The free lists ascend by length.
bool before(const FreeRegions& r, std::size_t len) { return r.len < len; }

// The planning tables, kept by the thread that plans and refilled at every rebuild: a patch's
// layout is planned again after every edit, and these are as long as the patch.
struct Scratch {
    std::vector<std::optional<StreamShape>> shape_of;
    std::vector<std::optional<Producer>> producers;
    std::vector<Reader> readers;
    std::vector<PinBits> pins;
    std::vector<ModuleId> scheduled;
    std::vector<std::size_t> writes, reads;
    std::vector<std::uint32_t> first_reader, fill;
    std::vector<const Reader*> by_socket;
    std::vector<std::pair<std::size_t, PinBits>> pinned;
    std::vector<std::vector<Local>> locals;
    std::vector<Occupied> occupied;      // a min-heap
    std::vector<FreeRegions> free;       // ascending length, kept across workers and rebuilds
    std::vector<PlannedSocket> planned;  // by socket index
    std::vector<bool> is_planned;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

template <class T>
void refill(std::vector<T>& table, std::size_t n, const T& value) {
    table.clear();
    table.resize(n, value);
}

// The distinct sockets of a small list, ascending.
void distinct(std::vector<std::size_t>& sockets) {
    std::sort(sockets.begin(), sockets.end());
    sockets.erase(std::unique(sockets.begin(), sockets.end()), sockets.end());
}

const InputCord& cord_of(const InputCord& cord) { return cord; }
const InputCord& cord_of(const CordOp& op) { return op.cord(); }

template <class Cord>
BufferLayout plan_layout(SubBlockPreset preset, const std::vector<const PreparedTasks*>& workers,
                         const TaskWiring& wiring, const std::vector<Cord>& cords,
                         const std::vector<std::pair<RailSocket, StreamShape>>& shapes, std::size_t logical_sockets,
                         std::optional<RailSocket> mixdown, std::span<const ModuleId> overwriters) {
    VANTEL_ASSERT(
        std::all_of(shapes.begin(), shapes.end(), [&](const auto& s) { return s.first.index < logical_sockets; }),
        "assertion failed: shapes.keys().all(|socket| socket.index() < logical_sockets)");
    Scratch& scratch_tables = scratch();
    auto& shape_of = scratch_tables.shape_of;
    refill(shape_of, logical_sockets, std::optional<StreamShape>{});
    std::size_t distinct_shapes = 0;
    for (const auto& [s, shape] : shapes) {
        auto& known = shape_of[s.index];
        if (!known) {
            known = shape;
            ++distinct_shapes;
        }
    }
    assert_equal(distinct_shapes, shapes.size(), "one shape per logical socket");

    auto& producers = scratch_tables.producers;
    refill(producers, logical_sockets, std::optional<Producer>{});
    auto& readers = scratch_tables.readers;
    readers.clear();
    auto& pins = scratch_tables.pins;
    refill(pins, logical_sockets, PinBits{0});
    auto& scheduled = scratch_tables.scheduled;
    scheduled.clear();
    auto& writes = scratch_tables.writes;
    auto& reads = scratch_tables.reads;
    for (std::size_t w = 0; w < workers.size(); ++w) {
        const auto& tasks = workers[w]->tasks;
        for (TaskIndex t = 0; t < tasks.size(); ++t) {
            writes.clear();
            reads.clear();
            bool feedback = false;
            if (const auto* m = std::get_if<PreparedTask::Module>(&tasks[t].task)) {
                for (RailSocket s : m->outputs) writes.push_back(s.index);
                for (const InputCord* cord : wiring.inputs_of(m->module)) reads.push_back(cord->socket.index);
                scheduled.push_back(m->module);
            } else if (const auto* f = std::get_if<PreparedTask::Feedback>(&tasks[t].task)) {
                feedback = true;
                for (const PreparedSccMember& member : f->group->prepared)
                    for (RailSocket s : member.output_sockets) writes.push_back(s.index);
                for (ModuleId member : f->group->members) {
                    for (const InputCord* cord : wiring.inputs_of(member)) reads.push_back(cord->socket.index);
                    scheduled.push_back(member);
                }
            } else {
                continue;
            }
            distinct(writes);
            distinct(reads);
            for (std::size_t s : writes) {
                auto& producer = slot_of(producers, s);
                VANTEL_ASSERT(!producer, "one producer per socket");
                producer = Producer{w, t};
            }
            for (std::size_t s : reads) readers.push_back(Reader{w, t, s});
            if (feedback) {
                for (std::size_t s : reads) slot_of(pins, s) |= bit(PinReason::FeedbackGroup);
                for (std::size_t s : writes) slot_of(pins, s) |= bit(PinReason::FeedbackGroup);
            } else {
                // A module wired to itself reads its own previous block: that block must outlive
                // the sub-block whatever else the layout does, or the loop's result would depend
                // on the crew (a cleared local region reads zeros, a pinned one the last block).
                for (std::size_t s : writes)
                    if (std::binary_search(reads.begin(), reads.end(), s))
                        slot_of(pins, s) |= bit(PinReason::FeedbackGroup);
            }
        }
    }
    std::sort(scheduled.begin(), scheduled.end());

    for (const Cord& entry : cords) {
        const InputCord& cord = cord_of(entry);
        if (!std::binary_search(scheduled.begin(), scheduled.end(), cord.drawn.cord.dst.module_id))
            slot_of(pins, cord.socket.index) |= bit(PinReason::UnscheduledReader);
    }

    const auto produced = [&](std::size_t index) { return index < producers.size() && producers[index]; };
    if (mixdown) {
        VANTEL_ASSERT(produced(mixdown->index), "mixdown source has a producer");
        slot_of(pins, mixdown->index) |= bit(PinReason::MixdownSource);
    }

    for (const Reader& r : readers) VANTEL_ASSERT(produced(r.socket), "every reader has a producer");
    for (std::size_t i = 0; i < pins.size(); ++i)
        VANTEL_ASSERT(pins[i] == 0 || produced(i), "every pinned socket has a producer");

    // The readers grouped by socket, each socket's in the order they were met.
    auto& first_reader = scratch_tables.first_reader;
    refill(first_reader, producers.size() + 1, std::uint32_t{0});
    for (const Reader& r : readers) ++first_reader[r.socket + 1];
    for (std::size_t i = 1; i < first_reader.size(); ++i) first_reader[i] += first_reader[i - 1];
    auto& by_socket = scratch_tables.by_socket;
    refill(by_socket, readers.size(), static_cast<const Reader*>(nullptr));
    {
        auto& fill = scratch_tables.fill;
        fill.assign(first_reader.begin(), first_reader.end() - 1);
        for (const Reader& r : readers) by_socket[fill[r.socket]++] = &r;
    }

    auto& pinned = scratch_tables.pinned;
    pinned.clear();
    auto& locals = scratch_tables.locals;
    if (locals.size() < workers.size()) locals.resize(workers.size());
    for (auto& list : locals) list.clear();
    for (std::size_t i = 0; i < producers.size(); ++i) {
        if (!producers[i]) continue;
        const Producer& producer = *producers[i];
        VANTEL_ASSERT(i < shape_of.size() && shape_of[i], "every active socket has a resolved shape");
        TaskIndex last = producer.task;
        for (std::uint32_t k = first_reader[i]; k < first_reader[i + 1]; ++k) {
            const Reader& r = *by_socket[k];
            if (r.worker != producer.worker) {
                slot_of(pins, i) |= bit(PinReason::ForeignReader);
            } else {
                VANTEL_ASSERT(r.task >= producer.task, "local readers follow their producer");
                last = std::max(last, r.task);
            }
        }
        if (i < pins.size() && pins[i] != 0) {
            pinned.emplace_back(i, pins[i]);
        } else {
            locals[producer.worker].push_back(Local{producer.task, i, last});
        }
    }

    BufferLayout layout;
    layout.preset = preset;
    const std::size_t samples = preset_samples(preset);
    auto size_of = [&](std::size_t s) { return shape_of[s]->lanes() * samples; };

    // Every planned socket by its index; the table is read out in ascending socket order.
    auto& planned = scratch_tables.planned;
    refill(planned, producers.size(), PlannedSocket{});
    auto& is_planned = scratch_tables.is_planned;
    is_planned.assign(producers.size(), false);
    std::size_t planned_count = 0;
    const auto plan = [&](std::size_t s, PlannedSocket socket) {
        planned[s] = socket;
        is_planned[s] = true;
        ++planned_count;
    };
    for (const auto& [s, reasons] : pinned) {
        layout.slots.push_back(PhysicalSlot{layout.arena_len(), size_of(s)});
        plan(s, PlannedSocket{PinSet::of_bits(reasons), layout.slots.size() - 1, producers[s]->worker});
    }

    const auto overwrites = [&](std::size_t w, TaskIndex t) {
        const auto* m = std::get_if<PreparedTask::Module>(&workers[w]->tasks[t].task);
        return m != nullptr && std::binary_search(overwriters.begin(), overwriters.end(), m->module);
    };

    // Best fit among released regions: the shortest one long enough, the lowest slot among equal
    // lengths. Regions come in few lengths, so each length keeps its free slots in a heap.
    const auto later = std::greater<>{};
    auto& occupied = scratch_tables.occupied;
    auto& free = scratch_tables.free;
    for (std::size_t w = 0; w < workers.size(); ++w) {
        auto& lifetimes = locals[w];
        std::sort(lifetimes.begin(), lifetimes.end());
        occupied.clear();
        for (FreeRegions& regions : free) regions.slots.clear();
        for (const Local& local : lifetimes) {
            // Strictly before: a task's outputs never share a region with its own inputs.
            while (!occupied.empty() && occupied.front().last < local.first) {
                const Occupied done = occupied.front();
                std::pop_heap(occupied.begin(), occupied.end(), later);
                occupied.pop_back();
                const std::size_t len = layout.slots[done.slot].len;
                auto at = std::lower_bound(free.begin(), free.end(), len, before);
                if (at == free.end() || at->len != len) at = free.insert(at, FreeRegions{len, {}});
                at->slots.push_back(done.slot);
                std::push_heap(at->slots.begin(), at->slots.end(), later);
            }
            const std::size_t needed = size_of(local.socket);
            if (overwrites(w, local.first)) {
                // A region of its own, handed to no other socket: its memory then holds this
                // socket's own block before, which the writer need not write or clear again
                // (lanes it kept live, rows that repeat), and publishing clears only what the
                // socket itself left past a shrinking live count.
                layout.slots.push_back(PhysicalSlot{layout.arena_len(), needed});
                plan(local.socket, PlannedSocket{std::nullopt, layout.slots.size() - 1, w});
                continue;
            }
            SlotId slot;
            auto fit = std::lower_bound(free.begin(), free.end(), needed, before);
            while (fit != free.end() && fit->slots.empty()) ++fit;
            if (fit != free.end()) {
                slot = fit->slots.front();
                std::pop_heap(fit->slots.begin(), fit->slots.end(), later);
                fit->slots.pop_back();
            } else {
                layout.slots.push_back(PhysicalSlot{layout.arena_len(), needed});
                slot = layout.slots.size() - 1;
            }
            occupied.push_back(Occupied{local.last, slot});
            std::push_heap(occupied.begin(), occupied.end(), later);
            plan(local.socket, PlannedSocket{std::nullopt, slot, w});
        }
    }
    layout.clear_table.assign(producers.size(), BufferLayout::ClearMark::Unplanned);
    std::vector<std::pair<RailSocket, PlannedSocket>> sockets;
    sockets.reserve(planned_count);
    for (std::size_t s = 0; s < planned.size(); ++s) {
        if (!is_planned[s]) continue;
        layout.clear_table[s] = planned[s].pins ? BufferLayout::ClearMark::Kept : BufferLayout::ClearMark::Cleared;
        sockets.emplace_back(RailSocket{s}, planned[s]);
    }
    layout.sockets = FlatMap<RailSocket, PlannedSocket>::of_sorted(std::move(sockets));
    return layout;
}

}  // namespace

BufferLayout BufferLayout::prepare(SubBlockPreset preset, const std::vector<const PreparedTasks*>& workers,
                                   const TaskWiring& wiring, const std::vector<InputCord>& cords,
                                   const std::vector<std::pair<RailSocket, StreamShape>>& shapes,
                                   std::size_t logical_sockets, std::optional<RailSocket> mixdown,
                                   std::span<const ModuleId> overwriters) {
    return plan_layout(preset, workers, wiring, cords, shapes, logical_sockets, mixdown, overwriters);
}

BufferLayout BufferLayout::prepare(SubBlockPreset preset, const std::vector<const PreparedTasks*>& workers,
                                   const TaskWiring& wiring, const std::vector<CordOp>& cords,
                                   const std::vector<std::pair<RailSocket, StreamShape>>& shapes,
                                   std::size_t logical_sockets, std::optional<RailSocket> mixdown,
                                   std::span<const ModuleId> overwriters) {
    return plan_layout(preset, workers, wiring, cords, shapes, logical_sockets, mixdown, overwriters);
}

BufferStorage BufferLayout::storage(std::size_t logical_sockets,
                                    const std::vector<std::pair<RailSocket, StreamShape>>& shapes) const {
    std::vector<SocketStorage> table(logical_sockets, SocketStorage::inactive());
    // The shapes come ordered by socket, as the planned sockets are: one walk over both.
    const bool ascending =
        std::is_sorted(shapes.begin(), shapes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto next = sockets.begin();
    for (const auto& [s, shape] : shapes) {
        auto planned = sockets.end();
        if (ascending) {
            while (next != sockets.end() && next->first < s) ++next;
            if (next != sockets.end() && next->first == s) planned = next;
        } else {
            planned = sockets.find(s);
        }
        if (planned == sockets.end()) continue;
        check_index(s.index, table.size());
        table[s.index] = SocketStorage::at(shape, slots[planned->second.slot].offset);
    }

    // Flag records: each worker's run starts on a line of its own, in socket order within it.
    std::size_t workers = 0;
    for (const auto& [s, planned] : sockets) workers = std::max(workers, planned.worker + 1);
    std::vector<std::size_t> start(workers + 1, 0);
    for (const auto& [s, planned] : sockets)
        if (s.index < table.size()) ++start[planned.worker + 1];
    constexpr std::size_t per_line = vantel_dsp::buffer::kFlagsPerLine;
    const auto to_line = [](std::size_t n) { return (n + per_line - 1) / per_line * per_line; };
    for (std::size_t w = 0; w < workers; ++w) start[w + 1] = start[w] + to_line(start[w + 1]);
    std::size_t rest = start[workers];
    std::vector<bool> placed(table.size(), false);
    for (const auto& [s, planned] : sockets) {
        if (s.index >= table.size()) continue;
        table[s.index].flags = static_cast<std::uint32_t>(start[planned.worker]++);
        placed[s.index] = true;
    }
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!placed[i]) table[i].flags = static_cast<std::uint32_t>(rest++);
    return BufferStorage::placed(preset, arena_len(), std::move(table), rest);
}

bool BufferLayout::needs_clear(RailSocket socket) const {
    if (socket.index < clear_table.size() && clear_table[socket.index] != ClearMark::Unplanned)
        return clear_table[socket.index] == ClearMark::Cleared;
    return !entry(sockets, socket).pins.has_value();
}

}  // namespace vantel::engine
