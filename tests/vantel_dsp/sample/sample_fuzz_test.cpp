// The fuzz body over deterministic mutations of real stored forms, so every build (and the
// sanitizer pass) runs it; tests/fuzz/sample_fuzz.cpp runs the same body under libFuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vantel_dsp/sample/sample_fixtures.hpp"
#include "vantel_dsp/sample/sample_fuzz_body.hpp"

namespace {
using namespace vantel_dsp::sample;
using Bytes = std::vector<std::uint8_t>;

// A xorshift step that advances the caller's state in place and returns it. The state must not be
// 0, since shifts and xors of 0 give 0 again for ever.
std::uint32_t next(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Puts the byte that the fuzz body reads as codec and entry shape in front of the stored bytes.
Bytes with_pick(std::uint8_t pick, const Bytes& body) {
    Bytes out(body.size() + 1);
    out[0] = pick;
    std::copy(body.begin(), body.end(), out.begin() + 1);
    return out;
}

TEST(SampleFuzz, MutatedStoredFormsNeverCrash) {
    const auto tone = sample_fixtures::tone(200, 2);
    const std::string b64 = base64::encode(codec::encode_wav(tone));
    // The low two bits choose the codec and the top two the channels, so 0x40 to 0x43 are stereo
    // entries of the four codecs. 0x50 adds the ping-pong loop to a WAV entry and carries base64
    // text.
    const std::vector<Bytes> seeds{
        with_pick(0x40, codec::encode_wav(tone)),
        with_pick(0x41, codec::encode_zstd(tone, 3)),
        with_pick(0x42, codec::encode_flac(tone)),
        with_pick(0x43, codec::encode_ogg_vorbis(sample_fixtures::tone(200, 1), 5)),
        with_pick(0x50, Bytes(b64.begin(), b64.end())),
    };
    std::uint32_t state = 0x9E3779B9u;
    for (const Bytes& seed : seeds) {
        for (int round = 0; round < 150; ++round) {
            Bytes b = seed;
            const int edits = 1 + static_cast<int>(next(state) % 8);
            for (int k = 0; k < edits && b.size() > 1; ++k) {
                // Starting at 1 keeps the pick byte, so a seed stays with its codec. The loop's
                // size check keeps the divisor above 0 after a cut down to that byte.
                const std::size_t at = 1 + next(state) % (b.size() - 1);
                switch (next(state) % 4) {
                    case 0: b[at] ^= static_cast<std::uint8_t>(1u << (next(state) % 8)); break;
                    case 1: b[at] = static_cast<std::uint8_t>(next(state)); break;
                    case 2: b.resize(at); break;
                    default:
                        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), 16,
                                 static_cast<std::uint8_t>(next(state)));
                        break;
                }
            }
            sample_fuzz::one(b.data(), b.size());
        }
    }
    // There is no result to compare: reaching this line is the pass.
    SUCCEED();
}

}  // namespace
