/*
 * Instantiates the pack for Trig: no inputs, one output.
 */
#include "vantel_dsp/modules/tool/trig.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::trig::Trig, 0, 1>;
