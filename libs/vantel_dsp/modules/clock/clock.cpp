#include "vantel_dsp/modules/clock/clock.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class VANTEL_PACK_OF(vantel_dsp::modules::clock::Clock);
