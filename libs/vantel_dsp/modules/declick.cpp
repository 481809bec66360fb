/*
 * Gives FadeTime its notation names, in enumerator order, and instantiates the Declick module pack
 * with one input and one output.
 */
#include "vantel_dsp/modules/declick.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::declick::FadeTime> {
    static constexpr std::string_view name = "FadeTime";
    static constexpr std::array<std::string_view, 4> variants{"Sharp", "OpenMPT", "Soft", "Softest"};
};

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::declick::Declick, 1, 1>;
