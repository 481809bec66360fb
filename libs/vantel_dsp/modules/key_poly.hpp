#pragma once
// The KeyPoly kind: its settings record and its processor.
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

namespace vantel_dsp::modules::key_poly {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedU16 max_voices = ClampedU16::make(8, 1, 32);

    template <class V>
    void fields(V& v) {
        v("max_voices", max_voices);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, max_voices);
    }
    bool operator==(const State&) const = default;
};

struct KeyPoly {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::KeyPoly;
    using State = ::vantel_dsp::modules::key_poly::State;

    State state;
    voice_hold::VoiceHoldReader hold_reader;
    // Key presses and releases since the last block: (release, note).
    std::vector<std::pair<bool, std::uint8_t>> pending_notes;
    // Ids 128 to 255 carry note commands: the value above 0.5 presses note id - 128.
    void on_param_changed(ParamId id, const ParamValue& value);

    // Outputs nothing until the kind's processing is built.
    module::processor::Outputs<2> tick(const module::processor::Inputs<0>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // No voice of its own is busy until the kind's processing sounds one.
        return 0;
    }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        return ::vantel_dsp::shape_rule::ShapeRule{R::Fixed{1}, R::Param{state.max_voices.value, ParamId{0}}, R::Fixed{1}};
    }
    const voice_hold::VoiceHoldReader* voice_hold_reader() const { return &hold_reader; }
    voice_hold::VoiceHoldReader* voice_hold_reader_mut() { return &hold_reader; }
};

}  // namespace vantel_dsp::modules::key_poly

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::key_poly::KeyPoly, 0, 2>;
