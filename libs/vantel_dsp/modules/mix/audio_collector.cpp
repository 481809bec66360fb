/*
 * Instantiates the AudioCollector pack that the header declares extern.
 */
#include "vantel_dsp/modules/mix/audio_collector.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class VANTEL_PACK_OF(vantel_dsp::modules::audio_collector::AudioCollector);
