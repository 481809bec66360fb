/*
 * Explicitly instantiates the module pack for `Fold` in this translation unit.
 */
#include "vantel_dsp/modules/fold.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::fold::Fold, 1, 1>;
