/*
 * Instantiates the SampleHold pack that snh.hpp declares extern, three inputs and one output.
 */
#include "vantel_dsp/modules/snh.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::snh::SampleHold, 3, 1>;
