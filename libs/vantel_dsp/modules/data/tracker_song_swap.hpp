#pragma once
// A song on its way to a playing tracker sequencer, light enough for the engine's request types.
// With lanes that change, the UI builds the new lane states and voice pool beside the song, so
// that the engine thread installs them by moving and allocates nothing; on the way back the swap
// carries what was replaced, to be dropped off the audio path.
#include <memory>

#include "vantel_dsp/song_data.hpp"

namespace vantel_dsp::modules::tracker_sequencer {

struct LaneLayout;
struct DropLayout {
    void operator()(LaneLayout* layout) const noexcept;
};
using LayoutBox = std::unique_ptr<LaneLayout, DropLayout>;

struct SongSwap {
    song_data::SharedSong song;
    LayoutBox layout;  // present when the lanes or their meaning change
};

}  // namespace vantel_dsp::modules::tracker_sequencer
