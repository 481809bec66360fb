/*
 * Turns the patch into one assignment for the engine and derives the UI's views from it. The
 * rebuild resolves drawn cords to the outputs that make their signals, distributes the modules
 * over the workers, and only then propagates shapes, since that needs the module order and the
 * upstream graph. Sockets, couplings, song operations and waits are filled in afterwards. The task
 * lists, cord labels and parameter destinations are read from the finished assignment, so they
 * describe that rebuild and not later edits.
 */
#include "vantel/patch/recompute.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vantel/cord/wiring.hpp"
#include "vantel/engine/schedule/distribute.hpp"
#include "vantel/patch/registry.hpp"
#include "vantel/patch/shape_rule.hpp"
#include "vantel/patch/teleport.hpp"
#include "vantel/patch/world.hpp"
#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::recompute {

using vantel_core::ids::CordId;
using vantel_dsp::stream::StreamShape;

// The fields are given by position, so this list must follow the order in which PatchView declares
// them. The view mostly holds references and must not outlive the world; through the song state,
// the buffers and the panels a rebuild can also write to it.
PatchView PatchView::of(world::World& w) {
    return PatchView{w.registry,         w.cords,           w.wiring,        w.teleports,     w.voice_hold_links,
                     w.voice_hold_cells, w.shape_rules,     w.output_module, w.song_coupling, w.song_data,
                     w.song_state,       w.rebuild_buffers, &w.panels};
}

namespace {

// A module the shapes did not reach carries one lane.
StreamShape shape_or_unit(const shape_rule::ShapeList& shapes, ModuleId module) {
    const StreamShape* shape = shape_rule::shape_in(shapes, module);
    return shape == nullptr ? StreamShape{1, 1, 1} : *shape;
}

teleport::SideLinks side_links_of(const PatchView& patch) {
    return teleport::SideLinks{patch.registry, patch.teleports, patch.voice_hold_links, patch.song_coupling};
}

// Works in two steps: links become distinct (writer, reader) module pairs, then each pair whose
// reader has a cell becomes a coupling. Links read by a UI-resident module are left out.
std::vector<engine::VoiceHoldCoupling> couple_voice_holds(const PatchView& patch) {
    std::vector<std::pair<ModuleId, ModuleId>> pairs;
    for (const auto& [writer, reader] : patch.voice_hold_links) {
        if (patch.registry.is_ui_resident(reader.module)) continue;
        // One link may resolve to several writers, and several links to the same one. If two links
        // into module 9 both resolve to module 4, the pair (4, 9) is kept once; channels play no
        // part in the comparison.
        for (const CrossEnd& end : teleport::behind(side_links_of(patch), writer, cord::CrossKind::VoiceHold)) {
            const std::pair<ModuleId, ModuleId> pair{end.module, reader.module};
            if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
        }
    }
    std::vector<engine::VoiceHoldCoupling> out;
    if (patch.voice_hold_cells.empty()) return out;
    for (const auto& [writer, reader] : pairs)
        if (auto cell = patch.voice_hold_cells.find(reader); cell != patch.voice_hold_cells.end())
            out.push_back(engine::VoiceHoldCoupling{cell->second, writer, reader});
    return out;
}

}  // namespace

// Ends are not made distinct: a writer end linked to two channels of the module is listed twice.
std::vector<CrossEnd> voice_hold_writers(const std::set<CrossPair>& links, ModuleId module) {
    std::vector<CrossEnd> out;
    for (const auto& [from, to] : links)
        if (to.module == module) out.push_back(from);
    return out;
}

std::vector<engine::SongDataOp> song_data_ops(const PatchView& patch) {
    // Each consumer's tracks and its transport group's cue. A source end behind a receiver is the
    // transmitter's source.
    const auto behind = [links = side_links_of(patch)](const CrossEnd& end) {
        return teleport::resolve_provider(links, end);
    };
    return song_ops::build_song_data_ops(
        song_ops::SongView{patch.registry, patch.song_coupling, patch.song_data, behind, patch.panels},
        patch.song_state);
}

