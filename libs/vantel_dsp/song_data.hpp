#pragma once
// Pieces of a tracker song that the sampler kinds share with it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantel_dsp::song_data {

// The instrument number each pad of a kit plays, with the first pad of each instrument.
struct PadMap {
    std::vector<std::uint8_t> pads;
    std::vector<std::optional<std::size_t>> first_pad;  // largest instrument number + 1 entries

    static PadMap from(std::vector<std::uint8_t> pads);
    bool operator==(const PadMap&) const = default;
};

}  // namespace vantel_dsp::song_data
