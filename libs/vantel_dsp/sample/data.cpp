/*
 * Turns decoded floats into a sample, trims it and appends its loop windows. Values enter through
 * from_values, may be shortened by cut_to, and then get their loops. add_loop_window comes last,
 * because it copies frames to the end of the same array it reads from. After that the array holds
 * more than frames x channels values, so code that wants only the sample's own audio must count by
 * frames.
 */
#include "vantel_dsp/sample/data.hpp"

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::sample::data {

BitDepth from_bits(std::uint32_t n) noexcept {
    if (n <= 8) return BitDepth::I8;
    if (n <= 16) return BitDepth::I16;
    if (n <= 24) return BitDepth::I24;
    return BitDepth::F32;
}

std::uint32_t bits(BitDepth depth) noexcept {
    switch (depth) {
        case BitDepth::I8: return 8;
        case BitDepth::I16: return 16;
        case BitDepth::I24: return 24;
        case BitDepth::F32: break;
    }
    return 32;
}

std::int32_t integer_scale(BitDepth depth) {
    switch (depth) {
        case BitDepth::I8: return 128;
        case BitDepth::I16: return 32768;
        case BitDepth::I24: return 8388608;
        case BitDepth::F32: break;
    }
    vantel_core::fatal("no integer scale for F32");
}

std::optional<std::uint64_t> checked_values(std::uint64_t frames, std::uint64_t channels) noexcept {
    // Dividing the limit avoids a product that could overflow: with 2 channels, 134217728 frames
    // pass and 134217729 do not.
    if (channels != 0 && frames > kMaxValues / channels) return std::nullopt;
    return frames * channels;
}

SampleData SampleData::from_values(std::vector<float> values, std::uint8_t channels, std::uint32_t sample_rate,
                                   BitDepth depth) {
    VANTEL_ASSERT(channels >= 1, "a decoded sample has at least one channel");
    SampleData s;
    s.frames = values.size() / channels;
    values.resize(s.frames * channels);
    s.samples = std::move(values);
    s.channels = channels;
    s.sample_rate = sample_rate;
    s.source_bit_depth = depth;
    return s;
}

const mipmap::WaveformMipmap& SampleData::overview() const {
    return overview_.get(
        [this] { return mipmap::WaveformMipmap::build(samples.data(), samples.size(), channels, frames); });
}

void SampleData::cut_to(std::uint64_t keep) {
    VANTEL_ASSERT(!loop && !sustain_loop, "a sample is cut before its loops are set");
    VANTEL_ASSERT(keep <= frames, "a sample is cut to at most its own frames");
    frames = keep;
    samples.resize(keep * channels);
    samples.shrink_to_fit();
    overview_.reset();
}

void walked_none_loop() {
    vantel_core::fatal("internal error: entered unreachable code: a walked loop is never LoopMode::None");
}

namespace {

void append_window(SampleData& s, SampleLoop& l) {
    const std::uint64_t c = s.channels;
    // The window begins where the array ends now: 1000 frames without an earlier window give 1000,
    // and a second loop's window then starts at 1024.
    l.window = s.samples.size() / c;
    s.samples.reserve(s.samples.size() + kWindowFrames * c);
    auto push_frame = [&](std::uint64_t f) {
        for (std::uint64_t ch = 0; ch < c; ++ch) s.samples.push_back(s.samples[f * c + ch]);
    };
    for (std::uint64_t j = 0; j < 16; ++j) {
        // Positions before the sample's start read frame 0.
        push_frame(l.end + j >= 16 ? l.end + j - 16 : 0);
    }
    const std::uint64_t len = l.end - l.start;
    for (std::uint64_t j = 0; j < 8; ++j) {
        std::uint64_t w = l.start;
        switch (l.mode) {
            // A loop shorter than 8 frames wraps more than once: start 10 and length 3 give 10,
            // 11, 12, 10, 11 and so on.
            case LoopMode::Forward: w = l.start + j % len; break;
            case LoopMode::PingPong: {
                const std::uint64_t m = len - 1;
                // A loop of one frame has m = 0, which would make the modulo below divide by zero;
                // w then stays at the start.
                if (m > 0) {
                    // There and back takes 2m steps, and phi begins one step past the turn at the
                    // last frame. Start 10 and length 4 give m = 3 and the frames 12, 11, 10, 11,
                    // 12, 13 for j = 0 to 5.
                    const std::uint64_t phi = (j + len) % (2 * m);
                    w = phi <= m ? l.start + phi : l.start + 2 * m - phi;
                }
                break;
            }
            case LoopMode::None: walked_none_loop();
        }
        push_frame(w);
    }
}

}  // namespace

void SampleData::add_loop_window() {
    for (std::optional<SampleLoop>* l : {&loop, &sustain_loop}) {
        if (!*l) continue;
        VANTEL_ASSERT(channels >= 1 && (*l)->start < (*l)->end && (*l)->end <= frames,
                      "a loop lies within the sample's own frames");
        append_window(*this, **l);
    }
}

}  // namespace vantel_dsp::sample::data

namespace vantel_core::notation {

void Codec<vantel_dsp::sample::data::BitDepth>::write(Writer& w, const vantel_dsp::sample::data::BitDepth& d) {
    w.write_uint(vantel_dsp::sample::data::bits(d));
}

void Codec<vantel_dsp::sample::data::BitDepth>::read(Reader& r, vantel_dsp::sample::data::BitDepth& d) {
    std::uint32_t n = 0;
    read_value(r, n);
    d = vantel_dsp::sample::data::from_bits(n);
}

}  // namespace vantel_core::notation
