/*
 * Instantiates the ChannelSplit pack with one input and two outputs.
 */
#include "vantel_dsp/modules/channel_split.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::channel_split::ChannelSplit, 1, 2>;
