#pragma once
// The AudioCollector kind: its settings record and its processor.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::audio_collector {

using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

// A record with no fields; its saved text is "()".
struct State final : module::settings::Settings<State> {
    template <class V>
    void fields(V&) {}
    bool operator==(const State&) const = default;
};

struct AudioCollector {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::AudioCollector;
    static constexpr module::Hooks HOOKS{module::Hook::ShapeRule};
    using State = ::vantel_dsp::modules::audio_collector::State;

    State state;
    std::uint8_t active_inputs = 8;
    std::uint8_t set_active_inputs(std::uint64_t n) {
        active_inputs = static_cast<std::uint8_t>(n < 8 ? n : 8);
        return active_inputs;
    }

    // Input 0 first, then upward, so equal signals on equal inputs sum to the same bits; with
    // nothing present the sum is a negative zero, the identity of float addition.
    module::processor::Outputs<1> tick(const module::processor::Inputs<8>& in, float) const {
        float sum = -0.0f;
        for (const auto& x : in)
            if (x) sum += *x;
        return {sum};
    }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const { return module::fixed_shape(1, 1, 1); }
};

}  // namespace vantel_dsp::modules::audio_collector

extern template class VANTEL_PACK_OF(vantel_dsp::modules::audio_collector::AudioCollector);
