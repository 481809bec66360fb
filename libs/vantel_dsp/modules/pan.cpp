/*
 * Gives the pan laws their notation names, then emits the Pan pack.
 */
#include "vantel_dsp/modules/pan.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

// Declared ahead of the instantiation because a specialization must precede its first use.
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::pan::PanLaw> {
    static constexpr std::string_view name = "PanLaw";
    static constexpr std::array<std::string_view, 2> variants{"EqualPower", "Linear"};
};

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::pan::Pan, 2, 1>;
