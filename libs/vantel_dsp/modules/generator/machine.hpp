#pragma once
// The Machine kind: its settings record and its processor.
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
#include "vantel_dsp/sample/slot_table.hpp"

namespace vantel_dsp::modules::machine {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

enum class TriggerMode : std::uint8_t { Gate, Trig };

enum class Interp : std::uint8_t { Nearest, Linear, Hermite, Sinc };

struct State final : module::settings::Settings<State> {
    TriggerMode mode = TriggerMode::Gate;
    Interp interp = Interp::Linear;
    std::uint16_t main_cells = 12;
    std::uint16_t cross_cells = 3;

    template <class V>
    void fields(V& v) {
        v("mode", mode);
        v("interp", interp);
        v("main_cells", main_cells);
        v("cross_cells", cross_cells);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, choice<2>(mode));
        v(1, choice<4>(interp));
    }
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();
    bool operator==(const State&) const = default;
};

void apply_main_cells(State& s, const ParamValue& v);
ParamValue read_main_cells(const State& s);
void apply_cross_cells(State& s, const ParamValue& v);
ParamValue read_cross_cells(const State& s);

struct Machine {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Machine;
    static constexpr module::Hooks HOOKS{module::Hook::OnParamChanged, module::Hook::SetSampleRate, module::Hook::ShapeRule};
    using State = ::vantel_dsp::modules::machine::State;

    State state;
    float sample_rate = 44100.0f;
    // Pads held from the panel, a bit per pad.
    std::uint64_t held_pads = 0;
    // Pad k is slot k of the kit; none until a kit is installed.
    sample::slot_table::SharedTable table;
    // The frame count of each pad's sample, 0 for a pad without one.
    std::vector<std::uint64_t> pad_frames;

    void set_table(sample::slot_table::SharedTable kit);
    // Ids 64 to 127 hold or release pad id - 64.
    void on_param_changed(ParamId id, const ParamValue& value) {
        const auto* f = value.get_if<ParamValue::F32>();
        if (f == nullptr || id.value < 64 || id.value >= 128) return;
        const std::uint64_t bit = std::uint64_t{1} << (id.value - 64);
        held_pads = f->value > 0.5f ? held_pads | bit : held_pads & ~bit;
    }

    // Outputs nothing until the kind's processing is built.
    module::processor::Outputs<1> tick(const module::processor::Inputs<5>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape& shape) const {
        // Busy while a pad is held or a sample voice plays (none does before its processing).
        return held_pads != 0 ? shape.voices : 0;
    }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        return module::fixed_shape(2, 1, 1);
    }
    void set_sample_rate(float rate) { sample_rate = rate; }
};

}  // namespace vantel_dsp::modules::machine

extern template class VANTEL_PACK_OF(vantel_dsp::modules::machine::Machine);
