/*
 * Compiles the VoiceMeter pack's explicit instantiation, one input and zero outputs.
 */
#include "vantel_dsp/modules/voice_meter.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::voice_meter::VoiceMeter, 1, 0>;
