#pragma once
// A dispatcher row read as flat slot records: each group of a Dispatcher playing its own Sampler,
// through an optional envelope stage and Pan onto a Mixer, becomes one `Chain`, and a whole
// dispatcher with its rows one `Implosion`, or the sentence that says why a single slot sampler
// cannot hold it. Only reads the world.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/patch/row_inventory.hpp"
#include "vantel/patch/world.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/modules/envelope/envelope_bank.hpp"
#include "vantel_dsp/sample/data.hpp"

namespace vantel::rows {

// A row's envelope stage: the one shape of the envelope's bank, the envelope and the VCA it opens.
struct ChainEnvelope {
    vantel_dsp::modules::retro_mseg::EnvelopeData shape;
    ModuleId envelope;
    ModuleId vca;
    bool operator==(const ChainEnvelope&) const = default;
};

// One dispatcher group as one slot.
struct Chain {
    ModuleId sampler;
    ModuleId mixer;
    std::uint8_t instrument = 0;
    vantel_dsp::sample::data::SharedSample sample;
    std::string name;
    // The gains along the audio path times the level of the mixer input it lands on.
    float gain = 1.0f;
    float pan = 0.0f;
    std::optional<ModuleId> pan_module;
    std::optional<OutputAddr> retrigger;
    std::optional<OutputAddr> start_offset;
    std::optional<ChainEnvelope> envelope;
};

struct Refusal {
    std::string text;
};

// The envelope stage of sampler `sampler` whose audio reaches `reached`: a VCA's input 0 whose
// level comes from a RetroMseg holding the sampler's voices with a bank of exactly one shape.
std::optional<ChainEnvelope> chain_envelope(const world::World& world, ModuleId sampler, const InputAddr& reached);

// Group `group` of dispatcher `dispatcher` (whose cords are `wires`) answering to `instrument`,
// or "Instrument {n} {reason}".
std::variant<Chain, Refusal> read_chain(const world::World& world, ModuleId dispatcher, const Wires& wires,
                                        std::uint64_t group, std::uint8_t instrument);

// Everything an implode needs of one dispatcher and the rows on its groups.
struct Implosion {
    // What the envelope stages share, when some chain has one.
    struct Envelopes {
        std::optional<bool> smooth;
        std::optional<OutputAddr> clock;
        std::optional<OutputAddr> position;
        std::optional<OutputAddr> retrigger;
        // One shape per instrument number up to the highest chain's; a disabled default between.
        std::vector<vantel_dsp::modules::retro_mseg::EnvelopeData> slots;
    };
    std::vector<Chain> chains;
    ModuleId mixer;
    std::vector<std::pair<InputAddr, float>> downstream;
    std::optional<OutputAddr> gate;
    std::optional<OutputAddr> pitch;
    std::optional<OutputAddr> selector;
    // The samplers' shared `mode` and `interp`, those the first sampler holds.
    std::vector<std::pair<vantel_core::param::ParamId, vantel_core::param::ParamValue>> settings;
    std::optional<OutputAddr> retrigger;
    std::optional<OutputAddr> start_offset;
    std::optional<Envelopes> envelopes;
};

std::variant<Implosion, Refusal> read_implosion(const world::World& world, ModuleId dispatcher);

}  // namespace vantel::rows
