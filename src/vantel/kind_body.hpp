#pragma once
// The engine's workers ask their modules through one narrow interface; this gives a module of the
// kinds that interface, so the patch a project holds can run in the engine.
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
