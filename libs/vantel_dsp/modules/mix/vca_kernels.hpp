#pragma once
// The VCA's choice of its kernels' encoding, apart from the kind's own header: only the kind and its
// tests ask it.

namespace vantel_dsp::modules::vca {

// The walks of four neighbouring stereo voices take their AVX encoding where the processor has it,
// else the SSE2 one; both give the same bits. The tests check each against the row loop, so they
// choose here: answers whether the AVX encoding is taken from now on (never where the processor
// lacks it).
bool take_avx_kernels(bool wanted) noexcept;

}  // namespace vantel_dsp::modules::vca
