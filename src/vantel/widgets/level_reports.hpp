#pragma once
// The engine's level reports as the meters take them: a level series as a meter's `Series`,
// and the rows of a range's levels staged one value at a time.
#include "vantel/widgets/meter.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel::widgets::meter {

// Borrows the series' samples: the view lives as long as the payload.
inline Series series_of(const vantel_dsp::ViewPayload::LevelSeries& s) {
    return Series{s.values.buf(), s.stride, s.lanes, s.sample_rate, s.pairing != 0, s.start};
}

// Every value of the rows with the instant it is heard.
inline void push_levels(RangeLevel& level, const vantel_dsp::ViewPayload::RangeLevels& report) {
    for (const auto& [value, at] : report.rows.readings()) level.push_level(value, at);
}

}  // namespace vantel::widgets::meter
