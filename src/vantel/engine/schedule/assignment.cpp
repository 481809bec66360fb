#include "vantel/engine/schedule/assignment.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

#include "vantel/engine/schedule/buffer_layout.hpp"
#include "vantel/engine/schedule/checks.hpp"
#include "vantel/engine/schedule/inline_crew.hpp"
#include "vantel_dsp/modules/whole_blocks.hpp"

namespace vantel::engine {

PreparedAssignment FullAssignment::prepare(std::uint8_t preset, const std::vector<ParamAddress>& floating,
                                           const KindLookup& kinds) && {
    return prepare_owned(preset, floating, kinds);
}

CrewEstimate FullAssignment::estimate() const {
    const TaskWiring wiring = TaskWiring::make(cords, workers);
    const auto lanes_of = [&](ModuleId m) -> std::uint64_t {
        auto it = module_shapes.find(m);
        return it == module_shapes.end() ? 1 : std::max<std::uint64_t>(1, it->second.lanes());
    };
    std::vector<std::vector<PlanTask>> plan(workers.size());
    for (std::size_t w = 0; w < workers.size(); ++w) {
        std::vector<TaskWait> listed = w < waits.size() ? waits[w] : std::vector<TaskWait>{};
        std::stable_sort(listed.begin(), listed.end(),
                         [](const TaskWait& a, const TaskWait& b) { return a.position < b.position; });
        auto next_wait = listed.begin();
        for (std::size_t i = 0; i < workers[w].size(); ++i) {
            for (; next_wait != listed.end() && next_wait->position <= i; ++next_wait)
                plan[w].push_back(PlanTask{0, next_wait->socket, {}});
            PlanTask task;
            for (ModuleId m : workers[w][i].modules) {
                task.cost += lanes_of(m);
                for (const TaskWiring::Port& p : wiring.ports_of(m)) task.publishes.push_back(p.socket);
            }
            plan[w].push_back(std::move(task));
        }
    }
    return estimate_crew(plan);
}

PreparedAssignment FullAssignment::prepare_crew(std::uint8_t old_crew, std::uint8_t preset,
                                                const std::vector<ParamAddress>& floating, const KindLookup& kinds) && {
    const std::size_t m = std::max(workers.size(), std::size_t{old_crew} + 1);
    workers.resize(m);
    waits.resize(m);
    return prepare_owned(preset, floating, kinds);
}

PreparedAssignment FullAssignment::prepare_owned(std::uint8_t preset_byte, const std::vector<ParamAddress>& floating,
                                                 const KindLookup& kinds) {
    const SubBlockPreset preset = preset_from_byte(preset_byte);
    const std::size_t n = workers.size();
    VANTEL_ASSERT(n <= 255, "crew size fits u8");
    VANTEL_ASSERT(n >= 1 && n <= 16, "prepared crews use 1..=16 contributors");
    assert_equal(waits.size(), n, "resolve waits before preparing worker payloads");

    auto shared_owners = std::make_shared<const OwnerMap>(std::move(owners));
    owners.clear();
    const OwnerMap& owner_of = *shared_owners;

    std::vector<std::size_t> module_counts(n, 0), float_counts(n, 0);
    for (const auto& [module, w] : owner_of) {
        check_index(w, n);
        ++module_counts[w];
    }
    for (std::size_t w = 0; w < n; ++w) {
        std::size_t members = 0;
        for (const Element& e : workers[w]) members += e.modules.size();
        assert_equal(members, module_counts[w], "render membership matches the processing plan");
    }

    // The shapes arrive ordered by socket, so the table fills at its end.
    SocketShapes shape_of;
    shape_of.reserve(socket_shapes.size());
    for (const auto& [socket, shape] : socket_shapes) shape_of.insert_or_assign(socket, shape);

    const TaskWiring wiring = TaskWiring::make(cords, workers);

    for (const ParamAddress& setting : floating) {
        auto it = owner_of.find(setting.module);
        if (it == owner_of.end()) continue;
        check_index(it->second, n);
        ++float_counts[it->second];
    }

    auto exchange = PreparedExchange::prepare(module_counts, voice_hold_couplings.size());

    // Arrivals join a worker's live population before it hands members away; the live members
    // are at most the modules of the old patch that remain or go, so that bounds the room. Every
    // worker that owns modules gets it, not only those with arrivals of their own: an assignment
    // that is replaced before it was installed hands its arrivals on to its successor.
    const std::size_t joining_bound = owner_of.size() + removed.size();

    constexpr std::size_t kNoOwner = std::numeric_limits<std::size_t>::max();
    const auto owner_or_none = [&](ModuleId m) {
        auto it = owner_of.find(m);
        return it != owner_of.end() ? it->second : kNoOwner;
    };
    auto owns = [&](ModuleId m, std::size_t w) { return owner_or_none(m) == w; };

    PreparedAssignment out;
    out.workers.reserve(n);
    for (std::size_t w = 0; w < n; ++w) {
        auto payload = std::make_unique<WorkerAssignment>();
        WorkerAssignment& a = *payload;
        a.tasks = PreparedTasks::make(workers[w], waits[w], wiring, module_shapes, kinds, shape_of, preset);
        a.owners = shared_owners;
        a.feedback_history.reserve(module_counts[w]);
        a.coupled_readers.reserve(voice_hold_couplings.size());
        a.population = PreparedPopulation::with_capacity(module_counts[w], module_counts[w] > 0 ? joining_bound : 0);
        a.steps.readers.reserve(module_counts[w]);
        a.voice_hold_couplings = voice_hold_couplings;
        for (const SongDataOp& op : song_data)
            if (owns(op.target(), w)) a.song_data.push_back(op);
        for (const auto& write : early_writes)
            if (owns(write.first, w)) a.early_writes.push_back(write);
        for (auto& [module, lines] : delay_lines)
            if (owns(module, w)) a.delay_lines.emplace_back(module, std::move(lines));
        a.ramps = RampSet::with_capacity(preset, float_counts[w]);
        a.exchange = std::move(exchange[w]);
        out.workers.push_back(std::move(payload));
    }

    // A ready mark is read by another worker's wait alone: a socket no list waits for is marked
    // for nobody (all of them when one worker renders everything), and its writer skips the mark.
    {
        std::vector<RailSocket> awaited;
        for (const auto& list : waits)
            for (const TaskWait& wait : list) awaited.push_back(wait.socket);
        std::sort(awaited.begin(), awaited.end());
        for (auto& a : out.workers)
            for (PreparedTask& t : a->tasks.tasks)
                if (auto* m = std::get_if<PreparedTask::Module>(&t.task)) {
                    SocketList marks;
                    for (RailSocket s : m->outputs)
                        if (std::binary_search(awaited.begin(), awaited.end(), s)) marks.push_back(s);
                    m->marks = marks;
                }
    }

    std::optional<RenderGroup> render_group;
    if (n >= 2) {
        // A crew whose workers would save less side by side than their hand-off costs, or whose
        // whole work is light beside the device's period, runs inline on the coordinator.
        std::vector<std::vector<PlanTask>> plan;
        plan.reserve(n);
        for (const auto& a : out.workers) plan.push_back(plan_tasks(a->tasks, module_shapes));
        const std::optional<std::vector<std::size_t>> order =
            inline_order(plan, preset_samples(preset), hand_off, paced_rate);
        render_group = RenderGroup::prepare(
            module_counts, barrier::kBarrierLimit,
            order ? std::span<const std::size_t>(*order) : std::span<const std::size_t>{}, coordinator_runs_one);
        // Each barrier handle has one holder: the roles leave the group for their workers.
        for (std::size_t w = 0; w < n; ++w) out.workers[w]->render_role = std::move(render_group->roles[w]);
        render_group->roles.clear();
    }

    // Shapes and input lanes in one walk over the shaped modules, which the owner map lists in
    // the same ascending order: each worker's maps fill at their ends.
    {
        const auto shaped = [&](ModuleId m) -> std::size_t {
            auto it = module_shapes.find(m);
            return it != module_shapes.end() ? static_cast<std::size_t>(it - module_shapes.begin()) : kNoOwner;
        };
        const auto lanes_at = [&](std::size_t at) { return (module_shapes.begin() + at)->second.lanes(); };
        // The widest shaped producer of every shaped consumer, at least 1.
        std::vector<std::size_t> input_lanes(module_shapes.size(), 1);
        for (std::size_t c = 0; c < graph.upstream.size(); ++c) {
            const std::size_t at = shaped(graph.upstream.keys()[c]);
            if (at == kNoOwner) continue;
            for (ModuleId producer : graph.upstream.run(c))
                if (const std::size_t p = shaped(producer); p != kNoOwner)
                    input_lanes[at] = std::max(input_lanes[at], lanes_at(p));
        }
        auto owner = owner_of.begin();
        std::size_t at = 0;
        for (auto shape = module_shapes.begin(); shape != module_shapes.end(); ++shape, ++at) {
            const ModuleId module = shape->first;
            while (owner != owner_of.end() && owner->first < module) ++owner;
            if (owner == owner_of.end() || owner->first != module || owner->second >= n) continue;
            WorkerAssignment& a = *out.workers[owner->second];
            a.input_lanes.emplace(module, input_lanes[at]);
            a.lane_shapes.emplace(module, shape->second);
            if (const std::size_t lanes = shape->second.lanes(); lanes > 1)
                a.lane_rooms.emplace(module, Module::lane_room(kinds(module), lanes));
        }
    }

    // A cord between two workers goes to both, a cord inside one worker to it once. The ends'
    // workers are found once, to count each worker's cords before they are copied.
    {
        std::vector<std::pair<std::size_t, std::size_t>> ends;
        ends.reserve(cords.size());
        std::vector<std::size_t> cord_counts(n, 0);
        for (const CordOp& op : cords) {
            const InputCord& cord = op.cord();
            const std::size_t src = owner_or_none(cord.src.module_id);
            const std::size_t dst = owner_or_none(cord.drawn.cord.dst.module_id);
            if (src < n) ++cord_counts[src];
            if (dst < n && dst != src) ++cord_counts[dst];
            ends.emplace_back(src, dst);
        }
        for (std::size_t w = 0; w < n; ++w) out.workers[w]->cords.reserve(cord_counts[w]);
        for (std::size_t c = 0; c < cords.size(); ++c) {
            const auto [src, dst] = ends[c];
            if (src < n) out.workers[src]->cords.push_back(cords[c]);
            if (dst < n && dst != src) out.workers[dst]->cords.push_back(cords[c]);
        }
    }

    {
        std::vector<const PreparedTasks*> task_lists;
        for (const auto& a : out.workers) task_lists.push_back(&a->tasks);
        // The owner map ascends by module, so the list does too.
        std::vector<ModuleId> overwriters;
        for (const auto& [module, w] : owner_of)
            if (vantel_dsp::modules::writes_whole_blocks(kinds(module))) overwriters.push_back(module);
        const BufferLayout layout = BufferLayout::prepare(preset, task_lists, wiring, cords, socket_shapes,
                                                          logical_sockets, mixdown_source, overwriters);
        out.storage = layout.storage(logical_sockets, socket_shapes);
        for (auto& a : out.workers) {
            for (ModuleId m : a->tasks.processing_modules())
                if (auto scratch = wiring.prepare_policy_scratch(m, kinds(m), preset, shape_of))
                    a->policy_scratch.emplace_back(m, std::move(*scratch));
            a->tasks.prepare_clearing(layout);
            std::size_t sockets = 0;
            for (const PreparedTask& t : a->tasks.tasks)
                if (const auto* m = std::get_if<PreparedTask::Module>(&t.task))
                    sockets += m->clears.size() + m->marks.size();
            a->steps.steps.reserve(a->tasks.tasks.size());
            a->steps.sockets.reserve(sockets);
            a->steps.sites.reserve(sockets);
        }
    }

    out.output_module = output_module;
    out.mixdown_source = mixdown_source;
    out.arrivals = std::move(arrivals);
    out.removed = std::move(removed);
    out.voice_hold_cells = std::move(voice_hold_cells);
    out.render_group = std::move(render_group);
    out.owners = owner_of;
    out.generation = generation;
    // The rest of the record (graphs, waits, cords, couplings, shapes) is released here, on
    // the UI thread, and never travels to the engine.
    *this = FullAssignment{};
    return out;
}

}  // namespace vantel::engine
