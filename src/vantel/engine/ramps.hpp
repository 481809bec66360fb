#pragma once
// A worker's ramp storage for one sub-block preset, prepared on the UI thread with room for
// every float setting of the modules the worker will own, so that a ramp never grows it.
#include <cstddef>
#include <memory>
#include <variant>

#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/smoother.hpp"

namespace vantel::engine {

struct RampSet {
    // The 64-sample storage is held in place; the longer ones in records of their own.
    std::variant<vantel_dsp::smoother::RampStorage<64>,
                 std::unique_ptr<vantel_dsp::smoother::RampStorage<128>>,
                 std::unique_ptr<vantel_dsp::smoother::RampStorage<256>>>
        storage;

    static RampSet with_capacity(vantel_dsp::buffer::SubBlockPreset preset, std::size_t count);

    vantel_dsp::buffer::SubBlockPreset preset() const;
    std::size_t capacity() const;
    std::size_t size() const;
};

}  // namespace vantel::engine
