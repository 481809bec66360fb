/*
 * Emits the one-input, one-output Quantize pack declared extern by its header.
 */
#include "vantel_dsp/modules/quantize.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::quantize::Quantize, 1, 1>;
