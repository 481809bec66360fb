#pragma once
// An imported song's Clock and the teleports that carry the clock, the arranger's jumps, the
// global volume, the tick clock and every track's song data between the left column and the rows.
#include <cstdint>
#include <string>
#include <vector>

#include "vantel_dsp/formats/imported_patch.hpp"
#include "vantel_dsp/formats/master_section.hpp"
#include "vantel_dsp/formats/patch_layout.hpp"

namespace vantel_dsp::formats::import {

// The transport teleport's channels, in transmitter input order.
enum class TransportChannel : std::uint8_t { Line, Tick, Reset, JumpPosition, JumpRow, JumpTrigger };
// The master teleport's channels, in transmitter input order.
enum class MasterChannel : std::uint8_t { GlobalVolume, Tick };

ImportedModule make_import_clock(ModuleId id, std::int32_t x, std::int32_t y, float tempo, std::uint8_t speed);
ImportedModule make_teleport(ModuleId id, bool receiver, std::string title, std::int32_t x, std::int32_t y);

struct TransportLists {
    PatchLists& patch;
    std::vector<std::pair<CrossEnd, CrossEnd>>& song_data_links;
    std::vector<std::pair<ModuleId, ModuleId>>& teleports;  // (receiver, transmitter)

    // A teleport end with the next identifier; its id.
    ModuleId teleport(bool receiver, std::string title, GridPos at);
};

void wire_import_transport(const PatchLayout& layout, const MasterSection& master, ModuleId clock, ModuleId arranger,
                           const std::vector<TrackRow>& rows, TransportLists lists);

}  // namespace vantel_dsp::formats::import
