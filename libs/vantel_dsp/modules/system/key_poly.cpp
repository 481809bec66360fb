/*
 * Turns key parameters into per-voice pitch and gate, settling the pool once per block.
 * on_param_changed only queues events; prepare_block applies them in order, reads the voice hold
 * and moves pending voices to Held, and tick_mut or process_wide then reads the settled pool. So
 * prepare_block must run before either of them, as tick_mut asserts. A voice's index in the pool
 * is also its lane.
 */
#include "vantel_dsp/modules/system/key_poly.hpp"

#include <algorithm>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::key_poly {

namespace {
// The pool never outgrows the largest polyphony, so a worker never grows it.
constexpr std::size_t kPoolRoom = 32;
// Key events of one block before the list must grow.
constexpr std::size_t kEventRoom = 256;

bool is_pending(VoiceState s) { return s == VoiceState::PendingFresh || s == VoiceState::PendingOver; }
}  // namespace

// Starts with one voice because the pool must never be empty: prepare_block asserts it and
// tick_mut takes size() - 1.
KeyPoly::KeyPoly() {
    pending.reserve(kEventRoom);
    voices.reserve(kPoolRoom);
    voices.push_back(KeyPolyVoice{});
}

void KeyPoly::on_param_changed(ParamId id, const ParamValue& value) {
    const auto* f = value.get_if<ParamValue::F32>();
    // Only notes 0 to 127 are keys; other numbers carry no key and change nothing.
    if (f == nullptr || id.value < FIRST_NOTE_PARAM || id.value >= FIRST_NOTE_PARAM + 128) return;
    // Above 0.5 is a press, all else a release: parameter 188 at 1.0 presses note 60.
    pending.push_back(
        {static_cast<std::uint8_t>(!(f->value > 0.5f)), static_cast<std::uint8_t>(id.value - FIRST_NOTE_PARAM)});
}

void KeyPoly::lanes_resized(std::span<VoiceSlot> lanes, stream::StreamShape now, stream::StreamShape before) {
    const std::size_t n = std::max<std::size_t>(lanes.size(), 1);
    voices.resize(n);
    if (now != before && steal >= n) steal = 0;
    shape = now;
}

void KeyPoly::apply(const NoteEvent& e) {
    const std::size_t n = voices.size();
    auto holding = [&](const KeyPolyVoice& v) {
        return v.note == e.note && (v.state == VoiceState::Held || is_pending(v.state));
    };
    auto it = std::find_if(voices.begin(), voices.end(), holding);
    if (e.release) {
        if (it == voices.end()) return;
        // Pressed and released before it ever put out a gate, so it skips Releasing.
        if (it->state == VoiceState::PendingFresh) {
            it->state = VoiceState::Free;
        } else {
            it->state = VoiceState::Releasing;
        }
        return;
    }
    // A repeated press of a key that already has a voice takes no second one.
    if (it != voices.end()) return;
    auto chosen =
        std::find_if(voices.begin(), voices.end(), [](const KeyPolyVoice& v) { return v.state == VoiceState::Free; });
    if (chosen == voices.end())
        chosen = std::find_if(voices.begin(), voices.end(),
                              [](const KeyPolyVoice& v) { return v.state == VoiceState::Releasing; });
    if (chosen == voices.end()) {
        // With 8 held voices, steals take 0, 1 and so on to 7, then 0 again.
        chosen = voices.begin() + static_cast<std::ptrdiff_t>(steal % n);
        ++steal;
    }
    chosen->note = e.note;
    // A voice already pending keeps its state, so a second take in one block does not lose whether
    // it began free.
    if (chosen->state == VoiceState::Free) {
        chosen->state = VoiceState::PendingFresh;
    } else if (!is_pending(chosen->state)) {
        chosen->state = VoiceState::PendingOver;
    }
}

void KeyPoly::prepare_block() {
    VANTEL_ASSERT(!voices.empty(), "KeyPoly requires a nonempty voice pool");
    for (const NoteEvent& e : pending) apply(e);
    pending.clear();
    hold.begin_block();
    for (std::size_t i = 0; i < voices.size(); ++i) {
        KeyPolyVoice& v = voices[i];
        // The masks cover 64 voices; a shift by 64 or more would be undefined.
        const std::uint64_t bit = i < 64 ? std::uint64_t{1} << i : 0;
        if (is_pending(v.state)) {
            v.state = VoiceState::Held;
            // One unit per octave around note 69: note 60 gives -0.75.
            v.pitch = static_cast<float>(static_cast<int>(v.note) - 69) / 12.0f;
            // Forgets activity seen under the earlier key. While coupled, a later release frees
            // the voice only once its bit has been seen again and has left current.
            hold.seen &= ~bit;
        } else if (v.state == VoiceState::Releasing) {
            const bool quiet = i < 64 && (hold.current & bit) == 0 && (hold.seen & bit) != 0;
            // Uncoupled, a released voice is free again in this same pass.
            if (!hold.coupled || quiet) v.state = VoiceState::Free;
        }
    }
}

// Counts up to the highest busy voice, gaps included: with only voice 2 busy the answer is 3.
std::uint64_t KeyPoly::live_voices(const stream::StreamShape&) const noexcept {
    for (std::size_t i = voices.size(); i-- > 0;)
        if (voices[i].state != VoiceState::Free) return i + 1;
    return 0;
}

module::processor::Outputs<2> KeyPoly::tick_mut(VoiceSlot& slot, const module::processor::Inputs<0>&, float) const {
    const KeyPolyVoice& v = voices[std::min<std::size_t>(slot.index, voices.size() - 1)];
    VANTEL_ASSERT(!is_pending(v.state), "note events must be finalized by pre_block");
    switch (v.state) {
        case VoiceState::Held: return {v.pitch, 1.0f};
        case VoiceState::Releasing: return {v.pitch, 0.0f};
        default: return {0.0f, 0.0f};
    }
}

std::optional<std::uint64_t> KeyPoly::process_wide(module::io::WideContext<0, 2>& ctx) const {
    const std::size_t lanes = std::min(ctx.lanes, voices.size());
    for (std::size_t l = 0; l < lanes; ++l) {
        VoiceSlot slot{static_cast<std::uint32_t>(l)};
        const auto y = tick_mut(slot, {}, 0.0f);
        for (std::size_t o = 0; o < 2; ++o) {
            if (!ctx.outputs[o]) continue;
            const auto& out = *ctx.outputs[o];
            // The voice is settled for the whole block, so one value fills its lane in every row.
            for (std::size_t r = 0; r < ctx.rows; ++r) out.samples[r * out.stride + l] = y[o];
        }
    }
    return lanes;
}

}  // namespace vantel_dsp::modules::key_poly

template class VANTEL_PACK_OF(vantel_dsp::modules::key_poly::KeyPoly);
