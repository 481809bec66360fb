#pragma once
// How the pattern editor's view lanes name pattern channels when a block is clamped, copied or
// pasted: each lane shows the column its lane-table entry names.
#include <cstdint>
#include <span>
#include <vector>

#include "vantel_dsp/song_data.hpp"

namespace vantel::widgets::lane_map {

// The channels of view lanes first..last, in order; a lane past the table shows its own number.
std::vector<std::uint64_t> clamp_rect(std::span<const vantel_dsp::song_data::LaneInfo> lanes, std::uint64_t first,
                                      std::uint64_t last);

}  // namespace vantel::widgets::lane_map
