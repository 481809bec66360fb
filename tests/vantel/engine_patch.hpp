#pragma once
// Patches of real kinds for the engine's tests: two phasors at different pitches, each into a
// sine, summed by a mixer into the output module. The mixer's output is what the engine mixes
// down to the device.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine_fixture.hpp"
#include "vantel/engine/run/worker.hpp"

namespace vantel::engine::testing {

using Kind = vantel_dsp::modules::ModuleDiscriminants;

inline const std::map<std::uint64_t, Kind>& sine_patch_kinds() {
    static const std::map<std::uint64_t, Kind> kinds = {{1, Kind::Phasor}, {2, Kind::Sin},   {3, Kind::Phasor},
                                                        {4, Kind::Sin},    {5, Kind::Mixer}, {6, Kind::Out}};
    return kinds;
}

inline Kind sine_patch_kind(ModuleId m) {
    auto it = sine_patch_kinds().find(m.value);
    return it == sine_patch_kinds().end() ? Kind::Mixer : it->second;
}

inline Patch sine_patch() {
    Patch p;
    p.modules = {1, 2, 3, 4, 5, 6};
    p.cords = {{1, 2}, {3, 4}, {2, 5}, {4, 5, 0, 1}, {5, 6}};
    return p;
}

// A module of the patch as the UI ships it; the second phasor plays a fifth above the first.
inline Module sine_patch_module(std::uint64_t m) {
    Module module = Module::create(sine_patch_kind(M(m)), M(m));
    if (m == 1) module.apply_write(ParamId{0}, ParamValue{ParamValue::F32{440.0f}});
    if (m == 3) module.apply_write(ParamId{0}, ParamValue{ParamValue::F32{660.0f}});
    return module;
}

// The prepared assignment of `p` for `workers`, bringing the modules `arriving`; it mixes down
// the mixer's output when the mixer feeds the output module.
inline std::unique_ptr<PreparedAssignment> sine_assignment_of(FullAssignment a, const Patch& p,
                                                              const std::vector<std::uint64_t>& arriving,
                                                              std::uint64_t generation,
                                                              SubBlockPreset preset = SubBlockPreset::Samples64) {
    for (std::uint64_t m : arriving) a.arrivals.push_back(sine_patch_module(m));
    a.output_module = M(6);
    a.mixdown_source = socket(p, 5);
    a.generation = generation;
    std::vector<ParamAddress> floating;
    for (std::uint64_t m : p.modules)
        if (sine_patch_kind(M(m)) == Kind::Phasor) floating.push_back({M(m), ParamId{0}});
    return std::make_unique<PreparedAssignment>(
        std::move(a).prepare(static_cast<std::uint8_t>(preset), floating, sine_patch_kind));
}

inline std::unique_ptr<PreparedAssignment> sine_assignment(const Patch& p, std::size_t workers,
                                                           const std::vector<std::uint64_t>& arriving,
                                                           std::uint64_t generation,
                                                           SubBlockPreset preset = SubBlockPreset::Samples64) {
    return sine_assignment_of(distributed(p, workers), p, arriving, generation, preset);
}

}  // namespace vantel::engine::testing
