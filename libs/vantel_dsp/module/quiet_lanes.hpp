#pragma once
// The lanes of a block that its writer's voice masks call +0 in every row, as a reader that takes
// lane min(l, stride - 1) of a port for its own lane l sees them.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "vantel_dsp/module/io.hpp"

namespace vantel_dsp::module::io {

// Of the reader's first `lanes` lanes below 128, those (bit l of word l / 64) whose port lane is
// one of a voice the masks call silent, the port having `per` lanes a voice (0 read as 1). A
// port no lane feeds reads +0 in every lane. A kind that does not follow the masks past 64
// voices reads the further word as every voice, and so finds none quiet there.
inline std::array<VoiceMask, 2> quiet_lanes(const std::optional<PortBuf>& port, std::size_t per,
                                            std::size_t lanes) noexcept {
    const std::size_t n = std::min<std::size_t>(lanes, 128);
    std::array<VoiceMask, 2> quiet{voices_below(std::min<std::size_t>(n, 64)), voices_below_high(n)};
    if (!port || port->stride == 0) return quiet;
    const std::size_t width = port->stride;
    per = std::max<std::size_t>(per, 1);
    if (per == 1 && n <= width) {
        // A lane a voice, read straight: the masks' complements.
        quiet[0] &= ~port->sounding;
        quiet[1] &= ~port->sounding_high;
        return quiet;
    }
    quiet = {};
    for (std::size_t l = 0; l < n; ++l) {
        const std::size_t voice = std::min(l, width - 1) / per;
        const bool sounds = voice < 64 ? (port->sounding >> voice & 1) != 0
                                       : voice >= 128 || (port->sounding_high >> (voice - 64) & 1) != 0;
        if (!sounds) quiet[l / 64] |= VoiceMask{1} << (l % 64);
    }
    return quiet;
}

// How many of a port's leading lanes may hold anything but +0 in a row of the block, by its
// masks, at most `live`: the lanes past the last voice they may sound in hold +0 throughout.
inline std::size_t sounding_reach(const PortBuf& port, std::size_t per, std::size_t live) noexcept {
    per = std::max<std::size_t>(per, 1);
    const std::size_t w = std::min(port.stride, live);
    // Voices from 128 up have no bit and may always sound.
    if (w > 128 * per) return w;
    const VoiceMask high = w > 64 * per ? port.sounding_high : 0;
    const auto voices =
        static_cast<std::size_t>(high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(port.sounding));
    return std::min(w, voices * per);
}

}  // namespace vantel_dsp::module::io
