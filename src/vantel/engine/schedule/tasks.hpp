#pragma once
// One worker's task list as prepared on the UI thread: single modules with their output sockets,
// feedback groups with their whole per-sample geometry, and waits for sockets of other workers.
// Everything a worker needs while it runs these tasks is allocated here, never on the audio path.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "vantel/engine/schedule/graph.hpp"
#include "vantel/engine/schedule/names.hpp"
#include "vantel/engine/schedule/small_run.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/transport_state.hpp"

namespace vantel::engine {

using ModuleShapes = FlatMap<ModuleId, StreamShape>;
// The sockets a module task writes or clears: most modules wire one or two output ports.
using SocketList = SmallRun<RailSocket, 2>;
using SocketShapes = FlatMap<RailSocket, StreamShape>;

// The one cord operation an assignment carries.
struct CordOp {
    struct Connect {
        InputCord cord;
    };
    std::variant<Connect> op;
    const InputCord& cord() const { return std::get<Connect>(op).cord; }
};

struct SongDataOp {
    struct SetTracks {
        ModuleId target;
        std::vector<std::optional<PatternRef>> tracks;
        // Made with the operation for these tracks, so that the worker only moves them in.
        vantel_dsp::song_data::LoopLists loops = {};
    };
    // The consumer's transport group cue; a passive consumer follows the group's driver.
    struct SetTransportCue {
        ModuleId target;
        std::shared_ptr<vantel_dsp::song_data::TransportCue> cue;
        bool passive = true;
    };
    std::variant<SetTracks, SetTransportCue> op;
    ModuleId target() const;
};

// The socket facts of one assignment's cords, borrowed by every worker's preparation and by
// the buffer layout. It points into the assignment's cord list and must not outlive it.
struct TaskWiring {
    struct Port {
        std::uint64_t port = 0;
        RailSocket socket;
    };
    using CordRun = IdRun<const InputCord*>;
    Runs<ModuleId, Port> outputs;             // per source module, ports ascending
    Runs<ModuleId, const InputCord*> inputs;  // per destination module, in cord-list order
    Runs<ModuleId, const InputCord*> fanout;  // per source module, feedback members only

    static TaskWiring make(const std::vector<CordOp>& cords, const std::vector<std::vector<Element>>& workers);

    // The wired output sockets of a module, in port order.
    std::vector<RailSocket> output_sockets(ModuleId module) const;
    IdRun<Port> ports_of(ModuleId module) const { return outputs.find(module).value_or(IdRun<Port>{}); }
    CordRun inputs_of(ModuleId module) const { return inputs.find(module).value_or(CordRun{}); }
    CordRun fanout_of(ModuleId module) const { return fanout.find(module).value_or(CordRun{}); }

    std::optional<PolicyScratch> prepare_policy_scratch(ModuleId module, const ModuleDiscriminants& kind,
                                                        SubBlockPreset preset, const SocketShapes& socket_shapes) const;
};

// One source lane per member lane; absent when the two shapes are equal.
std::optional<std::vector<std::size_t>> scc_lane_map(const StreamShape& member, const StreamShape& source);

struct SccInputSource {
    struct External {
        float coef = 0.0f;
        RailSocket socket;
        std::size_t lanes = 0;
        std::optional<std::vector<std::size_t>> lane_map;
        bool operator==(const External&) const = default;
    };
    struct Internal {
        float coef = 0.0f;
        std::size_t output = 0;
        std::optional<std::vector<std::size_t>> lane_map;
        bool operator==(const Internal&) const = default;
    };
    std::variant<External, Internal> source;
};

struct SccInput {
    std::vector<SccInputSource> sources;  // one per cord entering the port, in cord-list order
};

// The position of the port's socket in the group's output list; none when the port is unwired.
using SccOutput = std::optional<std::size_t>;

struct SccChildOutput {
    std::size_t output = 0;
    RailSocket socket;
    bool operator==(const SccChildOutput&) const = default;
};

struct PreparedSccMember {
    std::vector<SccInput> inputs;
    std::vector<SccOutput> outputs;
    std::vector<RailSocket> output_sockets;
    ModuleId module;
    StreamShape shape;
    ModuleDiscriminants kind{};
};

// One member as bound to the worker at installation.
struct SccModuleLayout {
    std::vector<SccInput> inputs;
    std::vector<SccOutput> outputs;
    std::vector<RailSocket> output_sockets;
    std::size_t index = 0;  // position in the worker's population
    Incarnation incarnation;
    std::size_t lanes = 0;
    StreamShape shape;
    bool wants_block_buffers = false;
};

struct PreparedFeedback {
    std::vector<ModuleId> members;
    std::vector<PreparedSccMember> prepared;
    std::vector<SccModuleLayout> layouts;  // empty, room for one per member
    std::vector<RailSocket> inputs;        // read from outside the group, ascending
    std::vector<SccChildOutput> child_outputs;
    std::size_t lanes = 0;
    std::vector<float> values;
    std::vector<float> block;
    std::size_t output_count = 0;
    bool wants_block_buffers = false;

