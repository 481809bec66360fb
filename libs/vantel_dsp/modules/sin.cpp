/*
 * Instantiates the module pack for Sin, one input and one output.
 */
#include "vantel_dsp/modules/sin.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::sin::Sin, 1, 1>;
