#pragma once
// Parameter ramps of one worker. A float written from the UI glides to its target with a time
// constant of 1/60 s, in storage the assignment prepared (schedule/ramp_set.hpp).
#include <cstddef>
#include <memory>
#include <variant>
#include <vector>

#include "vantel/engine/run/names.hpp"
#include "vantel/engine/schedule/ramp_set.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/smoother.hpp"

namespace vantel::engine {

using vantel_dsp::smoother::ActiveRamp;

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
