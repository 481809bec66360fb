/*
 * Marks the lanes whose input is loud enough at some sample of a block and keeps them as a bit set
 * until the block ends. lanes_resized must number the voices first, because tick_mut knows its
 * lane only from the voice it is given. The set is then recorded and cleared in read_block, and
 * service_view sends the rows together with the lane count.
 */
#pragma once
// The VoiceMeter kind: once per block, which lanes of its input rose above a small magnitude;
// the panel lights one lamp per lane.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_dsp/block_readings.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::voice_meter {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

// No settings; the saved text is "()" and nothing else reads.
struct State final : module::settings::Settings<State> {
    template <class V>
    void fields(V& v) {
        v.deny_unknown_fields();
    }
    bool operator==(const State&) const = default;
};

struct VoiceMeterVoice {
    // Index of this voice's lane, set by lanes_resized; before that, a voice would light lamp 0.
    std::uint64_t lamp = 0;
    bool operator==(const VoiceMeterVoice&) const = default;
};

struct VoiceMeter {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::VoiceMeter;
    static constexpr module::Hooks HOOKS{module::Hook::LanesResized, module::Hook::ReadBlock,
                                         module::Hook::SetWatch,     module::Hook::ServiceView,
                                         module::Hook::SizeView,     module::Hook::ReconfigureView};
    using State = ::vantel_dsp::modules::voice_meter::State;
    using LaneState = VoiceMeterVoice;

    State state;
    OwnReadings<LaneSet> readings;
    // 256 lamps: lamp n is bit n mod 64 of word n / 64. Cleared after every block.
    LaneSet lit{};
    // Can exceed 256, although only the first 256 lanes have lamps.
    std::uint64_t lanes = 1;

    module::processor::Outputs<0> tick_mut(VoiceMeterVoice& v, const module::processor::Inputs<1>& in, float) {
        // An absent input or a NaN lights nothing. Lamp 70 sets bit 6 of word 1, as 70 / 64 is 1
        // and 70 % 64 is 6. Lanes from 256 up are skipped because the set has no word for them.
        if (in[0] && std::fabs(*in[0]) > 1e-4f && v.lamp < 256) lit[v.lamp / 64] |= std::uint64_t{1} << (v.lamp % 64);
        return {};
    }
    void lanes_resized(std::span<VoiceMeterVoice> voices, stream::StreamShape, stream::StreamShape) {
        // Every voice is renumbered on each resize, so the numbers run from 0 without gaps.
        for (std::size_t i = 0; i < voices.size(); ++i) voices[i].lamp = i;
        lanes = voices.size();
    }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }

    void read_block(const ReadingSpan& span, ViewBufferPool<float>&);
    void service_view(std::uint64_t, std::uint32_t, ViewSink& sink);
    void size_view(const CallbackSize& size);
    // Hands the replaced pool to the caller instead of dropping it in place.
    module::RetiredReadings reconfigure_view(const CallbackSize& size) { return {readings.reconfigure(size)}; }
    void set_watch(bool quiet) { readings.set_watch(quiet); }
};

}  // namespace vantel_dsp::modules::voice_meter

extern template class VANTEL_PACK_OF(vantel_dsp::modules::voice_meter::VoiceMeter);
