#pragma once
// What the sample-playing kinds share until their own processing lands: a stereo output shape,
// voice-hold reading and writing, the sample rate, and no voice busy of their own.
#include <cstdint>

#include "vantel_dsp/shape_rule.hpp"
#include "vantel_dsp/stream.hpp"
#include "vantel_dsp/voice_hold.hpp"

namespace vantel_dsp::modules {

struct SamplePlayer {
    float sample_rate = 44100.0f;
    voice_hold::VoiceHoldReader hold_reader;
    voice_hold::VoiceHoldWriter hold_writer;

    std::uint64_t live_voices(const stream::StreamShape&) const {
        // No voice of its own is busy until the kind's processing sounds one.
        return 0;
    }
    shape_rule::ShapeRule shape_rule() const {
        using R = shape_rule::AxisRule;
        return shape_rule::ShapeRule{R::Fixed{2}, R::Keep{}, R::Keep{}};
    }
    const voice_hold::VoiceHoldReader* voice_hold_reader() const { return &hold_reader; }
    voice_hold::VoiceHoldReader* voice_hold_reader_mut() { return &hold_reader; }
    voice_hold::VoiceHoldWriter* voice_hold_writer() { return &hold_writer; }
    void set_sample_rate(float rate) { sample_rate = rate; }
};

}  // namespace vantel_dsp::modules
