#include "vantel_dsp/modules/mix/audio_collector.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::audio_collector::AudioCollector, 8, 1>;
