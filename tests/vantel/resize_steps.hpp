#pragma once
// Every layout a kind's panel can take by resizing: the module at its defaults, then one module
// per step of each resize axis its first panel offers, with that step written.
#include <string>

#include "vantel_dsp/modules/module.hpp"

namespace vantel_test {

// `build(module, label)` builds and answers a panel; the label names the kind and the step.
template <class Build>
void at_every_resize_step(vantel_dsp::modules::ModuleDiscriminants kind, Build&& build) {
    using vantel_dsp::modules::Module;
    const std::string name(vantel_dsp::modules::name(kind));
    const Module m = Module::create(kind, vantel_core::ids::ModuleId{7});
    const auto p = build(m, name);
    if (!p.resize) return;
    for (const auto* axis : {&p.resize->axes.main, &p.resize->axes.cross}) {
        if (!*axis) continue;
        for (std::uint16_t v = (*axis)->min; v <= (*axis)->max; ++v) {
            Module resized = Module::create(kind, vantel_core::ids::ModuleId{7});
            resized.set_layout_param((*axis)->param, vantel_core::param::ParamValue::U16{v});
            build(resized, name + " at " + std::to_string(v));
        }
    }
}

}  // namespace vantel_test
