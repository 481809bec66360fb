/*
 * Maps a device's channel count to a layout: one and two channels have their own kinds, and 6
 * gives Wide with 4 extra.
 */
#include "vantel/audio/output.hpp"

#include "vantel_core/fatal.hpp"

namespace vantel::audio {

OutputLayout OutputLayout::of(std::uint16_t channels) {
    VANTEL_ASSERT(channels != 0, "a device has output channels");
    if (channels == 1) return {Kind::Mono, 0};
    if (channels == 2) return {Kind::Stereo, 0};
    return {Kind::Wide, static_cast<std::uint16_t>(channels - 2)};
}

}  // namespace vantel::audio
