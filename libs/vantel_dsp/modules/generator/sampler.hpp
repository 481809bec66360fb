#pragma once
// The Sampler kind: one shared sample played polyphonically, each input lane driving one voice
// and each voice filling a stereo pair of output lanes (2j left, 2j + 1 right). Notes start on
// gate or retrigger rises, are pitched one octave per unit of CV and can start at a frame offset.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "vantel_dsp/block_readings.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/generator/sample_player.hpp"
#include "vantel_dsp/modules/generator/sampler_view_msg.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/sample/data.hpp"

namespace vantel_dsp::modules::sampler {

using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

struct State final : module::settings::Settings<State> {
    SamplerMode mode = SamplerMode::Gate;
    InterpMode interp = InterpMode::Linear;
    std::optional<std::string> file_path;

    template <class V>
    void fields(V& v) {
        v.required("mode", mode);
        v.required("interp", interp);
        v("file_path", file_path);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, choice<2>(mode));
        v(1, choice<4>(interp));
        v(2, file_path);
    }
    bool operator==(const State&) const = default;
};

// The messages waiting for the panel, oldest first, in room made with the module: queuing never
// allocates, and a full queue hands back its oldest message for the caller to retire.
class MessageQueue {
public:
    static constexpr std::size_t kRoom = 8;

    std::optional<SamplerViewMsg> push(SamplerViewMsg msg) noexcept;
    std::optional<SamplerViewMsg> pop() noexcept;
    // Puts back a message just taken, ahead of the others.
    void push_front(SamplerViewMsg msg) noexcept;
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const SamplerViewMsg& at(std::size_t i) const noexcept { return *slots_[(head_ + i) % kRoom]; }

private:
    std::array<std::optional<SamplerViewMsg>, kRoom> slots_{};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

// What installing a sample replaced: the previous sample and, with a full queue, the oldest
// message. The caller drops them off the audio path.
struct SampleSwap {
    sample::data::SharedSample previous;
    std::optional<SamplerViewMsg> dropped;
};

struct Sampler : SamplePlayer, OneReadingPerBlock<std::optional<Playhead>> {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Sampler;
    static constexpr module::Hooks HOOKS{
        module::Hook::PreBlock,        module::Hook::LanesResized,       module::Hook::SetSampleRate,
        module::Hook::ShapeRule,       module::Hook::ReadBlock,          module::Hook::SetWatch,
        module::Hook::ServiceView,     module::Hook::SizeView,           module::Hook::ReconfigureView,
        module::Hook::VoiceHoldReader, module::Hook::VoiceHoldReaderMut, module::Hook::VoiceHoldWriter};
    using State = ::vantel_dsp::modules::sampler::State;
    using LaneState = SlotVoice;
    // It names its voices from 64 to 127 in the voice masks' further word, and clears by it.
    static constexpr bool FOLLOWS_VOICES_PAST_64 = true;

    State state;
    MessageQueue messages;
    sample::data::SharedSample sample;

    // The panel hears of the new sample; voices playing go on at their positions in it.
    SampleSwap set_sample(sample::data::SharedSample loaded, std::string name) noexcept;

    void pre_block(std::span<SlotVoice> voices) noexcept { SamplePlayer::pre_block(voices); }
    std::optional<std::uint64_t> process_wide(module::io::WideContext<4, 1>& ctx, std::span<SlotVoice> voices);
    void lanes_resized(std::span<SlotVoice> voices, stream::StreamShape, stream::StreamShape) noexcept {
        count_live<SlotVoice>(voices);
    }

    void read_block(const ReadingSpan& span, ViewBufferPool<float>&, std::span<const SlotVoice> voices);
    void service_view(std::uint64_t, std::uint32_t, ViewSink& sink);

    // Inside a feedback loop the kind is silent and its voices stand still.
    module::processor::Outputs<1> tick(const module::processor::Inputs<4>&, float) const { return {}; }
};

}  // namespace vantel_dsp::modules::sampler

extern template class VANTEL_PACK_OF(vantel_dsp::modules::sampler::Sampler);
