#pragma once
// The Mixer kind: 32 inputs, each with its own level, summed into one output.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "vantel_dsp/module/input_policy.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::mixer {

inline constexpr std::size_t kInputs = 32;

// Neighbouring stereo voices of the sum summed a row of both at once in the AVX encoding from now
// on where `wanted` and the processor has it, else each voice alone; both give the same bits.
// Answers whether it is taken (a test's choice of encoding).
bool take_avx_kernels(bool wanted) noexcept;

// The 32 input numbers, walked from either end: front counts the numbers taken from 0 up,
// back those taken from 31 down, and the walk ends where they meet.
class InputIter {
public:
    constexpr std::optional<std::size_t> next() noexcept {
        if (front_ + back_ >= kInputs) return std::nullopt;
        return front_++;
    }
    constexpr std::optional<std::size_t> next_back() noexcept {
        if (front_ + back_ >= kInputs) return std::nullopt;
        return kInputs - 1 - back_++;
    }
    // Skips `k` numbers from the front, then takes the next.
    constexpr std::optional<std::size_t> nth(std::size_t k) noexcept {
        front_ += std::min(k, len());
        return next();
    }
    constexpr std::size_t len() const noexcept { return front_ + back_ >= kInputs ? 0 : kInputs - (front_ + back_); }

private:
    std::size_t front_ = 0;
    std::size_t back_ = 0;
};

// "InputIter { len: 32 }"
std::string debug_string(const InputIter& inputs);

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
    // It reads and publishes the voice masks' further word (voices 64 to 127).
    static constexpr bool FOLLOWS_VOICES_PAST_64 = true;

    State state;

    // Every input takes one cord, with no attenuator of its own.
    static void input_policies(std::span<module::InputPolicy, kInputs> out) {
        for (auto& p : out) p = module::InputPolicy{};
    }

    module::processor::Outputs<1> tick(const module::processor::Inputs<kInputs>& in, float) const {
        float sum = 0.0f;
        for (InputIter inputs; auto i = inputs.next();)
            if (in[*i]) sum += *in[*i] * state.amps[*i];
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

extern template class VANTEL_PACK_OF(vantel_dsp::modules::mixer::Mixer);
