#pragma once
// The storage of one worker's parameter ramps, made on the UI thread with the assignment for
// every ramp the worker can need, so that no ramp ever grows it on the audio path.
#include <cstddef>
#include <memory>
#include <variant>

#include "vantel/engine/schedule/names.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/smoother.hpp"

namespace vantel::engine {

using vantel_dsp::smoother::RampStorage;

struct RampSet {
    // The 64-sample storage is held in place; the longer ones in records of their own.
    std::variant<RampStorage<64>, std::unique_ptr<RampStorage<128>>, std::unique_ptr<RampStorage<256>>> storage;

    // Empty storage of `preset` with room for `count` ramps, its memory touched here so that
    // the pages are present before a worker writes them.
    static RampSet with_capacity(SubBlockPreset preset, std::size_t count);

    SubBlockPreset preset() const;
    std::size_t capacity() const;
    std::size_t size() const;

    // Calls `f` with the storage of whichever length this set holds.
    template <class F>
    decltype(auto) visit(F&& f) {
        if (auto* s = std::get_if<0>(&storage)) return f(*s);
        if (auto* s = std::get_if<1>(&storage)) return f(**s);
        return f(*std::get<2>(storage));
    }
    template <class F>
    decltype(auto) visit(F&& f) const {
        if (const auto* s = std::get_if<0>(&storage)) return f(*s);
        if (const auto* s = std::get_if<1>(&storage)) return f(**s);
        return f(*std::get<2>(storage));
    }
};

}  // namespace vantel::engine
