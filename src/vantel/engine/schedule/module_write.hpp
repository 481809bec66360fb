#pragma once
// One write the UI made for a module, held until it can be sent: with the next assignment when
// it may reshape the module, or while the audio configuration changes.
#include <variant>

#include "vantel_core/param.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::engine {

struct ModuleWrite {
    struct Param {
        vantel_core::param::ParamId param;
        vantel_core::param::ParamValue value;
        bool operator==(const Param&) const = default;
    };
    struct Toggle {
        vantel_core::param::ToggleId toggle;
        bool on = false;
        bool operator==(const Toggle&) const = default;
    };
    std::variant<Param, Toggle> v;
    bool operator==(const ModuleWrite&) const = default;
};

// A parameter that strikes rather than sets: KeyPoly's note events (128 to 255) and the
// Machine's pad strikes (64 plus the pad). Each acts once, so it is never held, saved, sent
// again or ramped.
bool is_trigger(vantel_dsp::modules::ModuleDiscriminants kind, vantel_core::param::ParamId param) noexcept;

}  // namespace vantel::engine
