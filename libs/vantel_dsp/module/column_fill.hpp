#pragma once
// One lane's column of a block set to one value: a column is walked by the short runs of lanes,
// where a store a step had cost more in its loop than in its store.
#include <cstddef>

namespace vantel_dsp::module {

// `v` into rows [from, to) of one column, `stride` values apart, four rows a step.
inline void fill_column(float* column, std::size_t stride, std::size_t from, std::size_t to, float v) noexcept {
    std::size_t r = from;
    for (; r + 4 <= to; r += 4) {
        float* y = column + r * stride;
        y[0] = v;
        y[stride] = v;
        y[2 * stride] = v;
        y[3 * stride] = v;
    }
    for (; r < to; ++r) column[r * stride] = v;
}

}  // namespace vantel_dsp::module
