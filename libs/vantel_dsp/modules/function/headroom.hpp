#pragma once
// The Headroom kind: a modulation scaled by the room left between a position and a ceiling.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/policy_lane.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::headroom {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 ceiling = ClampedF32::make(1.0f, 0.0f, 1.0f);

    template <class V>
    void fields(V& v) {
        v.required("ceiling", ceiling);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, ceiling);
    }
    bool operator==(const State&) const = default;
};

// Where the processor has AVX a standing room's columns take the AVX encoding, else the SSE2 one;
// both give the same bits. The tests check each against `scaled` of every value, so they choose
// here: answers whether the AVX encoding is taken from now on (never where the processor lacks it).
bool take_avx_kernels(bool wanted) noexcept;

struct Headroom {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Headroom;
    static constexpr module::Hooks HOOKS{module::Hook::FixedPoint};
    static constexpr bool COMBINING = true;
    // It reads and publishes the voice masks' further word (voices 64 to 127).
    static constexpr bool FOLLOWS_VOICES_PAST_64 = true;
    // The position's combined rows are read only up to its repeat record, in the blocks
    // `combined_rows_past_record_unread` tells; the modulation's, every one.
    static constexpr std::uint64_t COMBINED_ROWS_PAST_RECORD_UNREAD = 0b01;
    using State = ::vantel_dsp::modules::headroom::State;

    State state;

    // Input 0 is the position, input 1 the modulation; an unplugged one counts as 0.
    module::processor::Outputs<1> tick(const module::processor::Inputs<2>& in, float) const {
        return {scaled(state.ceiling.value, in[0].value_or(0.0f), in[1].value_or(0.0f))};
    }
    static float scaled(float ceiling, float position, float modulation) noexcept {
        return room(ceiling, position) * modulation;
    }
    // What `scaled` multiplies the modulation by: a block whose position stands works it out once.
    static float room(float ceiling, float position) noexcept {
        float room = ceiling - std::fabs(position);
        // A NaN position leaves no room either.
        if (!(room > 0.0f)) room = 0.0f;
        return room;
    }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
    // The block at once, bit for bit what `tick` gives each sample; a voice whose modulation is
    // silent is +0 and costs nothing. Declines an input whose lanes meet the module's lanes other
    // than one for all or lane for lane.
    std::optional<std::uint64_t> process_wide(module::io::WideContext<2, 1>& ctx) const;
    // Of the position, the lanes of the voices its modulation may sound in, where the block is
    // read lane for lane and the modulation in place: a silent modulation scales any room to +0,
    // so the block reads no other lane of it, and a sum known finite leaves them uncombined. In
    // a track of continued notes most of the voices have no pan envelope running.
    module::io::VoiceMask combined_voices(const module::policy_lane::CombineAsk& ask) const;
    // The same of lanes 64 to 127.
    module::io::VoiceMask combined_voices_high(const module::policy_lane::CombineAsk& ask) const;
    // Whether a block so asked reads its summed position only up to the position's record: where
    // `process_wide` takes the block (both inputs lane for lane, no modulation lane left out, no
    // position lane left out that its modulation may sound in). A block it declines is read row
    // by row, every row of the position; its rows are then written whole.
    bool combined_rows_past_record_unread(const module::policy_lane::CombineAsk& ask) const;
    // Room is never past 1, so a block scaling a modulation of bounded magnitude stays bounded:
    // the summed CV it feeds need not read it to know it finite.
    bool output_bounded(std::size_t) const { return block_bounded_; }
    // A block is its inputs and settings alone (`block_bounded_` is set and read within one):
    // every block is its own fixed point.
    bool fixed_point() const { return true; }

    // Whether the last block `process_wide` wrote had a modulation of bounded magnitude.
    mutable bool block_bounded_ = false;
};

}  // namespace vantel_dsp::modules::headroom

extern template class VANTEL_PACK_OF(vantel_dsp::modules::headroom::Headroom);
