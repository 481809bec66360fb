#pragma once
// A real-time thread's path for values it must not free itself: every value a worker replaces
// or drops goes into its bin, and the "Garbage" thread frees it. A full ring parks values in a
// backlog, pushed on at the start of the worker's next signal pass.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/engine/assignment.hpp"
#include "vantel/engine/seams.hpp"
#include "vantel/engine/tasks.hpp"
#include "vantel_core/chan/ring.hpp"

namespace vantel::engine {

struct Garbage {
    struct PatternData {
        PatternRef data;
    };
    struct Tracks {
        std::vector<PatternRef> tracks;
    };
    struct TransportCue {
        std::shared_ptr<bool> flag;
    };
    struct SongData {
        SongDataOp op;
    };
    struct TaskQueue {
        std::vector<WorkerTasks> queue;
        std::vector<std::pair<ModuleId, SCCStruct>> history;
    };
    struct Assignment {
        std::unique_ptr<WorkerAssignment> assignment;
    };
    struct Sample {
        std::shared_ptr<const SampleData> sample;
        std::string name;
    };
    struct SlotConfig {
        SlotConfigRef config;
    };
    struct Cell {
        std::shared_ptr<VoiceHoldCell> cell;
    };
    struct Watch {
        std::optional<WatchSet> set;
    };
    struct Message {
        WorkerMessage message;
    };
    struct Ids {
        std::vector<ModuleId> ids;
    };
    using Value = std::variant<PatternData, Tracks, TransportCue, SongData, TaskQueue, Assignment,
                               Sample, SlotConfig, Cell, Watch, Message, Ids>;
    Value value;

    template <class T>
    Garbage(T&& v) : value(std::forward<T>(v)) {}
};

// The "Garbage" thread's end of one bin.
class BinDrain {
public:
    BinDrain(vantel_core::chan::Consumer<Garbage> values, vantel_core::chan::Consumer<Module> modules)
        : values_(std::move(values)), modules_(std::move(modules)) {}
    // Drops everything that waits; answers how many values and modules it dropped.
    std::size_t drain();

private:
    vantel_core::chan::Consumer<Garbage> values_;
    vantel_core::chan::Consumer<Module> modules_;
};

class Bin {
public:
    static constexpr std::size_t kValueRoom = 1024;
    static constexpr std::size_t kModuleRoom = 256;
    static constexpr std::size_t kBacklogRoom = 64;

    static std::pair<Bin, BinDrain> make(std::size_t value_room = kValueRoom,
                                         std::size_t module_room = kModuleRoom);

    void retire(Garbage value);
    void retire_module(Module module);
    // Pushes the backlogs into the rings, oldest first, as far as they have room.
    void flush_backlog();
    std::size_t backlog() const noexcept { return value_backlog_.size() + module_backlog_.size(); }

private:
    Bin(vantel_core::chan::Producer<Garbage> values, vantel_core::chan::Producer<Module> modules);

    vantel_core::chan::Producer<Garbage> values_;
    vantel_core::chan::Producer<Module> modules_;
    std::vector<Garbage> value_backlog_;
    std::vector<Module> module_backlog_;
};

}  // namespace vantel::engine
