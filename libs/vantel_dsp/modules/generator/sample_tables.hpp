#pragma once
// Sample data, slot configurations and envelope banks given to the one module kind that takes
// each, and the three forms in which the slot samplers hold a set of sample slots, with the
// conversions between them: a flat table (slot n plays instrument n), a pad kit (pads with the
// instrument number of each) and slot chains (one record per playable slot, for a row of modules
// per slot).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vantel_dsp/modules/envelope/envelope_bank.hpp"
#include "vantel_dsp/sample/slot_table.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel_dsp::modules {

class Module;

// A Sampler installs the sample under the last component of the path (the whole path when it has
// none) and keeps the path as its `file_path`; every other kind only lets the sample go. Moves
// shared references only, so it may run on whichever thread owns the module.
void apply_sample(Module& module, sample::data::SharedSample sample, std::string path);
// Only a RetroMseg takes an envelope bank; it replaces its own whole.
void set_envelope(Module& module, retro_mseg::EnvelopeBank bank);
// A Roller or Machine takes a flat table, a KeyzoneSampler a key-zone configuration; the replaced
// one is released in place. Any other pairing breaks the caller's contract.
void apply_slot_config(Module& module, sample::slot_table::SlotConfig config);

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
