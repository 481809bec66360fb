/*
 * Translates a lane number between two stream shapes by splitting it into axis indices, wrapping
 * each and reassembling them.
 */
#include "vantel_dsp/stream.hpp"

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::stream {

std::uint64_t StreamShape::map_lane(StreamShape target, StreamShape source, std::uint64_t lane) {
    VANTEL_ASSERT(
        target.spatial != 0 && target.unison != 0 && source.spatial != 0 && source.voices != 0 && source.unison != 0,
        "lane mapping runs over shapes with no zero count");
    // With target spatial 2 and unison 3, lane 9 splits into s 1, u 1, v 1; a source of spatial 1,
    // unison 2, voices 4 answers lane 3.
    std::uint64_t s = lane % target.spatial;
    const std::uint64_t rest = lane / target.spatial;
    std::uint64_t u = rest % target.unison;
    std::uint64_t v = rest / target.unison;
    s = source.spatial == 1 ? 0 : s % source.spatial;
    u = source.unison == 1 ? 0 : u % source.unison;
    v = source.voices == 1 ? 0 : v % source.voices;
    return (v * source.unison + u) * source.spatial + s;
}

const char* axis_name(StreamAxis axis) noexcept {
    switch (axis) {
        case StreamAxis::Unison: return "Unison";
        case StreamAxis::Voices: return "Voices";
        case StreamAxis::Spatial: return "Spatial";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

}  // namespace vantel_dsp::stream
