#pragma once
// A port's rows compared over only the lanes a block reads: lanes past those are neither needed
// nor, often, written by their writer in this block, and loading them costs what comparing them
// does.
#include <cstddef>

namespace vantel_dsp::module::io {

struct PortBuf;

// True when no row from `from` to `to` - 1 differs from the row before it in its first `width`
// lanes (NaN differs); `PortBuf::steady_from` is this over all the port's lanes. The rows the
// port's repeat record covers are not read.
bool lanes_steady_from(const PortBuf& port, std::size_t from, std::size_t to, std::size_t width);

// True when every row of the block's first `rows` repeats the one before bit for bit, in every
// lane: one comparison of the block with itself a row on, over the rows before the writer's
// repeat record only.
bool rows_repeat_bitwise(const PortBuf& port, std::size_t rows);

}  // namespace vantel_dsp::module::io
