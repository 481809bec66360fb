/*
 * Instantiates the pack for Value: no inputs, one output.
 */
#include "vantel_dsp/modules/tool/value.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::value::Value, 0, 1>;
