#pragma once
// The Spectrum kind: collects its input for the panel's spectrum display, which does the analysis.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/modules/display/view_tap.hpp"

namespace vantel_core::notation {
template <class E>
struct EnumNames;
}

namespace vantel_dsp::modules::spectrum {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

// The display's analysis window, in samples.
enum class FftSize : std::uint8_t { Size512, Size1024, Size2048, Size4096 };

struct State final : module::settings::Settings<State> {
    FftSize fft_size = FftSize::Size1024;
    bool log_freq = true;

    template <class V>
    void fields(V& v) {
        v.required("fft_size", fft_size);
        v.required("log_freq", log_freq);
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
    static constexpr std::array<module::processor::LaneTake, 1> LANE_TAKES{module::processor::LaneTake::SumLanes};

    State state;
    view_tap::ViewTap tap;
    bool unwatched = false;
    float rate = 44100.0f;

    // The analysis runs in the display; the module only collects.
    module::processor::Outputs<1> tick_mut(module::processor::NoLaneState&, const module::processor::Inputs<1>& in,
                                           float) {
        if (!unwatched) tap.push(in[0].value_or(0.0f));
        return {0.0f};
    }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const { return module::fixed_shape(1, 1, 1); }
    void set_sample_rate(float r) { rate = r; }

    void read_block(const ReadingSpan& span, ViewBufferPool<float>&) { tap.anchor_at(span); }
    void service_view(std::uint64_t, std::uint32_t, ViewSink& sink);
    void size_view(const CallbackSize& size) { tap.size(size); }
    module::RetiredReadings reconfigure_view(const CallbackSize& size) { return {tap.reconfigure(size)}; }
    void set_watch(bool quiet) {
        unwatched = quiet;
        if (quiet) tap.close();
    }
};

}  // namespace vantel_dsp::modules::spectrum

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::spectrum::FftSize> {
    static constexpr std::string_view name = "FftSize";
    static constexpr std::array<std::string_view, 4> variants{"Size512", "Size1024", "Size2048", "Size4096"};
};

extern template class VANTEL_PACK_OF(vantel_dsp::modules::spectrum::Spectrum);
