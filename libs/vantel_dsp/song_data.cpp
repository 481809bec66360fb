#include "vantel_dsp/song_data.hpp"

#include <algorithm>

namespace vantel_dsp::song_data {

PadMap PadMap::from(std::vector<std::uint8_t> pads) {
    PadMap m;
    if (!pads.empty()) {
        m.first_pad.assign(static_cast<std::size_t>(*std::max_element(pads.begin(), pads.end())) + 1, std::nullopt);
        for (std::size_t i = 0; i < pads.size(); ++i) {
            auto& entry = m.first_pad[pads[i]];
            if (!entry) entry = i;
        }
    }
    m.pads = std::move(pads);
    return m;
}

}  // namespace vantel_dsp::song_data
