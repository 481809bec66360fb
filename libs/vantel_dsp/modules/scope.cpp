/*
 * Emits the one-input, one-output Scope pack declared extern by its header.
 */
#include "vantel_dsp/modules/scope.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::scope::Scope, 1, 1>;
