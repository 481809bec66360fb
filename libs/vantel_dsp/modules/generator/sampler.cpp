#include "vantel_dsp/modules/generator/sampler.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp::modules::sampler {

std::optional<SamplerViewMsg> MessageQueue::push(SamplerViewMsg msg) noexcept {
    std::optional<SamplerViewMsg> dropped;
    if (size_ == kRoom) dropped = pop();
    slots_[(head_ + size_) % kRoom].emplace(std::move(msg));
    ++size_;
    return dropped;
}

std::optional<SamplerViewMsg> MessageQueue::pop() noexcept {
    if (size_ == 0) return std::nullopt;
    std::optional<SamplerViewMsg> out = std::move(slots_[head_]);
    slots_[head_].reset();
    head_ = (head_ + 1) % kRoom;
    --size_;
    return out;
}

void MessageQueue::push_front(SamplerViewMsg msg) noexcept {
    VANTEL_ASSERT(size_ < kRoom, "a message put back has the room it was taken from");
    head_ = (head_ + kRoom - 1) % kRoom;
    slots_[head_].emplace(std::move(msg));
    ++size_;
}

SampleSwap Sampler::set_sample(sample::data::SharedSample loaded, std::string name) noexcept {
    SampleSwap swap;
    swap.dropped = messages.push(SamplerViewMsg{SamplerViewMsg::SampleLoaded{std::move(name), loaded}});
    swap.previous = std::exchange(sample, std::move(loaded));
    return swap;
}

std::optional<std::uint64_t> Sampler::process_wide(module::io::WideContext<4, 1>& ctx, std::span<SlotVoice> voices) {
    if (!ctx.outputs[0]) return std::nullopt;
    const std::size_t n = voices_in_block(voices.size(), ctx.lanes);
    const auto played = voices.first(n);
    const auto& gate = ctx.inputs[0];
    const auto& cv = ctx.inputs[1];
    const auto& retrigger = ctx.inputs[2];
    const auto& offset = ctx.inputs[3];
    if (!sample || sample->frames == 0) {
        acknowledge_silent_notes(played, gate, retrigger, ctx.rows, hold_writer);
        count_live<SlotVoice>(voices);
        return 0;
    }
    const sample::data::SampleData& s = *sample;
    const SamplerMode mode = state.mode;
    const InterpMode interp = state.interp;
    const double speed = static_cast<double>(s.sample_rate) / static_cast<double>(sample_rate);
    float* out = ctx.outputs[0]->samples;
    const std::size_t stride = ctx.outputs[0]->stride;
    const auto same = [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    };
    std::array<double, buffer::samples(buffer::SubBlockPreset::Samples256)> rates;
    VANTEL_ASSERT(ctx.rows <= rates.size(), "a block has at most the largest preset's rows");
    // Voices of one sampler never touch each other, so each runs its whole block in turn.
    module::io::VoiceMask played_any = 0;
    for (std::size_t j = 0; j < n; ++j) {
        SlotVoice& v = played[j];
        const auto g = voice_lane(gate, j, 0.0f);
        const auto p = voice_lane(cv, j, 0.0f);
        const auto r = voice_lane(retrigger, j, 0.0f);
        const auto o = voice_lane(offset, j, 0.0f);
        for (std::size_t f = 0; f < ctx.rows;) {
            const float level = g.at(f);
            const float again = r.at(f);
            const float pitch = p.at(f);
            if (note_starts(v, level, again)) {
                count_note(j);
                forget_seen(j);
                v.start(0, {1.0f, 1.0f}, start_position(o.at(f), s.frames));
            }
            release(v, j, mode, level);
            const double rate = pitch_ratio(v, static_cast<double>(pitch)) * speed;
            // The rows after whose gate, retrigger and pitch repeat this row's bits start and
            // release nothing and keep the rate, so the voice renders them in one run.
            std::size_t end = f + 1;
            while (end < ctx.rows && same(g.at(end), level) && same(r.at(end), again) && same(p.at(end), pitch)) ++end;
            const std::size_t count = end - f;
            std::fill_n(rates.begin(), count, rate);
            float* row = out + f * stride + 2 * j;
            std::size_t k = 0;
            while (k < count) {
                const std::size_t done =
                    v.render_run(s, rates.data() + k, count - k, interp, row + k * stride, stride, true);
                if (done == 0) break;
                played_any |= voice_hold::voice_bit(j);
                k += done;
            }
            // The rows past the sound stay +0, which a voice the memory holds only silence for
            // has already.
            if (j >= 64 || (ctx.outputs[0]->held & voice_hold::voice_bit(j)) != 0) {
                for (; k < count; ++k) {
                    row[k * stride] = 0.0f;
                    row[k * stride + 1] = 0.0f;
                }
            }
            f = end;
        }
    }
    report_notes();
    count_live<SlotVoice>(voices);
    ctx.output_sounding[0] = played_any;
    return 2 * n;
}

void Sampler::read_block(const ReadingSpan& span, ViewBufferPool<float>&, std::span<const SlotVoice> voices) {
    std::optional<Playhead> at;
    if (sample && sample->frames > 0 && !voices.empty()) at = voices[0].playhead(sample->frames);
    record(span, at);
}

void Sampler::service_view(std::uint64_t, std::uint32_t, ViewSink& sink) {
    readings.send(sink, [](BlockRows<std::optional<Playhead>>&& rows) {
        return ViewPayload{ViewPayload::Display{
            DisplayPayload{DisplayPayload::Sampler{SamplerPayload{SamplerPayload::Readings{std::move(rows)}}}}}};
    });
    while (auto msg = messages.pop()) {
        if (auto back = sink.send_sampler_msg(std::move(*msg))) {
            messages.push_front(std::move(*back));
            return;
        }
    }
}

}  // namespace vantel_dsp::modules::sampler

template class VANTEL_PACK_OF(vantel_dsp::modules::sampler::Sampler);
