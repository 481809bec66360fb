/*
 * Emits the five-input, one-output RetroMseg pack declared extern by its header.
 */
#include "vantel_dsp/modules/retro_mseg.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::retro_mseg::RetroMseg, 5, 1>;
