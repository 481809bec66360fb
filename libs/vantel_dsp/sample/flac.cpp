// FLAC through libFLAC, both ways, in memory.
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/sample/codec.hpp"

namespace vantel_dsp::sample::codec {

using vantel_core::err;

namespace {

constexpr std::uint32_t kMaxFlacRate = 96000;
constexpr std::uint32_t kBlock = 4096;

// The encoder's output as a file in memory. The write position can move back, because libFLAC
// returns to the header at the end to fill in totals it learns only while encoding.
struct Sink {
    Bytes bytes;
    std::size_t at = 0;
};

FLAC__StreamEncoderWriteStatus write_sink(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t n, uint32_t,
                                          uint32_t, void* user) {
    auto& s = *static_cast<Sink*>(user);
    // Grows only when a write passes the end, so rewriting the header replaces bytes in place and
    // keeps the audio behind it.
    if (s.at + n > s.bytes.size()) s.bytes.resize(s.at + n);
    if (n != 0) std::memcpy(s.bytes.data() + s.at, buffer, n);
    s.at += n;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus seek_sink(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* user) {
    auto& s = *static_cast<Sink*>(user);
    // The end itself is a valid position; one beyond it would leave a gap that no write has
    // filled.
    if (offset > s.bytes.size()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    s.at = offset;
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

// libFLAC notes through this where the header block lies, and seeks back there when it finishes.
FLAC__StreamEncoderTellStatus tell_sink(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* user) {
    *offset = static_cast<Sink*>(user)->at;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// What the decoder callbacks share through their user pointer: the input and the read position,
// the interleaved floats so far, and the stream's format, where 0 means not yet known. The input
// is a view, so the caller's buffer must outlive the decode.
struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    std::vector<float> values;
    std::uint32_t channels = 0;
    std::uint32_t bits = 0;
    std::uint32_t rate = 0;
    std::string error;  // the first failure, as the text to report
};

FLAC__StreamDecoderReadStatus read_source(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* n, void* user) {
    auto& s = *static_cast<Source*>(user);
    const std::size_t left = s.bytes.size() - s.at;
    if (left == 0) {
        *n = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    *n = std::min(*n, left);
    std::memcpy(buffer, s.bytes.data() + s.at, *n);
    s.at += *n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

void metadata_source(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* user) {
    auto& s = *static_cast<Source*>(user);
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    const auto& info = m->data.stream_info;
    s.channels = info.channels;
    s.bits = info.bits_per_sample;
    s.rate = info.sample_rate;
    // The stream's own count is a claim: room for at most one sample's worth of values.
    const std::uint64_t claimed = info.total_samples;
    const auto values = data::checked_values(claimed, info.channels);
    // This only reserves room; write_source enforces the limit on the values that really arrive. A
    // total of 0, FLAC's mark for an unknown length, reserves nothing and the array grows as it
    // fills.
    s.values.reserve(values ? *values : data::kMaxValues);
}

FLAC__StreamDecoderWriteStatus write_source(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                            const FLAC__int32* const buffer[], void* user) {
    auto& s = *static_cast<Source*>(user);
    const auto& h = frame->header;
    // A stream that gave no STREAMINFO block takes its format from the first frame.
    if (s.channels == 0) s.channels = h.channels;
    if (s.bits == 0) s.bits = h.bits_per_sample;
    if (s.rate == 0) s.rate = h.sample_rate;
    // All frames go into one interleaved array with one channel count and depth, so a change
    // midway would misplace or misscale everything after it.
    if (h.channels != s.channels || h.bits_per_sample != s.bits) {
        s.error = "FLAC sample: the stream changes its channels or bit depth";
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Checked before the block is added, so the array never passes the limit, whatever total the
    // header claimed.
    if (s.values.size() + std::uint64_t{h.blocksize} * h.channels > data::kMaxValues) {
        s.error = fmt::format("FLAC decode: more than {} values", data::kMaxValues);
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // This is 2^(1 - bits): at 16 bits it is 1/32768, so -32768 becomes -1.0 and 16384 becomes
    // 0.5.
    const float scale = std::ldexp(1.0f, -static_cast<int>(s.bits) + 1);
    for (std::uint32_t i = 0; i < h.blocksize; ++i)
        for (std::uint32_t c = 0; c < h.channels; ++c) s.values.push_back(static_cast<float>(buffer[c][i]) * scale);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC's own texts are its enumerators' names; these say what they mean.
const char* error_text(FLAC__StreamDecoderErrorStatus status) {
    switch (status) {
        case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
            return "the data lost its frame sync, so the file is damaged or is not FLAC";
        case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER: return "a frame header is damaged";
        case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH: return "a frame's checksum does not match its data";
        case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM:
            return "the stream uses a form this decoder cannot read";
        case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA: return "a metadata block is damaged";
    }
    // Reached by a status without a case above, such as one a later libFLAC might add.
    return "the data does not decode";
}

const char* state_text(FLAC__StreamDecoderState state) {
    switch (state) {
        case FLAC__STREAM_DECODER_SEARCH_FOR_METADATA: return "no FLAC stream was found";
        case FLAC__STREAM_DECODER_READ_METADATA: return "the stream's header does not read";
        case FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC:
        case FLAC__STREAM_DECODER_READ_FRAME: return "the audio frames do not read";
        case FLAC__STREAM_DECODER_END_OF_STREAM: return "the stream ended early";
        case FLAC__STREAM_DECODER_OGG_ERROR: return "the Ogg container does not read";
        case FLAC__STREAM_DECODER_SEEK_ERROR: return "a seek in the stream failed";
        case FLAC__STREAM_DECODER_ABORTED: return "decoding was stopped";
        case FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR: return "there was not enough memory";
        case FLAC__STREAM_DECODER_UNINITIALIZED: return "the decoder was not set up";
    }
    return "the data does not decode";
}

void error_source(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user) {
    auto& s = *static_cast<Source*>(user);
    // libFLAC may search for the next frame and report again after an error; the first report lies
    // closest to the cause, so later ones do not replace it.
    if (s.error.empty()) s.error = fmt::format("FLAC sample: {}", error_text(status));
}

// Runs libFLAC over the whole input and reads the outcome from Source once the decoder is deleted.
// No seek, tell, length or end-of-file callback is given, so the stream is read strictly front to
// back. One reported error fails the whole decode, even if libFLAC recovered and delivered further
// frames; decode_flac then tries the general decoder.
Result<SampleData> decode_flac_only(std::span<const std::uint8_t> bytes) {
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    if (d == nullptr) return err("FLAC decode: no decoder");
    Source s;
    s.bytes = bytes;
    const auto init = FLAC__stream_decoder_init_stream(d, &read_source, nullptr, nullptr, nullptr, nullptr,
                                                       &write_source, &metadata_source, &error_source, &s);
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        FLAC__stream_decoder_delete(d);
        return err("FLAC decode: the decoder could not be set up");
    }
    const bool ok = FLAC__stream_decoder_process_until_end_of_stream(d);
    const auto state = FLAC__stream_decoder_get_state(d);
    FLAC__stream_decoder_finish(d);
    FLAC__stream_decoder_delete(d);
    // The recorded text goes first: after write_source aborts, the state alone would say only that
    // decoding was stopped.
    if (!s.error.empty()) return err(s.error);
    if (!ok || state != FLAC__STREAM_DECODER_END_OF_STREAM)
        return err(fmt::format("FLAC decode: {}", state_text(state)));
    // from_values asserts at least one channel and takes the count in 8 bits, so both bounds are
    // checked before the cast.
    if (s.channels == 0 || s.channels > 255 || s.rate == 0 || s.bits == 0)
        return err("FLAC decode: the stream states no channels, rate or bit depth");
    return SampleData::from_values(std::move(s.values), static_cast<std::uint8_t>(s.channels), s.rate,
                                   data::from_bits(s.bits));
}

}  // namespace

bool flac_can_encode(const SampleData& s) noexcept {
    return s.sample_rate >= 1 && s.sample_rate <= kMaxFlacRate && s.frames >= 32 && s.channels >= 1 && s.channels <= 8;
}

// Converts the floats to integers at the stored depth, pads the end where needed and passes
// everything to libFLAC in one call. F32 sources go in as 16-bit integers with scale 32768.
// Failures here end the program instead of returning an error, so callers must ask flac_can_encode
// first.
Bytes encode_flac(const SampleData& s) {
    if (!flac_can_encode(s))
        vantel_core::fatal(fmt::format("FLAC cannot encode sample rate {} (max {})", s.sample_rate, kMaxFlacRate));
    const data::BitDepth depth = stored_depth(s.source_bit_depth);
    const std::int32_t scale = data::integer_scale(depth);
    const std::uint64_t c = s.channels;
    std::vector<FLAC__int32> ints;
    std::uint64_t frames = s.frames;
    // With 4100 frames the last block would hold only 4, so 28 silent frames are added and 4128
    // are encoded. The padding becomes part of the stream, and a decode returns the longer length.
    const std::uint64_t r = frames % kBlock;
    // The last block of a stream holds at least 32 frames.
    if (r >= 1 && r <= 31) frames += 32 - r;
    ints.reserve(frames * c);
    // Bounded by frames rather than by the array's size, since loop windows may follow the audio.
    for (std::uint64_t i = 0; i < s.frames * c; ++i) ints.push_back(to_integer(s.samples[i], scale));
    ints.resize(frames * c, 0);

    FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
    if (e == nullptr) vantel_core::fatal("FLAC encoder config: no encoder");
    // These settings are accepted only before the stream is initialised, and the chain stops at
    // the first refusal. The block size is the smaller of the length and 4096; as at least 32
    // frames are present, it stays above the predictor order of 10, below which libFLAC would
    // refuse to start.
    bool ok =
        FLAC__stream_encoder_set_channels(e, s.channels) &&
        FLAC__stream_encoder_set_bits_per_sample(e, data::bits(depth)) &&
        FLAC__stream_encoder_set_sample_rate(e, s.sample_rate) &&
        FLAC__stream_encoder_set_blocksize(e, static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, kBlock))) &&
        FLAC__stream_encoder_set_do_mid_side_stereo(e, true) &&
        FLAC__stream_encoder_set_loose_mid_side_stereo(e, false) &&
        FLAC__stream_encoder_set_apodization(e, "tukey(0.4)") && FLAC__stream_encoder_set_max_lpc_order(e, 10) &&
        FLAC__stream_encoder_set_qlp_coeff_precision(e, 15) &&
        FLAC__stream_encoder_set_do_qlp_coeff_prec_search(e, false) &&
        FLAC__stream_encoder_set_do_exhaustive_model_search(e, false) &&
        FLAC__stream_encoder_set_min_residual_partition_order(e, 0) &&
        FLAC__stream_encoder_set_max_residual_partition_order(e, 4) &&
        FLAC__stream_encoder_set_total_samples_estimate(e, frames) && FLAC__stream_encoder_set_verify(e, false);
    Sink sink;
    if (!ok || FLAC__stream_encoder_init_stream(e, &write_sink, &seek_sink, &tell_sink, nullptr, &sink) !=
                   FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        // Asked while the encoder still exists; the text itself is a constant of libFLAC and stays
        // valid after the delete.
        const char* why = FLAC__stream_encoder_get_resolved_state_string(e);
        FLAC__stream_encoder_delete(e);
        vantel_core::fatal(fmt::format("FLAC encoder config: {}", why));
    }
    ok = FLAC__stream_encoder_process_interleaved(e, ints.data(), static_cast<std::uint32_t>(frames));
    // Finish stands first in the expression so that it runs even when processing failed. It
    // flushes the last partial block and rewrites the header through seek_sink, so the bytes are
    // complete only after it.
    ok = FLAC__stream_encoder_finish(e) && ok;
    const char* why = FLAC__stream_encoder_get_resolved_state_string(e);
    FLAC__stream_encoder_delete(e);
    if (!ok) vantel_core::fatal(fmt::format("FLAC encoding failed: {}", why));
    sink.bytes.resize(std::max(sink.at, sink.bytes.size()));
    return std::move(sink.bytes);
}

Result<SampleData> decode_flac(std::span<const std::uint8_t> bytes) {
    auto flac = decode_flac_only(bytes);
    if (flac.ok()) return flac;
    // What libFLAC refuses the general decoder may still read.
    auto rescued = decode_with_probe(bytes, "flac");
    if (rescued.ok()) return rescued;
    // When both decoders refuse, the caller gets libFLAC's error and the general decoder's is
    // dropped.
    return flac;
}

}  // namespace vantel_dsp::sample::codec
