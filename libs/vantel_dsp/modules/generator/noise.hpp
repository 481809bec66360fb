#pragma once
// The Noise kind: per lane a 32-bit xorshift through a one-pole colour filter, free-running or
// stepped on the rising edges of a clock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::noise {

using vantel_core::param::ClampedF32;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

struct State final : module::settings::Settings<State> {
    ClampedF32 color = ClampedF32::make(0.5f, 0.0f, 1.0f);

    template <class V>
    void fields(V& v) {
        v.required("color", color);
    }
    template <class V>
    void each_param(V&& v) {
        v(0, color);
    }
    bool operator==(const State&) const = default;
};

inline constexpr std::uint32_t kLaneZeroSeed = 0xDEADBEEFu;

// The most lanes a clocked block keeps its state for on the stack, and a held clock's block its
// last look at them.
inline constexpr std::size_t kRowWiseLanes = 256;

// Lane i's generator start: every Noise module starts its lanes alike.
std::uint32_t lane_seed(std::size_t lane);

struct NoiseVoice {
    float threshold = 0.5f;
    float last_clock = 0.0f;
    std::uint32_t rng = kLaneZeroSeed;
    float filtered = 0.0f;
    float held = 0.0f;
    bool operator==(const NoiseVoice&) const = default;
};

struct Noise {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Noise;
    static constexpr module::Hooks HOOKS{module::Hook::FreshLane, module::Hook::FixedPoint};
    // A clocked block stores only the lanes whose value differs from what the memory keeps of its
    // block before.
    static constexpr bool READS_KEPT_ROWS = true;
    // It reads its clock's and publishes its own voices 64 to 127 (the voice masks' further word).
    static constexpr bool FOLLOWS_VOICES_PAST_64 = true;
    using State = ::vantel_dsp::modules::noise::State;
    using LaneState = NoiseVoice;

    State state;

    // Input 0 is the clock; unpatched, a new value every sample.
    module::processor::Outputs<1> tick_mut(NoiseVoice& voice, const module::processor::Inputs<1>& in, float) const;
    // The block at once, bit for bit what `tick_mut` gives each sample: a lane whose clock does
    // not rise holds its value without a draw. A clocked block publishes silent the voices whose
    // every lane held +0 (none drawn yet) and repeats from the row after its last draw. Declines
    // a clock whose lanes meet the module's lanes other than one for all or lane for lane.
    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 1>& ctx, std::span<NoiseVoice> voices) const;
    // Each value is a white draw within [-1, 1] filtered by a weighted mean with the voice's
    // last, so every value stays within [-1, 1] as rounded: a summed CV it feeds (an import's
    // pan swing) need not read it to know it finite.
    bool output_bounded(std::size_t) const { return true; }
    // After a held clock's block every lane's last clock is the clock's value and every row holds
    // the lane's value, so the same clock again cannot rise anywhere: no lane draws, nothing is
    // stored and the same words are published. A block whose clock moves within it is none (the
    // same rows again would rise where they rose), nor a free-running one, which draws every row.
    bool fixed_point() const { return held_block_; }
    // An unpatched noise still runs one voice.
    std::uint64_t live_voices(const stream::StreamShape&) const { return 1; }
    // Lanes are added from their seeds; existing lanes carry on.
    NoiseVoice fresh_lane(std::size_t lane) const { return NoiseVoice{.rng = lane_seed(lane)}; }

private:
    // `process_wide` of a clocked block of at most 256 lanes; `direct`: lane for lane.
    std::uint64_t clocked_block(module::io::WideContext<1, 1>& ctx, std::span<NoiseVoice> voices, bool direct) const;
    // `clocked_block` of a clock that holds its row 0 throughout over memory that keeps the block
    // before in every row, one lane a voice.
    std::uint64_t held_clock_block(module::io::WideContext<1, 1>& ctx, std::span<NoiseVoice> voices, bool direct) const;
    // The next value of a lane: one step of its generator through the colour filter.
    float draw(NoiseVoice& voice) const noexcept;

    // What the last `held_clock_block` left: its lanes' states, its clock's row 0 (one value for a
    // clock for every lane) and the output's row 0, taken where each lane's last clock is that row's
    // and its held value the output's. A block that finds all three as they were can draw nothing
    // and has every row stored already; the copies are compared as runs of bytes, where a lane's
    // own two tests had cost some eight instructions over the 128 lanes of a wide IT track.
    // `lanes` 0: none taken.
    struct HeldLook {
        std::size_t lanes = 0;
        bool direct = false;
        module::io::VoiceMask sounding = 0;
        module::io::VoiceMask sounding_high = 0;
        std::array<NoiseVoice, kRowWiseLanes> voices;
        std::array<float, kRowWiseLanes> clock{};
        std::array<float, kRowWiseLanes> row{};
    };
    mutable HeldLook held_look_;
    // Whether the last block was a `held_clock_block`.
    mutable bool held_block_ = false;
};

}  // namespace vantel_dsp::modules::noise

extern template class VANTEL_PACK_OF(vantel_dsp::modules::noise::Noise);
