/*
 * Compiles the Vca pack's explicit instantiation, two inputs and one output, and gives the
 * CvCombine values their notation names.
 */
#include "vantel_dsp/modules/vca.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::vca::CvCombine> {
    static constexpr std::string_view name = "CvCombine";
    static constexpr std::array<std::string_view, 2> variants{"Multiply", "Add"};
};

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::vca::Vca, 2, 1>;
