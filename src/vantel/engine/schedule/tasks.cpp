/*
 * Turns lists of ordered elements and the patch's cords into the prepared tasks of each list. The
 * cords are first grouped by module into one wiring, and all later steps look up ports, input
 * cords and fanout there instead of scanning the cord list again. Building the tasks then walks
 * one list of elements, puts the waits in front of the elements they belong to, and resolves each
 * feedback group into socket positions, lane maps and value buffers. Socket accesses can be read
 * off the finished tasks, and the sockets to clear are filled in last, since they depend on a
 * buffer layout.
 */
#include "vantel/engine/schedule/tasks.hpp"

#include <algorithm>
#include <unordered_set>

#include "vantel/engine/schedule/buffer_layout.hpp"
#include "vantel/engine/schedule/checks.hpp"

namespace vantel::engine {

// Each alternative of `op` must have a `target` of the same type, so a new kind of op without one
// fails to compile here.
ModuleId SongDataOp::target() const {
    return std::visit([](const auto& o) { return o.target; }, op);
}

namespace {

// (module, cord position) pairs, sorted stably by module, become one run of cords per module
// in cord-list order.
Runs<ModuleId, const InputCord*> cord_runs(std::vector<std::pair<ModuleId, const InputCord*>> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ModuleId> keys;
    // Offsets hold one entry more than keys: run k spans offsets[k] to offsets[k + 1]. Entries for
    // modules 3, 3, 5 give keys {3, 5} and offsets {0, 2, 3}. With no entries the keys stay empty
    // and the offsets stay {0}.
    std::vector<std::uint32_t> offsets{0};
    std::vector<const InputCord*> values;
    values.reserve(entries.size());
    for (const auto& [module, cord] : entries) {
        if (keys.empty() || keys.back() != module) {
            // Pushed before the new module's first cord is added, so the size is the end of the
            // run before it. The last run has no successor to close it, which is why the loop is
            // followed by one more push.
            if (!keys.empty()) offsets.push_back(static_cast<std::uint32_t>(values.size()));
            keys.push_back(module);
        }
        values.push_back(cord);
    }
    if (!keys.empty()) offsets.push_back(static_cast<std::uint32_t>(values.size()));
    return {std::move(keys), std::move(offsets), std::move(values)};
}

}  // namespace

// Builds three groupings in one pass over the cords: output ports by source module, input cords by
// destination module, and fanout by source module. The input and fanout runs keep the addresses of
// the cords, not copies, so the cords must stay where they are for as long as the wiring is used.
// `workers` serves only to find the members of feedback groups, over all lists.
TaskWiring TaskWiring::make(const std::vector<CordOp>& cords, const std::vector<std::vector<Element>>& workers) {
    std::vector<ModuleId> feedback_members;
    for (const auto& elements : workers)
        for (const Element& e : elements)
            if (!e.single) feedback_members.insert(feedback_members.end(), e.modules.begin(), e.modules.end());
    // The binary search below needs this order.
    std::sort(feedback_members.begin(), feedback_members.end());

    struct Wired {
        ModuleId module;
        std::uint64_t port;
        RailSocket socket;
    };
    std::vector<Wired> wired;
    wired.reserve(cords.size());
    std::vector<std::pair<ModuleId, const InputCord*>> inputs, fanout;
    inputs.reserve(cords.size());
    for (const CordOp& op : cords) {
        const InputCord& cord = op.cord();
        wired.push_back(Wired{cord.src.module_id, cord.src.port_idx.value, cord.socket});
        // Taken in cord-list order, which the stable sort in `cord_runs` then keeps within each
        // module, so the order of a module's sources follows the cord list and not addresses.
        inputs.emplace_back(cord.drawn.cord.dst.module_id, &cord);
        // Only sources inside feedback groups get a fanout run; `PreparedFeedback::make` uses it
        // to find the sockets that are read outside the group.
        if (std::binary_search(feedback_members.begin(), feedback_members.end(), cord.src.module_id))
            fanout.emplace_back(cord.src.module_id, &cord);
    }
    // Brings all cords from one output port next to each other, so comparing with the previous
    // entry is enough to drop duplicates.
    std::stable_sort(wired.begin(), wired.end(), [](const Wired& a, const Wired& b) {
        return a.module != b.module ? a.module < b.module : a.port < b.port;
    });

    TaskWiring wiring;
    std::vector<ModuleId> keys;
    std::vector<std::uint32_t> offsets{0};
    std::vector<Port> ports;
    for (std::size_t i = 0; i < wired.size(); ++i) {
        const Wired& w = wired[i];
        // An output port is listed once however many cords leave it. Cords from (4, 0), (4, 0),
        // (4, 1) and (7, 0) give keys {4, 7}, offsets {0, 2, 3} and ports 0, 1, 0. Checking each
        // duplicate against its neighbour covers the whole fanout, as equality carries along the
        // run.
        if (i > 0 && wired[i - 1].module == w.module && wired[i - 1].port == w.port) {
            VANTEL_ASSERT(wired[i - 1].socket == w.socket, "all fanout from one output port uses one socket");
            continue;
        }
        if (keys.empty() || keys.back() != w.module) {
            if (!keys.empty()) offsets.push_back(static_cast<std::uint32_t>(ports.size()));
            keys.push_back(w.module);
        }
        ports.push_back(Port{w.port, w.socket});
    }
    if (!keys.empty()) offsets.push_back(static_cast<std::uint32_t>(ports.size()));
    wiring.outputs = Runs<ModuleId, Port>(std::move(keys), std::move(offsets), std::move(ports));
    wiring.inputs = cord_runs(std::move(inputs));
    wiring.fanout = cord_runs(std::move(fanout));
    return wiring;
}

// In ascending port order, with only the ports that have a cord: an unconnected output has no
// entry.
std::vector<RailSocket> TaskWiring::output_sockets(ModuleId module) const {
    std::vector<RailSocket> sockets;
    for (const Port& p : ports_of(module)) sockets.push_back(p.socket);
    return sockets;
}

// Answers nothing for a kind without an input policy. Otherwise each input port gets the lane
// count of the widest socket wired to it: cords of 2 and 6 lanes into one port give 6, and an
// unconnected port stays at 0.
std::optional<PolicyScratch> TaskWiring::prepare_policy_scratch(ModuleId module, const ModuleDiscriminants& kind,
                                                                SubBlockPreset preset,
                                                                const SocketShapes& socket_shapes) const {
    if (!vantel_dsp::modules::has_input_policy(kind)) return std::nullopt;
    // Most kinds have a few inputs: their capacities stay inside the list.
    vantel_dsp::module::SmallList<std::uint64_t, 8> capacities;
    // One slot for each input port, connected or not, because the loop below indexes by port
    // number.
    for (std::size_t k = vantel_dsp::modules::input_count(kind); k > 0; --k) capacities.push_back(0);
    for (const InputCord* cord : inputs_of(module)) {
        const std::size_t port = cord->drawn.cord.dst.port_idx.value;
        check_index(port, capacities.size());
        capacities[port] = std::max(capacities[port], entry(socket_shapes, cord->socket).lanes());
    }
    return PolicyScratch::for_input_capacities(preset,
                                               std::span<const std::uint64_t>(capacities.data(), capacities.size()));
}

// An empty answer means the shapes are equal and lane i reads lane i, so no table is needed.
// Otherwise the map has one entry for each lane of the member, naming the source lane it reads.
std::optional<std::vector<std::size_t>> scc_lane_map(const StreamShape& member, const StreamShape& source) {
    if (member == source) return std::nullopt;
    std::vector<std::size_t> map(member.lanes());
    for (std::size_t lane = 0; lane < map.size(); ++lane) map[lane] = StreamShape::map_lane(member, source, lane);
    return map;
}

// Resolves a feedback group so that its members find each other's outputs by position in the
// group's own values rather than by socket. Every member needs an entry in `module_shapes`.
PreparedFeedback PreparedFeedback::make(std::span<const ModuleId> members, const TaskWiring& wiring,
                                        const ModuleShapes& module_shapes, const KindLookup& kinds,
                                        const SocketShapes& socket_shapes, SubBlockPreset preset) {
    const std::unordered_set<ModuleId> member_set(members.begin(), members.end());

    std::vector<RailSocket> output_list;
    for (ModuleId m : members)
        for (RailSocket s : wiring.output_sockets(m)) output_list.push_back(s);
    // Sorted and made unique, so each socket has one position whatever the order of the members:
    // sockets 9, 4, 9 give 4 position 0 and 9 position 1. The same positions are used by internal
    // inputs, member outputs and child outputs, so they must come from this one list.
    std::sort(output_list.begin(), output_list.end());
    output_list.erase(std::unique(output_list.begin(), output_list.end()), output_list.end());
    std::unordered_map<RailSocket, std::size_t> position;
    for (std::size_t i = 0; i < output_list.size(); ++i) position[output_list[i]] = i;

    PreparedFeedback group;
    std::set<RailSocket> external_inputs;
    std::set<RailSocket> child_outputs;
    for (ModuleId m : members) {
        PreparedSccMember member;
        member.module = m;
        member.kind = kinds(m);
        auto shape = module_shapes.find(m);
        VANTEL_ASSERT(shape != module_shapes.end(), "feedback members have resolved shapes");
        member.shape = shape->second;

        member.inputs.resize(vantel_dsp::modules::input_count(member.kind));
        for (const InputCord* cord : wiring.inputs_of(m)) {
            const std::size_t port = cord->drawn.cord.dst.port_idx.value;
            check_index(port, member.inputs.size());
            auto source = [&]() -> SccInputSource {
                // A source within the group is read by position, with lanes mapped from the source
                // module's shape. A source outside is read from its socket, with lanes mapped from
                // the socket's shape, and the socket is noted as an input of the group.
                if (member_set.count(cord->src.module_id) != 0)
                    return {SccInputSource::Internal{
                        cord->coef, entry(position, cord->socket),
                        scc_lane_map(member.shape, entry(module_shapes, cord->src.module_id))}};
                const StreamShape& socket_shape = entry(socket_shapes, cord->socket);
                external_inputs.insert(cord->socket);
                return {SccInputSource::External{cord->coef, cord->socket, socket_shape.lanes(),
                                                 scc_lane_map(member.shape, socket_shape)}};
            }();
            member.inputs[port].sources.push_back(std::move(source));
        }

        // `outputs` is indexed by port number and keeps its default entry where a port has no
        // cord, while `output_sockets` lists the connected ports alone.
        member.outputs.resize(vantel_dsp::modules::output_count(member.kind));
        for (const auto& [port, socket] : wiring.ports_of(m)) {
            check_index(port, member.outputs.size());
            member.outputs[port] = entry(position, socket);
            member.output_sockets.push_back(socket);
        }

        // One cord leaving the group is enough to make its socket a child output; a socket read
        // only by members is left out. The set keeps a socket with several outside readers to one
        // entry.
        for (const InputCord* cord : wiring.fanout_of(m))
            if (member_set.count(cord->drawn.cord.dst.module_id) == 0) child_outputs.insert(cord->socket);

        // The widest member sets the lane count for the whole group, so the buffers below can be
        // sized only after this loop.
        group.lanes = std::max(group.lanes, member.shape.lanes());
        group.wants_block_buffers = group.wants_block_buffers || vantel_dsp::modules::wants_block_buffers(member.kind);
        group.prepared.push_back(std::move(member));
    }
    VANTEL_ASSERT(group.lanes != 0, "resolved feedback shapes have lanes");

    group.members.assign(members.begin(), members.end());
    group.layouts.reserve(members.size());
    group.inputs.assign(external_inputs.begin(), external_inputs.end());
    for (RailSocket s : child_outputs) group.child_outputs.push_back({entry(position, s), s});
    group.output_count = output_list.size();
    // One value for each lane of each output: 4 lanes and 3 outputs take 12 floats, starting at
    // silence. The block buffer holds that many for every sample of the sub-block, and only when
    // some member wants it.
    group.values.assign(group.lanes * group.output_count, 0.0f);
    if (group.wants_block_buffers) group.block.assign(preset_samples(preset) * group.lanes * group.output_count, 0.0f);
    return group;
}

// Makes the task list of one list of elements: all waits for position i come directly before
// element i. Two elements with one wait at position 0 and two at position 1 become wait, element
// 0, wait, wait, element 1.
PreparedTasks PreparedTasks::make(const std::vector<Element>& elements, const std::vector<TaskWait>& waits,
                                  const TaskWiring& wiring, const ModuleShapes& module_shapes, const KindLookup& kinds,
                                  const SocketShapes& socket_shapes, SubBlockPreset preset) {
    PreparedTasks prepared;
    prepared.tasks.reserve(elements.size() + waits.size());
    // The waits by position, each position's in their listed order, so one pass places them.
    std::vector<const TaskWait*> by_position;
    by_position.reserve(waits.size());
    for (const TaskWait& wait : waits) by_position.push_back(&wait);
    // Sorts pointers, which leaves the caller's waits untouched; stability keeps waits at the same
    // position in their listed order.
    std::stable_sort(by_position.begin(), by_position.end(),
                     [](const TaskWait* a, const TaskWait* b) { return a->position < b->position; });
    auto next_wait = by_position.begin();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        while (next_wait != by_position.end() && (*next_wait)->position < i) ++next_wait;
        for (; next_wait != by_position.end() && (*next_wait)->position == i; ++next_wait)
            prepared.tasks.emplace_back().task.emplace<PreparedTask::Wait>((*next_wait)->socket);
        const Element& element = elements[i];
        if (element.single) {
            VANTEL_ASSERT(element.modules.size() == 1, "single elements contain exactly one module");
            const ModuleId m = element.modules.front();
            auto& task = prepared.tasks.emplace_back().task.emplace<PreparedTask::Module>();
            for (const TaskWiring::Port& p : wiring.ports_of(m)) task.outputs.push_back(p.socket);
            task.marks = task.outputs;
            task.module = m;
        } else {
            VANTEL_ASSERT(!element.modules.empty(), "feedback groups have members");
            // The group lives on the heap, so its address stays the same when the task that owns
            // it is moved.
            prepared.tasks.emplace_back().task.emplace<PreparedTask::Feedback>().group =
                std::make_unique<PreparedFeedback>(
                    PreparedFeedback::make(std::span<const ModuleId>(element.modules.data(), element.modules.size()),
                                           wiring, module_shapes, kinds, socket_shapes, preset));
        }
    }
    // A wait whose position is past the last element is never placed by the loop, and shows up
    // here as a sum that falls short.
    assert_equal(prepared.tasks.size(), elements.size() + waits.size(), "every wait names a processing element");
    prepared.queue.reserve(prepared.tasks.size());
    return prepared;
}

