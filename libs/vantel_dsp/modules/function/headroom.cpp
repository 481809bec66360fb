#include "vantel_dsp/modules/function/headroom.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class VANTEL_PACK_OF(vantel_dsp::modules::headroom::Headroom);
