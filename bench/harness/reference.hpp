#pragma once
// `sines N` by hand: the same phase steps, library sines, cord gains and sums in the same order
// as the patch, with nothing of the engine around them.
#include <cstddef>
#include <cstdint>

namespace vantel_bench {

struct ReferenceFigures {
    double seconds = 0.0;
    double wall = 0.0;
    std::size_t modules = 0;  // the modules of the patch it stands for
    std::uint64_t hash = 0;   // of the mono result, one float per sample
};

ReferenceFigures reference_sines(std::size_t n, double seconds);

}  // namespace vantel_bench