engine::FullAssignment recompute_graph(const PatchView& patch, std::uint8_t crew) {
    // The teleport map is in step with the last edit and the cords whose ports a rebuilt panel
    // no longer declares are pruned before this (`recompute_graph_for`).
    const std::vector<ModuleId>& modules = patch.registry.engine_ids();
    // The list lives in the world's buffers, so a second rebuild overwrites what this one left
    // there.
    std::vector<vantel_dsp::module::cordman::InputCord>& cords = patch.buffers.cords;
    teleport::engine_cords(teleport::Patch{patch.registry, patch.cords, patch.teleports}, patch.wiring, cords);

    std::vector<CordId>& edges = patch.buffers.edges;
    edges.clear();
    // The edge starts at the output that makes the signal, not at the drawn cord's own start, and
    // ends where the drawn cord ends. The distribution therefore sees a dependency between the
    // real modules even when a teleport lies between them.
    for (const auto& c : cords) edges.push_back(CordId{c.src, c.drawn.cord.dst});
    engine::FullAssignment full = engine::graph_distribute(modules, engine::edges_from_cords(modules, edges), crew);

    const shape_rule::ShapeList& shapes =
        shape_rule::propagate_shape_list(modules, full.module_order, full.graph.upstream, patch.shape_rules,
                                         full.work_graph.elements, patch.buffers.shapes);
    full.module_shapes = engine::ModuleShapes::of_sorted(shapes);

    full.output_module = patch.output_module;
    if (patch.output_module) {
        // The first cord in the list that enters the output module supplies the mixdown socket.
        // With no output module or no such cord, the field keeps its initial value.
        auto into_output = std::find_if(cords.begin(), cords.end(), [&](const auto& c) {
            return c.drawn.cord.dst.module_id == *patch.output_module;
        });
        if (into_output != cords.end()) full.mixdown_source = into_output->socket;
    }
    full.logical_sockets = patch.wiring.socket_count();

    // Ascending by socket, as the wiring lists its claims.
    full.socket_shapes.reserve(patch.wiring.socket_count());
    // The shape belongs to the module, so all sockets claimed by one module's outputs get the same
    // shape here.
    patch.wiring.for_each_claim([&](const vantel_core::ids::OutputAddr& port, vantel_dsp::rail::RailSocket socket) {
        full.socket_shapes.emplace_back(socket, shape_or_unit(shapes, port.module_id));
    });

    {
        // One socket per (producer, consumer): of several cords between the two, the last listed.
        std::vector<std::pair<std::pair<ModuleId, ModuleId>, vantel_dsp::rail::RailSocket>> pairs;
        pairs.reserve(cords.size());
        for (const auto& c : cords) pairs.push_back({{c.src.module_id, c.drawn.cord.dst.module_id}, c.socket});
        // The cords come in id order, which is mostly already the pairs' order.
        const auto by_pair = [](const auto& a, const auto& b) { return a.first < b.first; };
        // The sort has to be stable, because the pass below lets the later of two equal pairs win.
        // Listed as (1,5) on socket 3, (2,5) on socket 4 and (1,5) on socket 7, they sort to 3, 7,
        // 4 and leave (1,5) on 7 and (2,5) on 4.
        if (!std::is_sorted(pairs.begin(), pairs.end(), by_pair)) std::stable_sort(pairs.begin(), pairs.end(), by_pair);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (kept != 0 && pairs[kept - 1].first == pairs[i].first)
                pairs[kept - 1].second = pairs[i].second;
            else
                pairs[kept++] = pairs[i];
        }
        pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(kept), pairs.end());
        // The pairs are ascending and without duplicates at this point, and are handed over as
        // already sorted.
        full.cord_sockets = decltype(full.cord_sockets)::of_sorted(std::move(pairs));
    }
    full.cords.reserve(cords.size());
    // Each cord is moved out of the buffer, so any step that reads the list has to stand above
    // this one.
    for (auto& c : cords) full.cords.push_back(engine::CordOp{engine::CordOp::Connect{std::move(c)}});

    full.voice_hold_couplings = couple_voice_holds(patch);
    // The binary search relies on the engine's module ids being in ascending order. Cells of
    // modules the engine does not run are left out.
    for (const auto& [m, cell] : patch.voice_hold_cells)
        if (std::binary_search(modules.begin(), modules.end(), m)) full.voice_hold_cells.push_back(cell);

    full.song_data = song_data_ops(patch);

    // Takes no arguments and works from what the assignment already holds, so it comes after the
    // fields are filled.
    full.compute_waits();
    return full;
}

