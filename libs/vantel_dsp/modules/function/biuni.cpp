/*
 * Explicitly instantiates the module pack for `BiUni` in this translation unit.
 */
#include "vantel_dsp/modules/function/biuni.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class VANTEL_PACK_OF(vantel_dsp::modules::biuni::BiUni);
