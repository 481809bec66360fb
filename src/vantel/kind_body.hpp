#pragma once
// Where a project's modules enter the engine. The workers run the module object itself, so the
// crossing changes nothing; callers keep one place to hand modules over.
#include "vantel/engine/seams.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules {
class Module;
}

namespace vantel::kind_body {

// The module, moved into an engine module of the same identity.
engine::Module engine_module(vantel_dsp::modules::Module module);

// The scheduling facts of a kind, as the engine's preparation reads them.
engine::ModuleDiscriminants schedule_kind(vantel_dsp::modules::ModuleDiscriminants kind);

}  // namespace vantel::kind_body
