#pragma once
// The Quantize kind: snaps a pitch (1.0 per octave) to the notes of a twelve-note scale, the
// note at or below the input when it is on, else the nearest note that is on.
#include <array>
#include <cstdint>
#include <optional>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::quantize {

using Notes = std::array<bool, 12>;

struct State final : module::settings::Settings<State> {
    // C, Eb, G and Bb.
    Notes notes{true, false, false, true, false, false, false, true, false, false, true, false};

    template <class V>
    void fields(V& v) {
        v.required("notes", notes);
    }
    template <class V>
    void each_toggle(V&& v) {
        for (std::uint64_t k = 0; k < 12; ++k) v(k, notes[k]);
    }
    bool operator==(const State&) const = default;
};

struct Quantize {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Quantize;
    using State = ::vantel_dsp::modules::quantize::State;

    State state;

    // The snap of one sample; an absent input snaps as 0. With every note off the input passes.
    static float tick(const Notes& notes, std::optional<float> input);

    module::processor::Outputs<1> tick(const module::processor::Inputs<1>& in, float) const {
        return {tick(state.notes, in[0])};
    }
    // Busy only through its inputs.
    std::uint64_t live_voices(const stream::StreamShape&) const { return 0; }
};

}  // namespace vantel_dsp::modules::quantize

extern template class VANTEL_PACK_OF(vantel_dsp::modules::quantize::Quantize);
