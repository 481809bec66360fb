/*
 * Emits the UniBi pack's code once, for other units to link.
 */
#include "vantel_dsp/modules/function/unibi.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::unibi::UniBi, 1, 1>;
