/*
 * Instantiates the module pack once for Delay, with four inputs and one output.
 */
#include "vantel_dsp/modules/delay.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::delay::Delay, 4, 1>;
