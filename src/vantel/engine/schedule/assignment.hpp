#pragma once
// The schedule as the UI thread builds it (`FullAssignment`) and its prepared, owned form that
// the engine installs without allocating (`PreparedAssignment`, one `WorkerAssignment` each).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vantel/engine/schedule/exchange.hpp"
#include "vantel/engine/schedule/graph.hpp"
#include "vantel/engine/schedule/inline_crew.hpp"
#include "vantel/engine/schedule/names.hpp"
#include "vantel/engine/schedule/ramp_set.hpp"
#include "vantel/engine/schedule/tasks.hpp"
#include "vantel/utils/flat_map.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::engine {

using DelayLines = vantel_dsp::modules::delay::PreparedLines;

struct WorkerAssignment {
    RampSet ramps;
    std::optional<PreparedExchange> exchange;
    PreparedTasks tasks;
    // Empty, with room for the queue's steps; after installation it holds the worker's old ones.
    TaskSteps steps;
    std::vector<WorkerMessage> held_messages;
    PreparedPopulation population;
    std::vector<CordOp> cords;
    std::vector<VoiceHoldCoupling> voice_hold_couplings;
    std::vector<SongDataOp> song_data;
    std::vector<std::pair<ModuleId, ModuleWrite>> early_writes;
    std::vector<std::pair<ModuleId, PolicyScratch>> policy_scratch;
    std::shared_ptr<const OwnerMap> owners;
    FlatMap<ModuleId, std::size_t> input_lanes;
    // Feedback states carried over an installation, keyed by first member; empty, with room
    // for every module the worker owns.
    std::vector<std::pair<ModuleId, SCCStruct>> feedback_history;
    std::size_t feedback_history_capacity() const { return feedback_history.capacity(); }
    // Room for the readers coupled during the installation: at most one per coupling.
    std::vector<ModuleId> coupled_readers;
    FlatMap<ModuleId, StreamShape> lane_shapes;
    // Storage for the lanes of every module here with more than one, so that a module whose
    // lane count grows on the worker does not allocate there; what is left goes with the
    // assignment to the garbage thread.
    FlatMap<ModuleId, vantel_dsp::module::LaneRoom> lane_rooms;
    // New lines for Delays this worker owns, swapped in after the lanes are resized.
    std::vector<std::pair<ModuleId, DelayLines>> delay_lines;
    RenderRole render_role = RenderRole::dormant();
};

struct PreparedAssignment {
    std::optional<ModuleId> output_module;
    std::optional<RailSocket> mixdown_source;
    std::vector<Module> arrivals;
    std::vector<ModuleId> removed;
    BufferStorage storage;
    std::vector<std::shared_ptr<VoiceHoldCell>> voice_hold_cells;
    std::vector<std::unique_ptr<WorkerAssignment>> workers;
    std::optional<RenderGroup> render_group;
    OwnerMap owners;
    std::uint64_t generation = 0;
};

struct FullAssignment {
    std::vector<std::vector<Element>> workers;
    WorkGraph work_graph;
    Graph graph;
    OwnerMap owners;
    std::vector<ModuleId> module_order;
    ElementSets element_preds;
    std::vector<std::vector<TaskWait>> waits;
    // (producer, consumer) to the producer output socket that feeds the consumer.
    FlatMap<std::pair<ModuleId, ModuleId>, RailSocket> cord_sockets;
    std::optional<ModuleId> output_module;
    std::optional<RailSocket> mixdown_source;
    std::vector<std::pair<RailSocket, StreamShape>> socket_shapes;
    std::size_t logical_sockets = 0;
    std::vector<CordOp> cords;
    std::vector<VoiceHoldCoupling> voice_hold_couplings;
    std::vector<std::shared_ptr<VoiceHoldCell>> voice_hold_cells;
    std::vector<SongDataOp> song_data;
    ModuleShapes module_shapes;
    std::vector<ModuleId> removed;
    std::vector<Module> arrivals;
    std::vector<std::pair<ModuleId, ModuleWrite>> early_writes;
    // Lines made on the UI thread for Delays already on a worker, for their owners; filled in
    // ascending order.
    FlatMap<ModuleId, DelayLines> delay_lines;
    std::uint64_t generation = 0;
    // What one hand-off between the crew's threads costs a sub-block, in lane samples: whether
    // the crew runs inline (inline_crew.hpp).
    std::uint64_t hand_off = kHandOffLaneSamples;
    // The rate a device plays the sub-blocks at (the engine's rate), 0 where none paces them: a
    // crew light at that rate runs inline (`light_crew_lanes`).
    std::uint32_t paced_rate = 0;
    // Whether a threaded crew's coordinator runs the first useful worker's list itself
    // (`RenderGroup::coordinated`) rather than wait for the whole crew at the barrier.
    bool coordinator_runs_one = false;

    // Replaces `waits` with one list per worker: the sockets each element awaits from other
    // workers, reduced to those not already implied by an earlier wait on the same worker.
    void compute_waits();

    // The crew's lists side by side as the inline estimate sees them once prepared: a module
    // costs its lanes, a feedback group its members' lanes, each wait met when its producer has
    // run. Needs the waits computed.
    CrewEstimate estimate() const;

    PreparedAssignment prepare(std::uint8_t preset, const std::vector<ParamAddress>& floating,
                               const KindLookup& kinds) &&;
    // For a crew change: the lists are widened so that every worker of the old crew gets an
    // assignment and hands over whatever it no longer owns.
    PreparedAssignment prepare_crew(std::uint8_t old_crew, std::uint8_t preset,
                                    const std::vector<ParamAddress>& floating, const KindLookup& kinds) &&;

private:
    PreparedAssignment prepare_owned(std::uint8_t preset, const std::vector<ParamAddress>& floating,
                                     const KindLookup& kinds);
};

}  // namespace vantel::engine
