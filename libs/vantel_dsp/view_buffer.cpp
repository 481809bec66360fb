/*
 * Works out how many rows, samples and buffers of readings one device callback needs, and when a
 * numbered reading falls. Lengths that break a rule stop the program rather than yield a wrong
 * size.
 */
#include "vantel_dsp/view_buffer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace vantel_dsp {
namespace {

// Rounds up, so a started block counts whole: 100 frames in blocks of 64 give 2.
std::size_t blocks_of(std::size_t frames, std::size_t len) { return (frames + len - 1) / len; }

}  // namespace

CallbackSize CallbackSize::make(std::size_t frames, std::size_t runs) {
    // Zero needs its own test because 0 % 64 is 0.
    if (frames == 0 || frames % 64 != 0)
        vantel_core::fatal("a callback of " + std::to_string(frames) + " frames is not a whole number of blocks");
    VANTEL_ASSERT(runs > 0, "a device block runs at least once");
    std::size_t rows = runs * frames / 64;
    return {frames, rows, rows, frames * runs};
}

CallbackSize CallbackSize::for_compiled_presets(std::size_t frames, std::size_t runs) {
    VANTEL_ASSERT(frames > 0, "a callback contains device frames");
    VANTEL_ASSERT(runs > 0, "a device tile runs at least once");
    std::size_t rows = runs * blocks_of(frames, 64);
    // The largest block can need the most samples: 100 frames at one run round up to 128, 128 and
    // 256, so 256.
    std::size_t samples = std::max(
        {runs * blocks_of(frames, 64) * 64, runs * blocks_of(frames, 128) * 128, runs * blocks_of(frames, 256) * 256});
    return {frames, rows, rows, samples};
}

std::size_t CallbackSize::buffers_in_flight() const {
    // 512 frames give ceil(9.375) + 1 = 11.
    return static_cast<std::size_t>(std::ceil(4800.0 / static_cast<double>(frames))) + 1;
}

Instant ReadingSpan::at(std::uint32_t n) const {
    Duration::rep offset = 0;
    if (__builtin_mul_overflow(period.count(), static_cast<Duration::rep>(n), &offset))
        vantel_core::fatal("overflow when multiplying duration by scalar");
    return start + Duration(offset);
}

}  // namespace vantel_dsp
