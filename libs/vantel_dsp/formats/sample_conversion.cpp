/*
 * Turns a decoded MOD, S3M, XM or IT sample into the one shared record. Each public function works
 * out its format's loop end, loop mode and rate, has loop_of check the loop, then hands the frames
 * to convert, which rounds the rate, attaches the loops and builds the record. They differ only in
 * these inputs, and IT alone passes a sustain loop. No state is kept between calls.
 */
#include "vantel_dsp/formats/sample_conversion.hpp"

#include <cmath>

namespace vantel_dsp::formats::import {

namespace {

using sample::data::BitDepth;
using sample::data::LoopMode;
using sample::data::SampleData;
using sample::data::SampleLoop;

// A loop only when it spans at least one frame inside the data.
std::optional<SampleLoop> loop_of(std::uint64_t start, std::uint64_t end, LoopMode mode, std::uint64_t frames) {
    // The end is exclusive, and a loop past the data is dropped rather than shortened: with 100
    // frames, 40..100 stays and 40..101 gives none.
    if (mode == LoopMode::None || start >= end || end > frames) return std::nullopt;
    return SampleLoop{start, end, 0, mode};
}

sample::data::SharedSample convert(const std::vector<float>& frames, double hz, bool wide,
                                   std::optional<SampleLoop> loop, std::optional<SampleLoop> sustain = std::nullopt) {
    // Room for the loop windows up front, so that appending them moves no frames.
    const std::size_t windows = (loop ? 1 : 0) + (sustain ? 1 : 0);
    std::vector<float> values;
    values.reserve(frames.size() + windows * sample::data::kWindowFrames);
    values.assign(frames.begin(), frames.end());
    SampleData d =
        SampleData::from_values(std::move(values), 1, sample_rate_of(hz), wide ? BitDepth::I16 : BitDepth::I8);
    d.loop = loop;
    d.sustain_loop = sustain;
    // Both loops must be set before this call, as it appends their windows behind the frames.
    d.add_loop_window();
    return std::move(d).into_arc();
}

}  // namespace

std::uint32_t sample_rate_of(double hz) noexcept {
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(hz > 0)) return 0;
    const double r = std::round(hz);
    // Held before the cast, since converting a double outside the 32-bit range is undefined.
    return r >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(r);
}

sample::data::SharedSample mod_sample_to_sample_data(const mod_parser::ModSample& s) {
    // Widened before adding, so the sum cannot wrap.
    const std::uint64_t end = std::uint64_t{s.loop_start} + s.loop_length;
    // A length of 0 to 2 stands for no loop.
    const LoopMode mode = s.loop_length >= 3 ? LoopMode::Forward : LoopMode::None;
    // Finetune counts 96 steps to the octave: 0 gives 27868 Hz, 96 gives 55736.
    return convert(s.data, 27868.0 * std::exp2(s.finetune / 96.0), false,
                   loop_of(s.loop_start, end, mode, s.data.size()));
}

sample::data::SharedSample s3m_sample_to_sample_data(const s3m_parser::S3mSample& s) {
    const LoopMode mode = s.loop_on ? LoopMode::Forward : LoopMode::None;
    // The floor of 1 keeps the rate above zero when c5_speed is 0. A c5_speed of 8363 comes out as
    // 28130 Hz.
    return convert(s.data, std::max<std::uint32_t>(s.c5_speed, 1) * std::exp2(1.75), s.is_16bit,
                   loop_of(s.loop_start, s.loop_end, mode, s.data.size()));
}

sample::data::SharedSample xm_sample_to_sample_data(const xm_parser::XmSample& s) {
    // The end wraps at 32 bits as the format's own players add it: such a loop plays as none.
    const std::uint32_t end = s.loop_start + s.loop_length;
    const LoopMode mode = s.loop_type == 1 ? LoopMode::Forward : s.loop_type == 2 ? LoopMode::PingPong : LoopMode::None;
    // Finetune counts 128 steps to the semitone. With both values 0 the exponent is 21/12 = 1.75,
    // again 28130 Hz.
    const double hz = 8363.0 * std::exp2((s.relative_note + 21) / 12.0 + s.finetune / 1536.0);
    return convert(s.data, hz, s.is_16bit, loop_of(s.loop_start, end, mode, s.data.size()));
}

sample::data::SharedSample it_sample_to_sample_data(const it_parser::ItSample& s) {
    auto mode = [](bool on, bool ping_pong) {
        return !on ? LoopMode::None : ping_pong ? LoopMode::PingPong : LoopMode::Forward;
    };
    // One octave below the S3M factor: 8363 gives 14065 Hz. The two loops are checked apart, so a
    // bad sustain loop does not cost the main one.
    return convert(s.data, std::max<std::uint32_t>(s.c5_speed, 1) * std::exp2(0.75), s.is_16bit,
                   loop_of(s.loop_begin, s.loop_end, mode(s.loop_on, s.ping_pong), s.data.size()),
                   loop_of(s.sustain_begin, s.sustain_end, mode(s.sustain_on, s.sustain_ping_pong), s.data.size()));
}

}  // namespace vantel_dsp::formats::import
