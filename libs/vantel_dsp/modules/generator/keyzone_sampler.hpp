#pragma once
// The KeyzoneSampler kind: a multi-sample instrument. At each note start a voice turns its pitch
// into a key, picks a note map by its map-select input, and plays the slot that map names for the
// key, transposed by the note the map gives it. Two output lanes per voice, as the sampler.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/generator/sample_player.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/sample/slot_table.hpp"

namespace vantel_dsp {
class ViewSink;
}

namespace vantel_dsp::modules::keyzone_sampler {

using sampler::InterpMode;
using sampler::SamplerMode;
using sampler::SlotVoice;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

struct State final : module::settings::Settings<State> {
    SamplerMode mode = SamplerMode::Gate;
    InterpMode interp = InterpMode::Linear;

    template <class V>
    void fields(V& v) {
        v.required("mode", mode);
        v.required("interp", interp);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, choice<2>(mode));
        v(1, choice<4>(interp));
    }
    bool operator==(const State&) const = default;
};

// A slot voice with the transposition its zone gave it at the note start, in octaves.
struct KeyzoneSamplerVoice {
    SlotVoice voice;
    double shift = 0.0;
};
inline SlotVoice& slot_voice(KeyzoneSamplerVoice& v) noexcept { return v.voice; }
inline const SlotVoice& slot_voice(const KeyzoneSamplerVoice& v) noexcept { return v.voice; }

// Whether the display has been told the current state.
enum class DisplayState : std::uint8_t { Pending, Sent, Off };

// The map a note start reads: with the map-select input, its rounded value through the bank's
// `by_slot` (map 0 below zero, past the list or not a number); without it, the list's first map.
sample::slot_table::MapId map_for(const sample::slot_table::NoteMapBank& bank, std::optional<float> select) noexcept;

struct KeyzoneSampler : SamplePlayer {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::KeyzoneSampler;
    static constexpr module::Hooks HOOKS{
        module::Hook::PreBlock,        module::Hook::LanesResized,       module::Hook::SetSampleRate,
        module::Hook::ShapeRule,       module::Hook::SetWatch,           module::Hook::ServiceView,
        module::Hook::VoiceHoldReader, module::Hook::VoiceHoldReaderMut, module::Hook::VoiceHoldWriter};
    using State = ::vantel_dsp::modules::keyzone_sampler::State;
    using LaneState = KeyzoneSamplerVoice;
    // It names its voices from 64 to 127 in the voice masks' further word.
    static constexpr bool FOLLOWS_VOICES_PAST_64 = true;

    KeyzoneSampler();

    State state;
    sample::slot_table::SharedKeyzone config;
    std::uint64_t heard = 0;  // slots that sounded since the last view service
    std::uint64_t sent_heard = 0;
    sample::slot_table::MapId sent_map = 0;
    sample::slot_table::MapId current_map = 0;
    DisplayState display = DisplayState::Pending;

    // Answers the replaced configuration, for the caller to drop off the audio path.
    sample::slot_table::SharedKeyzone set_config(sample::slot_table::SharedKeyzone next) noexcept {
        return std::exchange(config, std::move(next));
    }

    void pre_block(std::span<KeyzoneSamplerVoice> voices) noexcept { SamplePlayer::pre_block(voices); }
    std::optional<std::uint64_t> process_wide(module::io::WideContext<6, 1>& ctx,
                                              std::span<KeyzoneSamplerVoice> voices);
    void lanes_resized(std::span<KeyzoneSamplerVoice> voices, stream::StreamShape, stream::StreamShape) noexcept {
        count_live<KeyzoneSamplerVoice>(voices);
    }

    void service_view(std::uint64_t, std::uint32_t, ViewSink& sink);
    void set_watch(bool unwatched) noexcept;

    module::processor::Outputs<1> tick(const module::processor::Inputs<6>&, float) const { return {}; }
};

}  // namespace vantel_dsp::modules::keyzone_sampler

extern template class VANTEL_PACK_OF(vantel_dsp::modules::keyzone_sampler::KeyzoneSampler);
