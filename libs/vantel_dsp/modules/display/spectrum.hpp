/*
 * Declares a spectrum module that collects samples through TapCollector and leaves the analysis to
 * the display. Samples are pushed tick by tick, stamped at a block's end and handed over in
 * service_view with the sample rate beside them. The settings hold a window size and a switch, and
 * the names at the end give the window sizes their text form.
 */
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
#include "vantel_dsp/modules/display/tap_collector.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_core::notation {
// Declared but not defined, so the specialization below can be written without including the
// notation header.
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
        // The 4 is the number of FftSize enumerators and has to change with them.
        v(0, choice<4>(fft_size));
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, log_freq);
    }
    bool operator==(const State&) const = default;
};

struct Spectrum : view_tap::TapCollector {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Spectrum;
    // SetInputLanes is absent because the spectrum payload carries no lane count.
    static constexpr module::Hooks HOOKS{
        module::Hook::SetSampleRate, module::Hook::ShapeRule, module::Hook::ReadBlock,      module::Hook::SetWatch,
        module::Hook::ServiceView,   module::Hook::SizeView,  module::Hook::ReconfigureView};
    using State = ::vantel_dsp::modules::spectrum::State;

    State state;

    // The analysis runs in the display; the module only collects.
    void service_view(std::uint64_t, std::uint32_t, ViewSink& sink);
};

}  // namespace vantel_dsp::modules::spectrum

// A specialization has to be declared before anything instantiates EnumNames for FftSize, so it
// stands ahead of the extern template line.
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::spectrum::FftSize> {
    static constexpr std::string_view name = "FftSize";
    // Names follow the enumerator order: index 1 is Size1024, the default window.
    static constexpr std::array<std::string_view, 4> variants{"Size512", "Size1024", "Size2048", "Size4096"};
};

extern template class VANTEL_PACK_OF(vantel_dsp::modules::spectrum::Spectrum);
