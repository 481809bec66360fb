/*
 * Instantiates the MotionDetector module pack that the header declares extern.
 */
#include "vantel_dsp/modules/tool/motion_detector.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class VANTEL_PACK_OF(vantel_dsp::modules::motion_detector::MotionDetector);
