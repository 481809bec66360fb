/*
 * Emits the single instantiation of the Noise pack declared extern by its header.
 */
#include "vantel_dsp/modules/noise.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::noise::Noise, 1, 1>;