JobLists job_lists(const engine::FullAssignment& full) {
    JobLists lists(full.workers.size());
    for (std::size_t w = 0; w < full.workers.size(); ++w) {
        const std::vector<engine::Element>& elements = full.workers[w];
        std::vector<JobTask>& list = lists[w];
        list.reserve(elements.size());
        // The waits come ordered by position, so one pass over them serves the whole list.
        const std::vector<engine::TaskWait> none;
        // A worker beyond the end of the waits table simply has no waits.
        const std::vector<engine::TaskWait>& waits = w < full.waits.size() ? full.waits[w] : none;
        std::size_t next = 0;
        for (std::size_t k = 0; k < elements.size(); ++k) {
            // Several waits may share a position, and all of them go in before that element. Waits
            // at 0, 2 and 2 with three elements give wait, first, second, wait, wait, third. The
            // index is never reset within a worker, which is why the order of the waits matters.
            for (; next < waits.size() && waits[next].position <= k; ++next)
                if (waits[next].position == k) list.push_back(JobTask{JobTask::Wait{waits[next].socket}});
            const engine::Element& e = elements[k];
            // A group is shown by its first module, so it must hold at least one.
            if (e.single)
                list.push_back(JobTask{JobTask::Modules{std::vector<ModuleId>(e.modules.begin(), e.modules.end())}});
            else
                list.push_back(JobTask{JobTask::Group{e.modules.front()}});
        }
    }
    return lists;
}

std::vector<std::pair<CordId, CordLabel>> cord_labels(const engine::FullAssignment& full) {
    // The engine cords are the drawn cords that reach the engine, each with the socket of the
    // output that really makes its signal.
    std::vector<std::pair<CordId, CordLabel>> out;
    out.reserve(full.cords.size());
    for (const engine::CordOp& op : full.cords) {
        // The label is filed under the drawn cord, but shape and socket come from the output
        // behind it. Both figures at the end of the text are the lane count of that shape.
        const auto& c = op.cord();
        const auto shape_at = full.module_shapes.find(c.src.module_id);
        const StreamShape shape = shape_at == full.module_shapes.end() ? StreamShape{1, 1, 1} : shape_at->second;
        const std::uint64_t lanes = shape.lanes();
        out.emplace_back(c.drawn.cord, CordLabel{fmt::format("s{}  {}ch {}v {}u  {}/{}", c.socket.index, shape.spatial,
                                                             shape.voices, shape.unison, lanes, lanes),
                                                 c.socket, shape, lanes});
    }
    return out;
}

std::unordered_map<ModuleId, engine::router::ParamDestination> param_destinations(
    const registry::ModuleRegistry& registry, const engine::FullAssignment& full) {
    std::unordered_map<ModuleId, engine::router::ParamDestination> out;
    out.reserve(registry.entries().size());
    // Walks the registry and not the owners, so a module without a worker still gets an entry,
    // with an empty destination.
    for (const auto& [id, entry] : registry.entries()) {
        const auto owner = full.owners.find(id);
        out.emplace(id, engine::router::ParamDestination{
                            owner == full.owners.end() ? std::nullopt : std::optional<std::size_t>(owner->second)});
    }
    return out;
}

}  // namespace vantel::recompute
