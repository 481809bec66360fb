/*
 * Emits the high-pass and low-pass packs, each with two inputs and one output.
 */
#include "vantel_dsp/modules/one_pole.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::one_pole::Hpf, 2, 1>;
template class vantel_dsp::module::ModulePack<vantel_dsp::modules::one_pole::Lpf, 2, 1>;
