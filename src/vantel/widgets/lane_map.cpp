/*
 * Lists the column of each lane from first to last inclusive; the list is empty when first is
 * above last.
 */
#include "vantel/widgets/lane_map.hpp"

namespace vantel::widgets::lane_map {

std::vector<std::uint64_t> clamp_rect(std::span<const vantel_dsp::song_data::LaneInfo> lanes, std::uint64_t first,
                                      std::uint64_t last) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t lane = first; lane <= last; ++lane) {
        out.push_back(lane < lanes.size() ? lanes[lane].lane_column : lane);
        // At this value ++lane would wrap to 0 and the loop would never end.
        if (lane == UINT64_MAX) break;
    }
    return out;
}

}  // namespace vantel::widgets::lane_map
