#pragma once
// The outputs of a one-lane kind written row by row from its whole-block operation, each output
// remembering the last row that differs from the row before it, so that the block can publish
// a repeat record behind which readers need look at no row again.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/module/processor.hpp"

namespace vantel_dsp::modules {

// The last row of a column that differs bit for bit from the row before it, 0 when none does:
// a repeat record read off rows already written. The rows are compared with the last one, eight
// at a time from the end, so that a column holding still costs a few vector compares.
inline std::size_t last_change(const float* column, std::size_t rows) noexcept {
    if (rows < 2) return 0;
    using U4 = std::uint32_t __attribute__((vector_size(16)));
    using U2 = std::uint64_t __attribute__((vector_size(16)));
    const std::uint32_t last = std::bit_cast<std::uint32_t>(column[rows - 1]);
    // Rows from r on all hold the last row's bits.
    std::size_t r = rows - 1;
    while (r >= 8) {
        U4 a, b;
        std::memcpy(&a, column + r - 8, sizeof a);
        std::memcpy(&b, column + r - 4, sizeof b);
        // Tested as two 64-bit halves: fewer steps out of the vector than four lanes.
        const U2 d = reinterpret_cast<U2>((a ^ last) | (b ^ last));
        if ((d[0] | d[1]) != 0) break;
        r -= 8;
    }
    while (r > 0 && std::bit_cast<std::uint32_t>(column[r - 1]) == last) --r;
    return r;
}

// Rows 0 to rows - 1 of a packed one-lane output: `first` in row 0, `rest` in every row after.
// Where the memory still holds the output's own last whole block (its kept repeat record) and
// that block's rows from 1 on all held `rest` bit for bit, they are left as they are: a clock's
// gate or a held position stands for many blocks, and its rows need not be stored again.
inline void hold_column(const module::io::PortBufMut& out, std::size_t rows, float first, float rest) noexcept {
    if (rows == 0) return;
    float* const c = out.samples;
    c[0] = first;
    if (rows < 2) return;
    // A record of at most 2 says every row from 1 on repeats row 1 (a block of one value, or a
    // first row of its own); a shorter block publishes none, so the kept block covers these rows.
    if (out.kept_repeats_from <= 2 && std::bit_cast<std::uint32_t>(c[1]) == std::bit_cast<std::uint32_t>(rest)) return;
    std::fill_n(c + 1, rows - 1, rest);
}

template <std::size_t OUT>
class OutputRows {
public:
    template <std::size_t IN>
    explicit OutputRows(const module::io::WideContext<IN, OUT>& ctx) {
        for (std::size_t o = 0; o < OUT; ++o) {
            if (!ctx.outputs[o]) continue;
            column_[o] = ctx.outputs[o]->samples;
            stride_[o] = ctx.outputs[o]->stride;
        }
    }

    // Row r of every wired output; rows come in order from 0.
    void put(std::size_t r, const module::processor::Outputs<OUT>& y) noexcept {
        for (std::size_t o = 0; o < OUT; ++o) {
            if (!column_[o]) continue;
            column_[o][r * stride_[o]] = y[o];
            // Bit for bit: -0 after +0 is a change, and so is one NaN after another of other bits.
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(y[o]);
            if (r == 0 || bits != last_[o]) changed_[o] = r;
            last_[o] = bits;
        }
    }

    // Rows from `from` to `to` - 1 all y; rows come in order from 0.
    void fill(std::size_t from, std::size_t to, const module::processor::Outputs<OUT>& y) noexcept {
        if (from >= to) return;
        for (std::size_t o = 0; o < OUT; ++o) {
            float* c = column_[o];
            if (!c) continue;
            const std::size_t stride = stride_[o];
            const float v = y[o];
            for (std::size_t r = from; r < to; ++r) c[r * stride] = v;
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
            if (from == 0 || bits != last_[o]) changed_[o] = from;
            last_[o] = bits;
        }
    }

    // The repeat records of the rows put.
    template <std::size_t IN>
    void publish(module::io::WideContext<IN, OUT>& ctx) const noexcept {
        for (std::size_t o = 0; o < OUT; ++o) ctx.output_repeats_from[o] = changed_[o] + 1;
    }

private:
    std::array<float*, OUT> column_{};
    std::array<std::size_t, OUT> stride_{};
    std::array<std::uint32_t, OUT> last_{};
    std::array<std::size_t, OUT> changed_{};
};

}  // namespace vantel_dsp::modules
