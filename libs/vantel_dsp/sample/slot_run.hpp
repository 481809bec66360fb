#pragma once
// A slot voice's run at one rate throughout, apart from the voice so that the many users of the
// slot table do not rebuild with it.
#include <cstddef>

#include "vantel_dsp/sample/slot_table.hpp"

namespace vantel_dsp::sample::slot_table {

// `v.render_run` with `rate` for every frame: the same frames and playhead, bit for bit, without
// an array of one repeated rate to fill and read.
std::size_t render_run_at(SlotVoice& v, const data::SampleData& sample, double rate, std::size_t frames,
                          InterpMode mode, float* out, std::size_t stride, bool write) noexcept;

// Where the processor has AVX the Linear mono kernel takes its AVX encoding, else the SSE2 one;
// both give the same bits. The tests check each against the frame-by-frame render, so they choose
// here: answers whether the AVX encoding is taken from now on (never where the processor lacks it).
bool take_avx_kernels(bool wanted) noexcept;

}  // namespace vantel_dsp::sample::slot_table
