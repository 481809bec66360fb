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
    std::uint64_t hash = 0;   // of every frame, warm-up included, as the engine's stereo output
};

// Plays `warmup` and then `seconds` (timed) of whole render callbacks, so the hash covers the
// same interleaved left/right frames a render of the patch writes.
ReferenceFigures reference_sines(std::size_t n, double seconds, double warmup);

}  // namespace vantel_bench
