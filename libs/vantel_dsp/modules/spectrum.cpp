/*
 * Names the FftSize values for notation and instantiates the Spectrum pack.
 */
#include "vantel_dsp/modules/spectrum.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::spectrum::FftSize> {
    static constexpr std::string_view name = "FftSize";
    // In enumerator order: Fft2048 has value 2 and entry 2.
    static constexpr std::array<std::string_view, 4> variants{"Fft512", "Fft1024", "Fft2048", "Fft4096"};
};

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::spectrum::Spectrum, 1, 1>;
