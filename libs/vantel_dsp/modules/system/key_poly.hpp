#pragma once
// The KeyPoly kind: held keys take voices from a fixed pool, and each voice puts out its key's
// pitch and a gate on its own lane. A full pool gives a new key a free voice first, then a
// releasing one, then steals a held one in rotating order; a voice-hold link keeps a released
// voice out of the free pool until its envelope has gone quiet.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/voice_hold.hpp"

namespace vantel_dsp::modules::key_poly {

using vantel_core::param::ClampedU16;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

struct State final : module::settings::Settings<State> {
    ClampedU16 max_voices = ClampedU16::make(8, 1, 32);

    template <class V>
    void fields(V& v) {
        v.required("max_voices", max_voices);
    }
    template <class V>
    void each_param(V&& v) {
        v(0, max_voices);
    }
    bool operator==(const State&) const = default;
};

// A key press (release 0) or release (release 1) of a MIDI note.
struct NoteEvent {
    std::uint8_t release = 0;
    std::uint8_t note = 0;
    bool operator==(const NoteEvent&) const = default;
};

enum class VoiceState : std::uint8_t { Free, PendingFresh, PendingOver, Held, Releasing };

struct KeyPolyVoice {
    VoiceState state = VoiceState::Free;
    float pitch = 0.0f;
    std::uint8_t note = 0;
    bool operator==(const KeyPolyVoice&) const = default;
};

// The per-lane handle the adaptor keeps: the lane's index into the pool.
struct VoiceSlot {
    std::uint32_t index = 0;
};

// Key events are parameters 128 + note.
inline constexpr std::uint64_t FIRST_NOTE_PARAM = 128;

struct KeyPoly {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::KeyPoly;
    static constexpr module::Hooks HOOKS{module::Hook::FreshLane,         module::Hook::PreBlock,
                                         module::Hook::OnParamChanged,    module::Hook::LanesResized,
                                         module::Hook::ShapeRule,         module::Hook::VoiceHoldReader,
                                         module::Hook::VoiceHoldReaderMut};
    using State = ::vantel_dsp::modules::key_poly::State;
    using LaneState = VoiceSlot;

    State state;
    std::vector<NoteEvent> pending;
    voice_hold::VoiceHoldReader hold;
    std::uint64_t steal = 0;
    std::vector<KeyPolyVoice> voices;
    stream::StreamShape shape{};

    KeyPoly();
    static KeyPoly make() { return KeyPoly(); }

    VoiceSlot fresh_lane(std::size_t index) const { return {static_cast<std::uint32_t>(index)}; }
    void on_param_changed(ParamId id, const ParamValue& value);
    void lanes_resized(std::span<VoiceSlot> lanes, stream::StreamShape now, stream::StreamShape before);

    // The block preparation: applies the key events, reads the voice hold, settles the voices.
    void prepare_block();
    void pre_block(std::span<VoiceSlot>) { prepare_block(); }
    std::uint64_t live_voices(const stream::StreamShape&) const noexcept;

    // (pitch, gate) of one voice.
    module::processor::Outputs<2> tick_mut(VoiceSlot& slot, const module::processor::Inputs<0>&, float) const;
    std::optional<std::uint64_t> process_wide(module::io::WideContext<0, 2>& ctx) const;
    // The adaptor has run the block preparation already.
    void begin_lanes_block() {}
    std::uint64_t block_lanes(std::uint64_t, const stream::StreamShape& s, std::uint64_t capacity) const {
        return std::min<std::uint64_t>(live_voices(s) * s.lanes_per_voice(), capacity);
    }

    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        return ::vantel_dsp::shape_rule::ShapeRule{R::Fixed{1}, R::Param{state.max_voices.value, ParamId{0}},
                                                   R::Fixed{1}};
    }
    const voice_hold::VoiceHoldReader* voice_hold_reader() const { return &hold; }
    voice_hold::VoiceHoldReader* voice_hold_reader_mut() { return &hold; }

private:
    void apply(const NoteEvent& e);
};

}  // namespace vantel_dsp::modules::key_poly

extern template class VANTEL_PACK_OF(vantel_dsp::modules::key_poly::KeyPoly);
