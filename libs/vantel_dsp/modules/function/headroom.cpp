#include "vantel_dsp/modules/function/headroom.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::headroom::Headroom, 2, 1>;
