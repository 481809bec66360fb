/*
 * Builds pad maps with their inverse table and finds the next order position that can be played,
 * wrapping at the end of the order.
 */
#include "vantel_dsp/song_data.hpp"

#include <algorithm>

namespace vantel_dsp::song_data {

PadMap PadMap::from(std::vector<std::uint8_t> pads) {
    PadMap m;
    if (!pads.empty()) {
        m.first_pad.assign(static_cast<std::size_t>(*std::max_element(pads.begin(), pads.end())) + 1, std::nullopt);
        for (std::size_t i = 0; i < pads.size(); ++i) {
            // Pads {3, 1, 3} give four entries: 1 maps to pad 1, 3 to pad 0, while 0 and 2 stay
            // empty.
            auto& entry = m.first_pad[pads[i]];
            if (!entry) entry = i;
        }
    }
    m.pads = std::move(pads);
    return m;
}

std::optional<std::size_t> SequencerPatternData::playing_position_from(std::size_t start) const noexcept {
    const std::size_t n = sequence.size();
    for (std::size_t i = 0; i < n; ++i) {
        // An empty order never reaches this modulo, and a start past the end wraps.
        const std::size_t p = (start % n + i) % n;
        const auto& ref = sequence[p].ref;
        if (ref && ref->index < patterns.size()) return p;
    }
    return std::nullopt;
}

PadMap SequencerPatternData::named_pads() const {
    std::uint8_t highest = 0;
    for (const auto& p : patterns)
        for (const auto& c : p.cells) highest = std::max(highest, c.instrument);
    std::vector<std::uint8_t> pads(std::size_t{highest} + 1);
    for (std::size_t i = 0; i < pads.size(); ++i) pads[i] = static_cast<std::uint8_t>(i);
    return PadMap::from(std::move(pads));
}

}  // namespace vantel_dsp::song_data
