#pragma once
// Sample data, slot configurations and envelope banks given to the one module kind that takes
// each, and the three forms in which the slot samplers hold a set of sample slots, with the
// conversions between them: a flat table (slot n plays instrument n), a pad kit (pads with the
// instrument number of each) and slot chains (one record per playable slot, for a row of modules
// per slot).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vantel_dsp/modules/envelope/envelope_bank.hpp"
#include "vantel_dsp/modules/generator/machine.hpp"
#include "vantel_dsp/modules/generator/sampler_view_msg.hpp"
#include "vantel_dsp/sample/slot_table.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel_dsp::modules {

class Module;

// The name a sample loaded from a path is shown by: the path's last component, ignoring
// separators at its end; the whole path when it has none.
std::string sample_name(const std::string& path);

// What a sample hand-over replaced or did not use, for the caller to drop off the audio path:
// the previous sample (or the one a kind without a sample did not take), the previous path, and
// the oldest panel message when a sampler's queue was full.
struct SampleLeftovers {
    sample::data::SharedSample sample;
    std::optional<std::string> path;
    std::optional<sampler::SamplerViewMsg> message;
};

// A Sampler installs the sample under `name` (the last component of `path` when not given, which
// allocates) and keeps the path as its `file_path`; every other kind only hands the sample back.
// With the name given it only moves, so it may run on whichever thread owns the module.
SampleLeftovers apply_sample(Module& module, sample::data::SharedSample sample, std::string path,
                             std::optional<std::string> name = std::nullopt);
// Only a RetroMseg takes an envelope bank; it replaces its own whole.
void set_envelope(Module& module, retro_mseg::EnvelopeBank bank);

// What a slot-configuration hand-over replaced: the previous configuration and, for a Machine,
// its previous lists.
struct SlotConfigLeftovers {
    std::optional<sample::slot_table::SlotConfig> config;
    machine::KitRoom lists;
};

// A Roller or Machine takes a flat table, a KeyzoneSampler a key-zone configuration; any other
// pairing breaks the caller's contract. A Machine given `room` made for the kit's pads allocates
// nothing, so the hand-over may run on the worker that owns the module.
SlotConfigLeftovers apply_slot_config(Module& module, sample::slot_table::SlotConfig config,
                                      std::optional<machine::KitRoom> room = std::nullopt);

// Makes a configuration fit to send to a player, off the audio path: a flat table whose slots
// name choke groups it does not define loses those slots' groups (a new table is built; the
// answer counts the slots changed, each reported with a warning), so no player meets one.
std::size_t drop_undefined_chokes(sample::slot_table::SlotConfig& config);
// The room a Machine needs for a configuration's pads; none for a key-zone configuration.
std::optional<machine::KitRoom> kit_room_for(const sample::slot_table::SlotConfig& config);

using sample::slot_table::SlotTable;
using song_data::PadMap;

struct SlotChain {
    std::string name;
    sample::data::SharedSample sample;  // always present
    float level = 0.0f;                 // half the sum of the slot's gains; 0 when it is not audible
    float pan = 0.0f;                   // equal-power position, -1 to +1
    std::uint8_t slot = 0;              // the instrument number that plays it
};

// Playable slots become pads in order; pad k plays the k-th playable slot's number.
std::pair<SlotTable, PadMap> kit_from_table(const SlotTable& table);
// Pad k goes to slot pads[k]; a later pad naming the same slot wins.
SlotTable table_from_kit(const SlotTable& kit, const PadMap& map);
std::vector<SlotChain> chains_from_table(const SlotTable& table);
SlotTable table_from_chains(const std::vector<SlotChain>& chains);

}  // namespace vantel_dsp::modules