    static PreparedFeedback make(std::span<const ModuleId> members, const TaskWiring& wiring,
                                 const ModuleShapes& module_shapes, const KindLookup& kinds,
                                 const SocketShapes& socket_shapes, SubBlockPreset preset);
};

struct PreparedTask {
    struct Module {
        SocketList outputs;
        SocketList clears;
        // The outputs whose ready mark some task waits for: all of them as made, narrowed by the
        // assignment to those another worker's list names, since no other reader looks at a mark.
        SocketList marks;
        ModuleId module;
    };
    struct Feedback {
        std::unique_ptr<PreparedFeedback> group;
    };
    struct Wait {
        RailSocket socket;
    };
    std::variant<Module, Feedback, Wait> task;
};

// The run-time state of one feedback group: its members bound to the worker, the last value of
// every group output in every lane (`values`, output-major) and, when a member keeps logs, the
// whole sub-block of every output (`block`, output by sample by lane).
struct SCCStruct {
    std::vector<ModuleId> members;
    std::vector<SccModuleLayout> layouts;
    std::vector<RailSocket> inputs;
    std::vector<SccChildOutput> child_outputs;
    std::size_t lanes = 0;
    std::vector<float> values;
    std::vector<float> block;
    std::size_t output_count = 0;
    bool wants_block_buffers = false;
};

// The run-time form of one task, which installation builds from a prepared one.
struct WorkerTasks {
    struct Module {
        SocketList outputs;
        SocketList clears;
        SocketList marks;
        std::size_t index = 0;
        ModuleId module;
    };
    struct Feedback {
        SCCStruct group;
    };
    struct Wait {
        RailSocket socket;
    };
    std::variant<Module, Feedback, Wait> task;
};

// What the task loop reads of one entry of the queue, in queue order: small records side by side
// instead of variants as large as a feedback group, each module task's sockets in one shared run
// (the sockets it clears, then those it marks ready), so that walking the queue touches a few
// contiguous lines rather than two heap lists per module.
struct TaskStep {
    enum class Op : std::uint8_t { Module, Wait, Feedback };
    Op op = Op::Module;
    // Module: its kind writes whole blocks (`writes_whole_blocks`), settled when the steps are
    // bound rather than asked of the kind every block.
    bool overwrites = false;
    // Module: its kind when the steps were bound: a module still of that kind runs its block by
    // the kind's routine without the kind selected again.
    ModuleDiscriminants kind{};
    std::uint32_t clears = 0;
    std::uint32_t marks = 0;
    // Module, when it `overwrites`: its lane capacity, the frame stride of its blocks, taken when
    // the steps are bound (lanes change only with an installation, which binds them again)
    // rather than asked of the module's kind every block. 0 otherwise.
    std::uint32_t stride = 0;
    // Module: the first of its sockets in the run.
    std::size_t first = 0;
    // Module: its position in the population; Wait: the socket's index; Feedback: the entry's
    // position in the queue.
    std::size_t index = 0;
    ModuleId module;
    // Module: the member at `index` when the steps were bound. While the population still holds
    // the members it held then, where it held them (`TaskSteps::bound_members`), the loop runs it
    // without finding it by its position or asking its kind again.
    Module* target = nullptr;
    // Module: its sockets' run, `first` on in the steps' sockets (`TaskSteps::bound_sockets`).
    const RailSocket* run = nullptr;
    // Module: its clears' sites, `first` on in the steps' sites (`TaskSteps::bound_sites`), so
    // that a bound block finds them from the step it holds rather than from the steps' table.
    const vantel_dsp::buffer::BufferPool::ClearSite* sites = nullptr;
};

// The steps of one queue and the sockets of its module tasks.
struct TaskSteps {
    std::vector<TaskStep> steps;
    std::vector<RailSocket> sockets;
    // Whether the loop asks for each module's parts ahead of its step: only where the worker
    // holds so many modules that a block passes through more memory than the core's caches
    // keep before it comes back to a module. A patch of a few hundred modules stays warm from
    // one block to the next, and the requests would be work for nothing.
    bool prefetch = true;
    // The positions in the population, ascending, of the modules whose kind records readings
    // after a block, for a population of `readers_of` members: the pass after every block visits
    // only these. The room is made with the assignment, for every module the worker owns.
    std::vector<std::uint32_t> readers;
    std::size_t readers_of = 0;
    // The population's storage and size when every module step was bound to its member; none
    // while a step's position lies outside it or an installation has not bound them yet. Members
    // join only with an installation, which binds the steps again, and a retirement makes the
    // population smaller, so while both still match, each position holds the member, of the
    // kind, that its step was bound to.
    const Module* bound_members = nullptr;
    std::size_t bound_count = 0;
    // Where `sockets` held its run when the steps took their pointers into it.
    const RailSocket* bound_sockets = nullptr;
    // Whether any module step marks a socket ready, which it does only for another worker's
    // wait: a worker alone, as a headless render's usually is, marks none.
    bool marks = true;
    // Beside `sockets`, the clears' sockets as found in the pool while its layout was
    // `sites_layout` (0: none found yet), made with the steps where their room allows: a block
    // whose pool still has that layout clears through them alone.
    std::vector<vantel_dsp::buffer::BufferPool::ClearSite> sites;
    std::uint64_t sites_layout = 0;
    // Where `sites` held its room when the steps took their pointers into it; none without room.
    const vantel_dsp::buffer::BufferPool::ClearSite* bound_sites = nullptr;
};

// `TaskSteps::readers_of` while no list matches the population: every member is asked.
inline constexpr std::size_t kReadersUnlisted = static_cast<std::size_t>(-1);

// From this many modules on a worker, the task loop asks for their parts ahead of their steps
// (`sines 256` renders no faster with the requests, `sines 4096` much faster).
inline constexpr std::size_t kPrefetchFromModules = 512;

// Before the element at `position` of a worker's list runs, wait for `socket`.
struct TaskWait {
    std::size_t position = 0;
    RailSocket socket;
    bool operator==(const TaskWait&) const = default;
};

// What one task touches.
struct TaskAccess {
    std::set<RailSocket> reads;
    std::set<RailSocket> writes;
    bool feedback = false;
};

using TaskIndex = std::size_t;

struct BufferLayout;

struct PreparedTasks {
    std::vector<PreparedTask> tasks;
    // Installation pushes one entry per task and never grows it: room for every task is here.
    std::vector<WorkerTasks> queue;

    static PreparedTasks make(const std::vector<Element>& elements, const std::vector<TaskWait>& waits,
                              const TaskWiring& wiring, const ModuleShapes& module_shapes, const KindLookup& kinds,
                              const SocketShapes& socket_shapes, SubBlockPreset preset);

    // The modules the tasks run, in task order.
    std::vector<ModuleId> processing_modules() const;
    std::map<TaskIndex, TaskAccess> accesses(const TaskWiring& wiring) const;
    void prepare_clearing(const BufferLayout& layout);
};

}  // namespace vantel::engine
