#pragma once
// The row loop of a kind that writes only the voices a mask names: `row(r, first, end)` for each
// row and each run of whole voices of `width` lanes, cut at `lanes`; where every voice is
// written, one run over all `lanes`, without cutting.
#include <algorithm>
#include <cstddef>

#include "vantel_dsp/module/io.hpp"

namespace vantel_dsp::module::io {

template <class Row>
void for_each_written_run(VoiceMask write, std::size_t voices, std::size_t width, std::size_t lanes, std::size_t rows,
                          Row&& row) {
    if (all_quiet(~write, voices)) {
        for (std::size_t r = 0; r < rows; ++r) row(r, std::size_t{0}, lanes);
        return;
    }
    LaneRuns runs;
    runs.cut(write, voices, width);
    for (std::size_t r = 0; r < rows; ++r)
        for (const auto& run : runs.view()) row(r, run.first, std::min(run.end, lanes));
}

}  // namespace vantel_dsp::module::io
