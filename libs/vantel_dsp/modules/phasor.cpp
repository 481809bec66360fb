#include "vantel_dsp/modules/phasor.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::phasor::Phasor, 4, 1>;
