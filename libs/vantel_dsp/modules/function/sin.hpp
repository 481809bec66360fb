#pragma once
// The Sin kind: sin(2 pi x) of its phase input, unwrapped, lane by lane.
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/function/pointwise.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::sin {

using State = module::settings::EmptyState;

// 2 pi rounded to single precision: the argument is the phase times this, with no wrapping first.
inline constexpr float kTwoPi = 6.2831855f;

// The library sine of x times 2 pi.
inline float sine_of_phase(float x) { return std::sin(x * kTwoPi); }
// Eight sines at once: out[k] = sin(in[k]) for arguments in radians, to within a few units in the
// last place of the library sine; arguments it cannot reduce well go through the library sine.
void sin8(const float* in, float* out);

struct Sin {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Sin;
    using State = ::vantel_dsp::modules::sin::State;

    State state;

    module::processor::Outputs<1> tick(const module::processor::Inputs<1>& in, float) const {
        return {in[0] ? sine_of_phase(*in[0]) : 0.0f};
    }
    // Rows of eight or more lanes go through the vector sine eight lanes at a time.
    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 1>& ctx) const;
    // One lane's run: eight samples at a time through the vector sine; silence without an input.
    static void process(std::optional<std::span<const float>> in, std::span<float> out);
    // Busy only through its inputs.
    std::uint64_t live_voices(const stream::StreamShape&) const { return 0; }
};

}  // namespace vantel_dsp::modules::sin

extern template class VANTEL_PACK_OF(vantel_dsp::modules::sin::Sin);
