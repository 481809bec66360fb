#include "vantel_dsp/modules/clock/clock.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::clock::Clock, 0, 4>;
