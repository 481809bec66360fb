/*
 * Emits the Sqr pack's code once, for other units to link.
 */
#include "vantel_dsp/modules/function/sqr.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::sqr::Sqr, 1, 1>;
