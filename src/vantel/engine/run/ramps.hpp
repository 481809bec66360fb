#pragma once
// Parameter ramps of one worker. A float written from the UI glides to its target with a time
// constant of 1/60 s; the storage for every ramp the worker can need is prepared on the UI
// thread with the assignment, so that no ramp ever grows it on the audio path.
#include <cstddef>
#include <memory>
#include <variant>
#include <vector>

#include "vantel/engine/names.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/smoother.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::engine {

using vantel_dsp::smoother::ActiveRamp;
using vantel_dsp::smoother::RampStorage;

struct RampSet {
    // The 64-sample storage is held in place; the longer ones in records of their own.
    std::variant<RampStorage<64>, std::unique_ptr<RampStorage<128>>,
                 std::unique_ptr<RampStorage<256>>>
        storage;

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

class WorkerSmoother {
public:
    explicit WorkerSmoother(float sample_rate = 44100.0f);

    float sample_rate() const noexcept { return rate_; }
    RampSet& ramps() noexcept { return ramps_; }
    const RampSet& ramps() const noexcept { return ramps_; }

    // Starts or redirects the ramp of (module, param), or writes at once a value the setting
    // cannot glide to. The module must be in `population`.
    void set_target(ModuleId module, ParamId param, float value, Population& population);
    // Every ramp jumps to its target.
    void settle(Population& population);
    // Installs prepared, empty storage; the old, empty storage is left in `prepared`.
    void replace_storage(RampSet& prepared);
    // Drops the module's ramps unfinished.
    void remove_module(ModuleId module);
    void take_active(std::vector<ActiveRamp>& out);
    void continue_active(const ActiveRamp& ramp);
    void set_sample_rate(float rate);

private:
    RampSet ramps_;
    float rate_;
};

}  // namespace vantel::engine
