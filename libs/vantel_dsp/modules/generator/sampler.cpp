#include "vantel_dsp/modules/generator/sampler.hpp"

#include <algorithm>
#include <array>

#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/modules/generator/voice_rows.hpp"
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
    const double engine_rate = static_cast<double>(sample_rate);
    float* out = ctx.outputs[0]->samples;
    const std::size_t stride = ctx.outputs[0]->stride;
    const std::size_t rows = ctx.rows;

    // The engine leaves the output uncleared before the block (`writes_whole_blocks`): the lanes the
    // block before may have left anything in are cleared wherever no frame is written over them.
    HeldLanes held(*ctx.outputs[0], n, rows);

    // The note logic runs only on rows where a gate or retrigger changes: on a repeated row it
    // would start and release nothing (the offset is read at a note start only). The pitch moves
    // the rate row by row inside a run.
    std::array<Watched, 2> watching{};
    std::size_t count = 0;
    for (const std::size_t i : {0u, 2u})
        if (const auto w = watched(ctx.inputs[i], ctx.input_live[i], n)) watching[count++] = *w;
    const std::span<const Watched> inputs(watching.data(), count);

    const VoiceLanes gate_in(gate);
    const VoiceLanes retrigger_in(retrigger);
    const VoiceLanes offset_in(offset);
    const PitchLanes pitch_in(cv);
    const auto playing = [&](const SlotVoice&) { return Playing{&s, true}; };
    module::io::VoiceMask played_any = 0;
    // The same of voices 64 to 127.
    module::io::VoiceMask played_high = 0;
    for (std::size_t f = 0; f < rows;) {
        const std::size_t next = next_change(inputs, f + 1, rows);
        // Voices of one sampler never touch each other: each renders its rows as soon as its
        // note logic has run.
        const VoiceLanes::Row gate_row = gate_in.row(f);
        const VoiceLanes::Row retrigger_row = retrigger_in.row(f);
        // A silent voice whose gate and retrigger read what they read last has nothing to do.
        for (std::size_t k = next_awake(played, 0, n, gate_row, retrigger_row); k < n;
             k = next_awake(played, k + 1, n, gate_row, retrigger_row)) {
            SlotVoice& v = played[k];
            const float g = gate_row[k];
            const float r = retrigger_row[k];
            if (note_starts(v, g, r)) {
                count_note(k);
                forget_seen(k);
                v.start(0, {1.0f, 1.0f}, start_position(offset_in.at(f, k), s.frames));
            }
            release(v, k, mode, g);
            if (v.active && render_rows(v, k, f, next, pitch_in, engine_rate, interp, out, stride, held, playing)) {
                played_any |= voice_hold::voice_bit(k);
                if (k >= 64) played_high |= voice_hold::voice_bit(k - 64);
            }
        }
        f = next;
    }
    held.finish();
    report_notes();
    count_live_after<SlotVoice>(voices, n);
    ctx.output_sounding[0] = played_any;
    // A voice from 64 up that wrote no frame is +0: `held` cleared what the block before left.
    ctx.output_sounding_high = played_high;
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
