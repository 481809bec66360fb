#include "vantel_dsp/modules/tool/attn.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::attn::Attn, 1, 1>;
