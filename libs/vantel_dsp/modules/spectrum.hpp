#pragma once
// The Spectrum kind: its settings record and its processor.
// Its signal processing is still to come; until then the processor keeps the settings,
// answers the module interface and outputs nothing.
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

namespace vantel_dsp::modules::spectrum {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

enum class FftSize : std::uint8_t { Fft512, Fft1024, Fft2048, Fft4096 };

struct State final : module::settings::Settings<State> {
    FftSize fft_size = FftSize::Fft2048;
    bool log_freq = true;

    template <class V>
    void fields(V& v) {
        v("fft_size", fft_size);
        v("log_freq", log_freq);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, choice<4>(fft_size));
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, log_freq);
    }
    bool operator==(const State&) const = default;
};

struct Spectrum {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Spectrum;
    using State = ::vantel_dsp::modules::spectrum::State;

    State state;
    float sample_rate = 44100.0f;

    // Its signal comes only from the block path.
    module::processor::Outputs<1> tick(const module::processor::Inputs<1>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        return module::fixed_shape(1, 1, 1);
    }
    void set_sample_rate(float rate) { sample_rate = rate; }
};

}  // namespace vantel_dsp::modules::spectrum

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::spectrum::Spectrum, 1, 1>;
