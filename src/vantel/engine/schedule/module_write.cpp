/*
 * Tells strikes from settings by the parameter number alone, in one range per module kind; other
 * kinds have no triggers.
 */
#include "vantel/engine/schedule/module_write.hpp"

namespace vantel::engine {

bool is_trigger(vantel_dsp::modules::ModuleDiscriminants kind, vantel_core::param::ParamId param) noexcept {
    using K = vantel_dsp::modules::ModuleDiscriminants;
    if (kind == K::KeyPoly) return param.value >= 128 && param.value <= 255;
    if (kind == K::Machine) return param.value >= 64 && param.value <= 127;
    return false;
}

}  // namespace vantel::engine
