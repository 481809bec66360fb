#include "vantel_dsp/modules/key_poly.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::key_poly::KeyPoly, 0, 2>;
