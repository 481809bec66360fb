#pragma once
// The Roller kind: its settings record and its processor.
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
#include "vantel_dsp/modules/generator/sample_player.hpp"
#include "vantel_dsp/sample/slot_table.hpp"

namespace vantel_dsp::modules::roller {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

enum class TriggerMode : std::uint8_t { Gate, Trig };

enum class Interp : std::uint8_t { Nearest, Linear, Hermite, Sinc };

enum class SlotChange : std::uint8_t { NextNote, LoopEnd, AtOnce };

struct State final : module::settings::Settings<State> {
    TriggerMode mode = TriggerMode::Gate;
    Interp interp = Interp::Linear;
    SlotChange slot_change = SlotChange::NextNote;
    std::uint16_t viewed_slot = 0;

    template <class V>
    void fields(V& v) {
        v("mode", mode);
        v("interp", interp);
        v("slot_change", slot_change);
        v("viewed_slot", viewed_slot);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, choice<2>(mode));
        v(1, choice<4>(interp));
        v(2, choice<3>(slot_change));
        v(3, plain(viewed_slot));
    }
    bool operator==(const State&) const = default;
};

struct Roller : SamplePlayer {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Roller;
    static constexpr module::Hooks HOOKS{module::Hook::SetSampleRate, module::Hook::ShapeRule, module::Hook::VoiceHoldReader, module::Hook::VoiceHoldReaderMut, module::Hook::VoiceHoldWriter};
    using State = ::vantel_dsp::modules::roller::State;

    State state;
    // Slot n plays instrument number n; none until a table is installed.
    sample::slot_table::SharedTable table;

    // Voices keep playing what they play; the old table is released here.
    void set_table(sample::slot_table::SharedTable next) { table = std::move(next); }

    // Its signal comes only from the block path.
    module::processor::Outputs<1> tick(const module::processor::Inputs<5>&, float) const { return {}; }
};

}  // namespace vantel_dsp::modules::roller

extern template class VANTEL_PACK_OF(vantel_dsp::modules::roller::Roller);
