#include "vantel_dsp/modules/tool/motion_detector.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::motion_detector::MotionDetector, 1, 1>;
