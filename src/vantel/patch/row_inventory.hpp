#pragma once
// What the row operations read of a patch laid out as tracker rows: a module's cords split by
// side, the tracker that drives a module, the samplers and envelopes a row drives, which row
// every module belongs to, the tracker outputs a sampler's lane can be fed from, and the
// modules an operation acts on. Only reads the world.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vantel/patch/world.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/sample/slot_table.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel::rows {

using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;

// The tracker outputs of one lane, as the sampler rows read them.
inline constexpr std::uint64_t kTapPitch = 0;
inline constexpr std::uint64_t kTapGate = 1;
inline constexpr std::uint64_t kTapInstrument = 3;
inline constexpr std::uint64_t kTapRetrigger = 4;
inline constexpr std::uint64_t kTapOffset = 5;
inline constexpr std::uint64_t kTapPan = 7;

struct Driver {
    OutputAddr source;
    std::uint64_t input = 0;
    float gain = 1.0f;
    bool operator==(const Driver&) const = default;
};

struct Destination {
    InputAddr target;
    std::uint64_t output = 0;
    float gain = 1.0f;
    bool operator==(const Destination&) const = default;
};

// Every signal cord at one module, in the order of the cord store's index for it. A cord from the
// module to itself is a driver only.
struct Wires {
    std::vector<Driver> drivers;
    std::vector<Destination> destinations;

    // The cords leaving one output: where each lands and its gain.
    std::vector<std::pair<InputAddr, float>> destinations_of(std::uint64_t output) const;
    // The source of the first cord into the input.
    std::optional<OutputAddr> driver(std::uint64_t input) const;
};

Wires wires_of(const world::World& world, ModuleId module);

// The parameter as the UI's store holds it, when it is a 32-bit float.
std::optional<float> knob(const world::World& world, ModuleId module, std::uint64_t param);

// What `output` really carries once relays and teleports are followed.
std::optional<OutputAddr> effective_source(const world::World& world, const OutputAddr& output);

// The tracker sequencer behind the first driver that leads to one; the later drivers are not
// looked at.
std::optional<ModuleId> driving_sequencer(const world::World& world, const Wires& wires);
std::optional<ModuleId> driving_sequencer(const world::World& world, ModuleId module);

// The notes a row's song can start at once: one a lane where the lanes are voices, one a pad
// where they are instruments. The tracker's voice pool is larger (each lane keeps a second voice
// for the tail of the note before), but those tails follow their lane's own notes.
std::uint64_t row_voices(const vantel_dsp::song_data::SequencerPatternData& song);

// The row's Rollers, then its Machines, then its Samplers, each kind by ascending id.
std::vector<ModuleId> row_samplers(const world::World& world, ModuleId row);

// Whether some envelope is driven by one of the rows.
bool rows_carry_an_envelope(const world::World& world, std::span<const ModuleId> rows);

// The row each module belongs to, ownership spreading one link a layer from the row sequencers
// along cords, voice-hold links, song-data links and teleport pairs. Clocks, arrangers and mixers
// belong to no row and stop the spread, as does a module that two rows reach in the same layer;
// neither is in the answer, nor is a module no row reaches.
std::map<ModuleId, ModuleId> modules_by_row(const world::World& world, std::span<const ModuleId> rows);

// The modules an operation acts on: the selection in ascending id when there is one, else the
// given module, else the module under the pointer.
std::vector<ModuleId> operation_targets(const std::set<ModuleId>& selection, std::optional<ModuleId> given,
                                        std::optional<ModuleId> under_pointer);

// The tracker output the first driver leading to a tracker really comes from.
std::optional<OutputAddr> tracker_driver(const world::World& world, const std::vector<Driver>& drivers);

// What a retype makes of the module: a Roller of a Machine, a Machine of a Roller; none for any
// other kind or a module the registry does not hold.
std::optional<vantel_dsp::modules::ModuleDiscriminants> retype_of(const world::World& world, ModuleId module);

// The VCA that carries a row's velocity, and the output driving its level.
struct Velocity {
    ModuleId vca;
    OutputAddr driver;
    bool operator==(const Velocity&) const = default;
};
// The first destination that is a VCA's input 0 whose first level driver really comes from
// `expected`.
std::optional<Velocity> velocity_vca(const world::World& world, const std::vector<std::pair<InputAddr, float>>& to,
                                     const OutputAddr& expected);
// The first destination that is a VCA's input 0.
std::optional<std::pair<InputAddr, float>> row_gain(const world::World& world,
                                                    const std::vector<std::pair<InputAddr, float>>& to);

// A table's slots that hold a sample, in slot order, with their names.
std::vector<std::pair<std::string, vantel_dsp::sample::data::SharedSample>> loaded_slots(
    const vantel_dsp::sample::slot_table::SlotTable& table);
// The slots a table needs to give each of these instrument numbers its own: at least `minimum`.
std::size_t instrument_slots_needed(std::span<const std::uint8_t> numbers, std::size_t minimum);

// The kit the tracker drives: the first Machine, by ascending id, that it drives.
std::optional<ModuleId> driven_kit(const world::World& world, ModuleId tracker);

// The output of the module feeding the gate (input 0) that carries tracker output `tap` of the
// tracker driving these wires; none when nothing there leads back to it.
std::optional<OutputAddr> track_tap(const world::World& world, const std::vector<Driver>& drivers, std::uint64_t tap);

}  // namespace vantel::rows
