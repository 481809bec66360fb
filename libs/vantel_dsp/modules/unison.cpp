/*
 * Compiles the Unison pack's explicit instantiation, one input and three outputs, and gives Spread
 * its notation names.
 */
#include "vantel_dsp/modules/unison.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::unison::Spread> {
    static constexpr std::string_view name = "Spread";
    // Same order as the enumerators.
    static constexpr std::array<std::string_view, 3> variants{"Equal", "Alternate", "Prime"};
};

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::unison::Unison, 1, 3>;
