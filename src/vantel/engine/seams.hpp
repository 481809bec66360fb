#pragma once
// The few facts the scheduler needs from the identifiers, the stream shapes and the module kinds.
// The scheduler is written against these narrow forms so that it does not wait on the full
// identifier, buffer and module libraries; each one is swapped for the real type as it lands.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantel::engine {

struct ModuleId {
    std::uint64_t value = 0;
    auto operator<=>(const ModuleId&) const = default;
};

struct PortAddr {
    ModuleId module_id;
    std::uint32_t port_idx = 0;
    auto operator<=>(const PortAddr&) const = default;
};

// A signal cord: `src` is the output port, `dst` the input port.
struct CordId {
    PortAddr src;
    PortAddr dst;
    auto operator<=>(const CordId&) const = default;
};

struct DrawnCord {
    CordId id;
    auto operator<=>(const DrawnCord&) const = default;
};

// The number of one logical socket of the buffer pool.
struct RailSocket {
    std::uint32_t value = 0;
    std::size_t index() const { return value; }
    auto operator<=>(const RailSocket&) const = default;
};

struct StreamShape {
    std::uint16_t spatial = 1;
    std::uint16_t voices = 1;
    std::uint8_t unison = 1;

    // The product of the three counts, a zero counting as one.
    std::size_t lanes() const;
    // Lane `lane` of `from` mapped into `into`: each axis index is taken modulo the target's count.
    static std::size_t map_lane(const StreamShape& from, const StreamShape& into, std::size_t lane);
    bool operator==(const StreamShape&) const = default;
};

enum class SubBlockPreset : std::uint8_t { Samples64, Samples128, Samples256 };

// 64, 128 or 256.
std::size_t preset_samples(SubBlockPreset preset);
// The byte form 0, 1, 2; any other byte is a caller's broken contract.
SubBlockPreset preset_from_byte(std::uint8_t byte);

// One cord entering a module's input port, as the engine wires it.
struct InputCord {
    DrawnCord drawn;  // where the cord was drawn: its destination is the reading module and port
    PortAddr src;     // the output it reads once teleports are resolved
    RailSocket socket;
    float coef = 1.0f;
};

// A module kind as far as scheduling needs it: port counts and two flags.
struct ModuleDiscriminants {
    std::size_t inputs = 0;
    std::size_t outputs = 0;
    bool input_policy = false;
    bool block_buffers = false;

    std::size_t input_count() const { return inputs; }
    std::size_t output_count() const { return outputs; }
    bool has_input_policy() const { return input_policy; }
    bool wants_block_buffers() const { return block_buffers; }
};

// Per input port of a module, a buffer in which several cords are combined.
struct PolicyScratch {
    std::vector<std::vector<float>> ports;
    static PolicyScratch for_input_capacities(const std::vector<std::size_t>& lane_capacities,
                                              SubBlockPreset preset);
};

// The address of a stored parameter value: the module and its parameter number.
struct ParamAddress {
    ModuleId module;
    std::uint32_t param = 0;
};


// Payloads that preparation only routes to the worker that owns their module. Each stands in
// for the DSP framework's record of the same name until that record lands.
struct Module {
    ModuleId module_id;
    ModuleId id() const { return module_id; }
};
struct VoiceHoldCell {};
struct VoiceHoldCoupling {
    std::shared_ptr<VoiceHoldCell> cell;
    ModuleId writer;
    ModuleId reader;
};
struct ModuleWrite {
    std::uint32_t param = 0;
    float value = 0.0f;
};
struct WorkerMessage {
    ModuleId module;
};
struct SequencerPatternData;

// Module storage a worker assignment brings: room for the worker's whole membership.
struct PreparedPopulation {
    std::vector<Module> arrivals;
    std::size_t capacity = 0;
    static PreparedPopulation with_capacity(std::size_t count);
};

// The socket arena of one sub-block preset: per logical socket its shape and arena offset.
struct SocketStorage {
    StreamShape shape;
    std::size_t offset = 0;
};
struct BufferStorage {
    SubBlockPreset preset = SubBlockPreset::Samples64;
    std::vector<float> arena;
    std::vector<std::optional<SocketStorage>> table;
    static BufferStorage for_preset(SubBlockPreset preset, std::size_t arena_len,
                                    std::vector<std::optional<SocketStorage>> table);
};

// A worker's part in sub-block rendering; an active worker holds barrier participant `owner`.
struct RenderRole {
    bool active = false;
    std::size_t owner = 0;
    bool operator==(const RenderRole&) const = default;
};
struct RenderGroup {
    std::vector<std::size_t> useful;  // workers with modules, ascending
    std::size_t participants = 0;     // the useful workers and the coordinator
    std::vector<RenderRole> roles;
    // An empty `useful` list means no barrier: nothing to wait for.
    static RenderGroup prepare(const std::vector<std::size_t>& counts);
};

using KindLookup = std::function<ModuleDiscriminants(ModuleId)>;

}  // namespace vantel::engine

template <>
struct std::hash<vantel::engine::ModuleId> {
    std::size_t operator()(const vantel::engine::ModuleId& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.value);
    }
};
template <>
struct std::hash<vantel::engine::RailSocket> {
    std::size_t operator()(const vantel::engine::RailSocket& s) const noexcept {
        return std::hash<std::uint32_t>{}(s.value);
    }
};
