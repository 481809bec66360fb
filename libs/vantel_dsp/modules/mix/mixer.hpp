#pragma once
// The Mixer kind: 32 inputs, each with its own level, summed into one output.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "vantel_dsp/module/input_policy.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::mixer {

inline constexpr std::size_t kInputs = 32;

struct State final : module::settings::Settings<State> {
    // Levels are stored as set: the knobs give 0 to 2, a tracker import may give more.
    std::array<float, kInputs> amps = [] {
        std::array<float, kInputs> a{};
        a.fill(1.0f);
        return a;
    }();

    template <class V>
    void fields(V& v) {
        v.required("amps", amps);
    }
    template <class V>
    void each_param(V&& v) {
        for (std::uint64_t i = 0; i < kInputs; ++i) v(i, module::settings::plain(amps[i]));
    }
    // A level read from a file that is not a finite number would silence or poison the whole
    // sum; it becomes unity, with a notice naming the input.
    void settle();
    bool operator==(const State&) const = default;
};

struct Mixer {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Mixer;
    using State = ::vantel_dsp::modules::mixer::State;

    State state;

    // Every input takes one cord, with no attenuator of its own.
    static void input_policies(std::span<module::InputPolicy, kInputs> out) {
        for (auto& p : out) p = module::InputPolicy{};
    }

    module::processor::Outputs<1> tick(const module::processor::Inputs<kInputs>& in, float) const {
        float sum = 0.0f;
        for (std::size_t i = 0; i < kInputs; ++i)
            if (in[i]) sum += *in[i] * state.amps[i];
        return {sum};
    }
    // The whole block in one pass over any lane count; declines only when the output has no
    // socket, and then the per-sample loops run with nowhere to write.
    std::optional<std::uint64_t> process_wide(module::io::WideContext<kInputs, 1>& ctx) const;
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
};

}  // namespace vantel_dsp::modules::mixer

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::mixer::Mixer, 32, 1>;
