#pragma once
// A loaded sample: its frames, shared by reference count between the UI, the tasks thread and
// the engine, and never changed once shared.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantel_dsp::sample::data {

struct SampleData {
    std::vector<float> samples;  // interleaved by channel
    std::uint16_t channels = 1;

    std::size_t frames() const noexcept { return channels == 0 ? 0 : samples.size() / channels; }
};

using SharedSample = std::shared_ptr<const SampleData>;

}  // namespace vantel_dsp::sample::data
