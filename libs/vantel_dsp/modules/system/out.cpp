/*
 * Instantiates the module pack for Out, one input and no outputs.
 */
#include "vantel_dsp/modules/system/out.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::out::Out, 1, 0>;
