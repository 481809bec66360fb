/*
 * Instantiates the three-input, one-output ButterworthLpf pack that its header declares extern.
 */
#include "vantel_dsp/modules/butterworth.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::butterworth::ButterworthLpf, 3, 1>;
