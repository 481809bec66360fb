/*
 * Instantiates the two-input, one-output ChannelMerge pack that its header declares extern.
 */
#include "vantel_dsp/modules/channel_merge.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::channel_merge::ChannelMerge, 2, 1>;
