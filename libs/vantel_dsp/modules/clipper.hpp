#pragma once
// The Clipper kind: its settings record and its processor.
// Its signal processing is still to come; until then the processor keeps the settings,
// answers the module interface and outputs nothing.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/panel.hpp"

namespace vantel_dsp::modules::clipper {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 knee = ClampedF32::make(1.0f, 0.0f, 1.0f);
    ClampedF32 softness = ClampedF32::make(0.5f, 0.0f, 1.0f);
    panel::SectionPlacement section{};

    template <class V>
    void fields(V& v) {
        v("knee", knee);
        v("softness", softness);
        v("section", section);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, knee);
        v(1, softness);
    }
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();
    bool operator==(const State&) const = default;
};

void apply_section(State& s, const ParamValue& v);
ParamValue read_section(const State& s);

struct Clipper {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Clipper;
    using State = ::vantel_dsp::modules::clipper::State;

    State state;

    // Outputs nothing until the kind's processing is built.
    module::processor::Outputs<1> tick(const module::processor::Inputs<1>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
};

}  // namespace vantel_dsp::modules::clipper

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::clipper::Clipper, 1, 1>;
