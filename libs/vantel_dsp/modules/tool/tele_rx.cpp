/*
 * Instantiates the TeleRx module pack that its header declares extern.
 */
#include "vantel_dsp/modules/tool/tele_rx.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

#include "vantel_dsp/modules/tool/teleport_names.hpp"

template class VANTEL_PACK_OF(vantel_dsp::modules::teleport::rx::TeleRx);
