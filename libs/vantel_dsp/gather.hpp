#pragma once
// What the import and the regrouping need to know about an instrument's sample: how long it is
// and whether it loops.
#include <cstddef>
#include <vector>

namespace vantel_dsp::gather {

struct SampleShape {
    std::size_t frames = 0;
    bool looped = false;

    // A short unlooped sample is struck like a drum rather than played at pitches.
    bool is_one_shot() const noexcept { return !looped && frames >= 200 && frames <= 8000; }

    static std::vector<SampleShape> copies(std::size_t n, SampleShape shape) {
        return std::vector<SampleShape>(n, shape);
    }
    bool operator==(const SampleShape&) const = default;
};

}  // namespace vantel_dsp::gather
