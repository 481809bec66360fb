#pragma once
// The lanes a port carries, laid out on three axes. Lane order: the spatial channel varies
// fastest, then the unison copy, then the voice.
#include <array>
#include <cstdint>
#include <string_view>

namespace vantel_core::notation {
template <class E>
struct EnumNames;
}

namespace vantel_dsp::stream {

// The largest lane count of any stream.
inline constexpr std::uint64_t MAX_LANES = 16384;

// Which voices of a socket's block may hold anything but +0: bit j for voice j. A clear bit
// promises that every lane of the voice is +0 in every row of the block. A block carries a
// second word beside it for voices 64 to 127 (bit j for voice 64 + j: an imported song's pools
// reach 128 voices); voices from 128 up have no bit and always may sound. A writer that does
// not look says every voice may, and one that sets the first word alone leaves the second at
// every voice.
using VoiceMask = std::uint64_t;
inline constexpr VoiceMask ALL_VOICES = ~VoiceMask{0};
// The voices a block's two words name.
inline constexpr std::uint64_t MASKED_VOICES = 128;

struct StreamShape {
    std::uint8_t spatial = 1;
    std::uint16_t voices = 1;
    std::uint16_t unison = 1;

    bool operator==(const StreamShape&) const = default;

    // spatial x voices x unison; a product of 0 counts as 1, and at most MAX_LANES.
    constexpr std::uint64_t lanes() const noexcept {
        const std::uint64_t n = std::uint64_t{spatial} * voices * unison;
        if (n == 0) return 1;
        return n > MAX_LANES ? MAX_LANES : n;
    }

    // Per axis the larger of the two counts.
    static constexpr StreamShape join(StreamShape a, StreamShape b) noexcept {
        return {a.spatial > b.spatial ? a.spatial : b.spatial, a.voices > b.voices ? a.voices : b.voices,
                a.unison > b.unison ? a.unison : b.unison};
    }

    // The lane of a source stream that feeds `lane` of a target stream: each axis index is
    // wrapped by the source's count. Counts must be at least 1 (target.voices is never divided
    // by); axes whose source count is 1 skip the division, since this runs per lane.
    static std::uint64_t map_lane(StreamShape target, StreamShape source, std::uint64_t lane);

    // Zero counts counted as 1: the lanes of one voice.
    constexpr std::uint64_t lanes_per_voice() const noexcept {
        return std::uint64_t{spatial ? spatial : std::uint8_t{1}} * (unison ? unison : 1u);
    }
};

// One axis of a stream; the order is the U8 index parameters use.
enum class StreamAxis : std::uint8_t { Unison = 0, Voices = 1, Spatial = 2 };

const char* axis_name(StreamAxis axis) noexcept;

}  // namespace vantel_dsp::stream

// Saved by variant name.
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::stream::StreamAxis> {
    static constexpr std::string_view name = "StreamAxis";
    static constexpr std::array<std::string_view, 3> variants{"Unison", "Voices", "Spatial"};
};
