#pragma once
// What a tracker import hands the window handler: the modules of a new patch with their places,
// the cords, samples and slot configurations, the crossed links and the teleport pairs. An import
// builds these in lists of its own and moves them out whole; the open patch is never touched.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vantel_core/ids.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/sample/data.hpp"
#include "vantel_dsp/sample/slot_table.hpp"
#include "vantel_panel_decl/grid.hpp"
#include "vantel_panel_decl/orient.hpp"

namespace vantel_dsp::formats::import {

using vantel_core::ids::CordId;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using vantel_panel_decl::grid::GridPos;
using vantel_panel_decl::orient::PortFlow;

struct ImportedModule {
    modules::Module module;
    ModuleId id;
    GridPos position;
    PortFlow port_flow = PortFlow::Forward;
};

struct ImportedCord {
    std::optional<float> gain;  // none: the cord keeps the default attenuator
    OutputAddr from;
    InputAddr to;
};

// A tick-clocked envelope and the cell where its tick-clock receiver goes.
struct TickReader {
    ModuleId module;
    GridPos position;
};

struct TrackRow {
    std::vector<TickReader> tick_readers;
    ModuleId sequencer;
};

struct ImportedPatch {
    std::vector<ImportedModule> modules;
    std::vector<ImportedCord> cords;
    std::vector<std::tuple<ModuleId, sample::data::SharedSample, std::string>> samples;
    std::vector<std::pair<ModuleId, sample::slot_table::SlotConfig>> slot_configs;
    std::vector<TrackRow> track_rows;
    std::vector<std::pair<CrossEnd, CrossEnd>> song_data_links;
    std::vector<std::pair<ModuleId, ModuleId>> teleports;         // (receiver, transmitter)
    std::vector<std::pair<ModuleId, ModuleId>> voice_hold_links;  // (writer, reader)

    // The signal connections as the engine sees them once the teleports are dissolved: a cord
    // into a teleport end is dropped, and a cord out of a receiver is traced back to what feeds
    // the paired transmitter's input of the same number.
    std::vector<CordId> engine_connections() const;
};

// Identifiers handed out one at a time, in the order the modules are made.
class IdCounter {
public:
    explicit IdCounter(ModuleId first) noexcept : next_(first.value) {}
    ModuleId take() noexcept { return ModuleId{next_++}; }
    ModuleId peek() const noexcept { return ModuleId{next_}; }

private:
    std::uint64_t next_;
};

// The lists an import fills as it goes.
struct PatchLists {
    IdCounter ids;
    std::vector<ImportedModule> modules;
    std::vector<ImportedCord> cords;

    explicit PatchLists(ModuleId first) noexcept : ids(first) {}

    // A module of the kind in its default form with the next identifier, placed; its id.
    ModuleId add(modules::ModuleDiscriminants kind, GridPos at, PortFlow flow = PortFlow::Forward);
    ModuleId add(modules::Module module, GridPos at, PortFlow flow = PortFlow::Forward);
    void cord(ModuleId from, std::uint64_t output, ModuleId to, std::uint64_t input,
              std::optional<float> gain = std::nullopt);
    modules::Module& module(ModuleId id);
};

inline OutputAddr output_of(ModuleId m, std::uint64_t port) { return OutputAddr{m, {port, {}}}; }
inline InputAddr input_of(ModuleId m, std::uint64_t port) { return InputAddr{m, {port, {}}}; }

}  // namespace vantel_dsp::formats::import
