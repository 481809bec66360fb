#pragma once
// The reading records of the display kinds, as the view-event payloads carry them. Each record
// belongs to its module kind, which may add to it; they stand here so that every payload is a
// complete fixed-size type wherever a view event is made or dropped.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "vantel_dsp/modules/generator/sampler_view_msg.hpp"

namespace vantel_dsp::sample::data {
struct SampleData;
}
namespace vantel_dsp::song_data {
struct SequencerPatternData;
}

namespace vantel_dsp::modules::envelope {

// The two envelope families: AD (falls after its peak) and ADSR (holds a sustain).
struct Falls {};
struct Holds {};

// A stage of an envelope, usable as an index 0, 1, 2; only the holding family has a release.
enum class Stage : std::uint8_t { Attack, Decay, Release };

// What a voice is doing: running one of its stages, holding its sustain (holding family only),
// or resting.
enum class Phase : std::uint8_t { Attack, Decay, Release, Sustaining, Idle };

// A lane's effective stage times in seconds after modulation; only ADSR has a release and a
// sustain level.
struct LaneContour {
    float attack = 0.0f;
    float decay = 0.0f;
    float release = 0.0f;
    float sustain = 0.0f;
    bool operator==(const LaneContour&) const = default;
};

// Where a running voice stands: its phase, its level and how far in time it is through the
// current stage (0 to 1; 0 while sustaining).
struct LanePosition {
    Phase phase = Phase::Attack;
    float level = 0.0f;
    float progress = 0.0f;
    bool operator==(const LanePosition&) const = default;
};

// One lane's reading for the panel; `position` is absent while the voice is idle.
template <class Family>
struct LaneReport {
    LaneContour contour;
    std::optional<LanePosition> position;
    bool operator==(const LaneReport&) const = default;
};

}  // namespace vantel_dsp::modules::envelope

// The sampler's records stand in their own header, which the sampler kind includes.

namespace vantel_dsp::modules::roller {

// The roller's reading per block: the slot of the voice that started the latest note, and where
// that voice plays while it sounds.
struct Followed {
    std::uint64_t slot = 0;
    std::optional<sample::slot_table::Playhead> playhead;
    bool operator==(const Followed&) const = default;
};

}  // namespace vantel_dsp::modules::roller

namespace vantel_dsp::modules::retro_mseg {

// Where lane 0 stands in its shape: the tick over the shape's last tick (may pass 1) and the
// lane's last output.
struct MsegCursor {
    float position = 0.0f;
    float value = 0.0f;
    bool operator==(const MsegCursor&) const = default;
};

// The breakpoint envelope's reading per block, of lane 0: a cursor only while the lane sounds
// and its shape moves.
struct MsegReading {
    std::optional<MsegCursor> cursor;
    std::uint16_t shape = 0;
    bool operator==(const MsegReading&) const = default;
};

}  // namespace vantel_dsp::modules::retro_mseg
