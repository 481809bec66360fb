/*
 * Instantiates the mixer's ModulePack, members included, in this translation unit.
 */
#include "vantel_dsp/modules/mixer.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::mixer::Mixer, 32, 1>;
