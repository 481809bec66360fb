#pragma once
// The song-data side channel as the module framework sees it: the tracker sequencer's song,
// shared by reference count, the interface of the modules that follow a song, and the pieces of a
// song that the sampler kinds share with it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vantel_dsp::song_data {

// A tracker song: patterns, order list, lanes and song-wide values. Its contents belong to the
// song model; the framework only moves it around by reference.
struct SequencerPatternData {
    bool operator==(const SequencerPatternData&) const = default;
};

using SharedSong = std::shared_ptr<const SequencerPatternData>;

class SongDataConsumer {
public:
    virtual ~SongDataConsumer() = default;
    // One optional song per track; answers the list it replaces.
    virtual std::vector<std::optional<SharedSong>> set_tracks(std::vector<std::optional<SharedSong>> tracks) = 0;
};

// The instrument number each pad of a kit plays, with the first pad of each instrument.
struct PadMap {
    std::vector<std::uint8_t> pads;
    std::vector<std::optional<std::size_t>> first_pad;  // largest instrument number + 1 entries

    static PadMap from(std::vector<std::uint8_t> pads);
    bool operator==(const PadMap&) const = default;
};

}  // namespace vantel_dsp::song_data
