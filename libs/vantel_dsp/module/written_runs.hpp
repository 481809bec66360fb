#pragma once
// The row loop of a kind that writes only the voices a mask names: `row(r, first, end)` for each
// row and each run of whole voices of `width` lanes, cut at `lanes`; where every voice is
// written, one run over all `lanes`, without cutting.
#include <algorithm>
#include <cstddef>

#include "vantel_dsp/module/io.hpp"

namespace vantel_dsp::module::io {

// `write_high`: the voices from 64 to 127 written.
template <class Row>
void for_each_written_run(VoiceMask write, VoiceMask write_high, std::size_t voices, std::size_t width,
                          std::size_t lanes, std::size_t rows, Row&& row) {
    if (all_quiet(~write, voices)) {
        for (std::size_t r = 0; r < rows; ++r) row(r, std::size_t{0}, lanes);
        return;
    }
    LaneRuns runs;
    runs.cut(write, voices, width, write_high);
    for (std::size_t r = 0; r < rows; ++r)
        for (const auto& run : runs.view()) row(r, run.first, std::min(run.end, lanes));
}

// The same runs, each handed over once for all its rows (`run(first, end)`), for a kind whose
// runs are mostly the voice or two that sound: such a run is cheaper walked down its rows than
// found again in every row.
template <class Run>
void for_each_written_span(VoiceMask write, VoiceMask write_high, std::size_t voices, std::size_t width,
                           std::size_t lanes, Run&& run) {
    if (all_quiet(~write, voices)) {
        run(std::size_t{0}, lanes);
        return;
    }
    LaneRuns runs;
    runs.cut(write, voices, width, write_high);
    for (const auto& r : runs.view())
        if (const std::size_t end = std::min(r.end, lanes); end > r.first) run(r.first, end);
}

// Those of a writer that names voices below 64 alone: every voice from 64 up written.
template <class Row>
void for_each_written_run(VoiceMask write, std::size_t voices, std::size_t width, std::size_t lanes, std::size_t rows,
                          Row&& row) {
    for_each_written_run(write, ALL_VOICES, voices, width, lanes, rows, static_cast<Row&&>(row));
}
template <class Run>
void for_each_written_span(VoiceMask write, std::size_t voices, std::size_t width, std::size_t lanes, Run&& run) {
    for_each_written_span(write, ALL_VOICES, voices, width, lanes, static_cast<Run&&>(run));
}

}  // namespace vantel_dsp::module::io