// Modules in task order, a feedback group's members in their group order; waits add nothing.
std::vector<ModuleId> PreparedTasks::processing_modules() const {
    std::vector<ModuleId> modules;
    for (const PreparedTask& t : tasks) {
        if (const auto* m = std::get_if<PreparedTask::Module>(&t.task)) {
            modules.push_back(m->module);
        } else if (const auto* f = std::get_if<PreparedTask::Feedback>(&t.task)) {
            modules.insert(modules.end(), f->group->members.begin(), f->group->members.end());
        }
    }
    return modules;
}

// Keys are indices into `tasks`, and waits get no entry, so the indices may have gaps: wait,
// module, wait, feedback gives keys 1 and 3.
std::map<TaskIndex, TaskAccess> PreparedTasks::accesses(const TaskWiring& wiring) const {
    std::map<TaskIndex, TaskAccess> result;
    for (TaskIndex i = 0; i < tasks.size(); ++i) {
        const PreparedTask& t = tasks[i];
        if (const auto* m = std::get_if<PreparedTask::Module>(&t.task)) {
            TaskAccess access;
            access.writes.insert(m->outputs.begin(), m->outputs.end());
            for (const InputCord* cord : wiring.inputs_of(m->module)) access.reads.insert(cord->socket);
            result.emplace(i, std::move(access));
        } else if (const auto* f = std::get_if<PreparedTask::Feedback>(&t.task)) {
            TaskAccess access;
            access.feedback = true;
            for (const PreparedSccMember& member : f->group->prepared)
                access.writes.insert(member.output_sockets.begin(), member.output_sockets.end());
            // Takes every input cord of every member, so sockets that pass between members appear
            // among both the reads and the writes of the group.
            for (ModuleId member : f->group->members)
                for (const InputCord* cord : wiring.inputs_of(member)) access.reads.insert(cord->socket);
            result.emplace(i, std::move(access));
        }
    }
    return result;
}

// Picks, for each single-module task, the outputs that the layout says need clearing. Waits and
// feedback groups are left as they are.
void PreparedTasks::prepare_clearing(const BufferLayout& layout) {
    for (PreparedTask& t : tasks) {
        auto* m = std::get_if<PreparedTask::Module>(&t.task);
        if (m == nullptr) continue;
        SocketList clears;
        for (RailSocket s : m->outputs)
            if (layout.needs_clear(s)) clears.push_back(s);
        // Replaces the earlier list rather than adding to it, so the call can be repeated with
        // another layout.
        m->clears = std::move(clears);
    }
}

}  // namespace vantel::engine
