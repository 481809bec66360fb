#pragma once
// The scheduler's view of its neighbours: the identifiers, the socket arena, stream shapes and
// cords come from the core and DSP libraries; the module-side records that have not landed yet
// are narrow stand-ins here, each to be swapped for the real type as it lands.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/module/cordman.hpp"
#include "vantel_dsp/module/policy_scratch.hpp"
#include "vantel_dsp/rail.hpp"
#include "vantel_dsp/stream.hpp"
#include "vantel_dsp/voice_hold.hpp"

namespace vantel::engine {

using vantel_core::ids::CordId;
using vantel_core::ids::DrawnCord;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using vantel_core::param::ParamId;
using vantel_dsp::buffer::BufferStorage;
using vantel_dsp::buffer::SocketStorage;
using vantel_dsp::buffer::SubBlockPreset;
using vantel_dsp::module::PolicyScratch;
using vantel_dsp::module::cordman::InputCord;
using vantel_dsp::rail::RailSocket;
using vantel_dsp::stream::StreamShape;
using vantel_dsp::voice_hold::VoiceHoldCell;

// 64, 128 or 256.
std::size_t preset_samples(SubBlockPreset preset);
// The byte form 0, 1, 2; any other byte is a caller's broken contract.
SubBlockPreset preset_from_byte(std::uint8_t byte);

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

// The address of a stored parameter value: the module and its parameter number.
struct ParamAddress {
    ModuleId module;
    ParamId param;
};

// Payloads that preparation only routes to the worker that owns their module. Each stands in
// for the DSP framework's record of the same name until that record lands.
struct Module {
    ModuleId module_id;
    ModuleId id() const { return module_id; }
};
struct VoiceHoldCoupling {
    std::shared_ptr<VoiceHoldCell> cell;
    ModuleId writer;
    ModuleId reader;
};
struct ModuleWrite {
    ParamId param;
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

