/*
 * Instantiates the module pack for StereoUnison, one input and one output.
 */
#include "vantel_dsp/modules/stereo_unison.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::stereo_unison::StereoUnison, 1, 1>;
