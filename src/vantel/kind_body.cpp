#include "vantel/kind_body.hpp"

#include <utility>

#include "vantel_dsp/modules/module.hpp"

namespace vantel::kind_body {

// The engine's workers run the module object itself, so a module crosses unchanged.
engine::Module engine_module(vantel_dsp::modules::Module module) { return module; }

engine::ModuleDiscriminants schedule_kind(vantel_dsp::modules::ModuleDiscriminants kind) { return kind; }

}  // namespace vantel::kind_body
