#include "vantel_dsp/modules/function/biuni.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::biuni::BiUni, 1, 1>;
