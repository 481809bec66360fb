// The WAV image, the zstd frame and the automatic choice.
#include "vantel_dsp/sample/codec.hpp"

#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <zstd.h>

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::sample::codec {

using vantel_core::err;

// Scales, clamps and cuts toward zero. With a scale of 32768, 0.5 gives 16384, 1.0 is clamped to
// 32767 and -1.0 gives -32768. NaN is handled first because clamping lets it through and its
// conversion to an integer is undefined.
std::int32_t to_integer(float x, std::int32_t scale) noexcept {
    if (std::isnan(x)) return 0;
    const float s = static_cast<float>(scale);
    const float v = std::clamp(x * s, -s, s - 1.0f);
    return static_cast<std::int32_t>(std::trunc(v));
}

// The integer depth a sample is written with: float sources become 16-bit, others keep theirs.
// encode_wav and the FLAC entry of trial_encode both rely on it.
data::BitDepth stored_depth(data::BitDepth source) noexcept {
    return source == data::BitDepth::F32 ? data::BitDepth::I16 : source;
}

namespace {

// Low byte first, as RIFF requires: 0x1234 is written as 34 12. Higher bits are dropped.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// The tag must have at least four characters; the terminating zero is not copied.
void put_tag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }
// Overwrites four bytes that must already exist in b.
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Neither reader checks bounds, so the caller must know that the bytes are there.
std::uint32_t get16(const std::uint8_t* p) { return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8); }
std::uint32_t get32(const std::uint8_t* p) { return get16(p) | (get16(p + 2) << 16); }

// The first frames * channels values; anything in samples beyond them is not encoded. samples must
// hold at least that many.
std::span<const float> own_values(const SampleData& s) {
    return std::span<const float>(s.samples).first(s.frames * s.channels);
}

}  // namespace

// Writes a 44-byte header followed by the samples as integers, so float values lose precision
// here. A sample too large for the format ends in fatal, not in an error result.
Bytes encode_wav(const SampleData& s) {
    const data::BitDepth depth = stored_depth(s.source_bit_depth);
    const std::uint32_t width = data::bits(depth);
    const std::uint32_t bytes_per = width / 8;
    const std::int32_t scale = data::integer_scale(depth);
    const auto values = own_values(s);
    const std::uint64_t data_len = values.size() * bytes_per;
    // RIFF sizes are 32-bit. The 64 bytes kept back cover the header and the padding byte.
    if (data_len > 0xFFFFFFFFu - 64) vantel_core::fatal("WAV writer init: the sample does not fit a RIFF file");
    Bytes b;
    b.reserve(44 + data_len + 1);
    put_tag(b, "RIFF");
    // Placeholder for the RIFF size, filled in once the length is known.
    put32(b, 0);
    put_tag(b, "WAVE");
    put_tag(b, "fmt ");
    put32(b, 16);
    put16(b, 1);  // integer PCM
    put16(b, s.channels);
    put32(b, s.sample_rate);
    // Bytes per second, then bytes per frame: 16-bit stereo at 44100 Hz gives 176400 and 4.
    put32(b, s.sample_rate * s.channels * bytes_per);
    put16(b, s.channels * bytes_per);
    put16(b, width);
    put_tag(b, "data");
    put32(b, static_cast<std::uint32_t>(data_len));
    for (float x : values) {
        const std::int32_t v = to_integer(x, scale);
        switch (width) {
            case 8: b.push_back(static_cast<std::uint8_t>(v + 128)); break;  // 8-bit WAV is unsigned
            case 16: put16(b, static_cast<std::uint32_t>(v) & 0xFFFF); break;
            default:
                b.push_back(static_cast<std::uint8_t>(v));
                b.push_back(static_cast<std::uint8_t>(v >> 8));
                b.push_back(static_cast<std::uint8_t>(v >> 16));
                break;
        }
    }
    // The padding byte is not part of the data chunk's length but does count in the RIFF size.
    // Three 8-bit mono values give a data length of 3, 48 bytes in all and a RIFF size of 40.
    if (data_len % 2 == 1) b.push_back(0);  // chunks are padded to an even length
    set32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
    return b;
}

// Walks the chunks in file order and returns at the first data chunk, so later chunks are not
// looked at. The size in the RIFF header is not consulted; the bounds come from the bytes given.
Result<SampleData> decode_wav(std::span<const std::uint8_t> bytes) {
    auto fail = [](std::string_view why) { return err(fmt::format("WAV decode: {}", why)); };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return fail("no RIFF header");
    if (std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) return fail("not a WAVE file");
    std::uint32_t format = 0, channels = 0, rate = 0, block_align = 0, bits = 0;
    bool have_fmt = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint8_t* head = bytes.data() + at;
        const std::uint64_t len = get32(head + 4);
        const std::size_t body = at + 8;
        // Cannot wrap, as the loop condition guarantees that the chunk head fits. Chunk lengths
        // are compared with this before their bodies are read.
        const std::uint64_t left = bytes.size() - body;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (len < 16 || len > left) return fail("the fmt chunk is cut short");
            const std::uint8_t* f = bytes.data() + body;
            format = get16(f);
            channels = get16(f + 2);
            rate = get32(f + 4);
            block_align = get16(f + 12);
            bits = get16(f + 14);
            // The extensible form keeps the real format tag in its extension, which needs a chunk
            // of at least 40 bytes.
            if (format == 0xFFFE) {
                if (len < 40) return fail("the extensible fmt chunk is cut short");
                format = get16(f + 24);  // the first two bytes of the sub-format GUID
            }
            have_fmt = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            // The data cannot be interpreted without the format, so the fmt chunk has to come
            // first.
            if (!have_fmt) return fail("no fmt chunk before the data");
            if (len > left) return fail("the data chunk is cut short");
            if (channels == 0) return fail("the file has no channels");
            if (channels > 255) return fail(fmt::format("{} channels are more than a sample holds", channels));
            if (rate == 0) return fail("the sample rate is 0");
            const bool is_float = format == 3;
            if (format != 1 && !is_float) return fail(fmt::format("unsupported format tag {}", format));
            if (bits == 0) return fail("the bits per sample are 0");
            if (is_float ? (bits != 32 && bits != 64) : bits > 32)
                return err(fmt::format("Unsupported WAV format: {} {}bit", is_float ? "Float" : "Int", bits));
            // Bytes per stored value: 24 bits take 3, and only 64-bit floats reach 8.
            const std::uint32_t width = bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 24 ? 3 : bits <= 32 ? 4 : 8;
            // A block size of 0 is accepted as not stated; any other must match the computed one.
            if (block_align != 0 && block_align != width * channels)
                return fail(fmt::format("a block of {} bytes does not hold {} samples of {} bits", block_align,
                                        channels, bits));
            if (len % width != 0) return fail("the data chunk ends inside a sample");
            const std::uint64_t count = len / width;
            if (count > data::kMaxValues) return fail(fmt::format("more than {} values", data::kMaxValues));
            std::vector<float> values(count);
            const std::uint8_t* p = bytes.data() + body;
            // Used for integers alone. For 16 bits it is 1/32768, so -32768 becomes -1.0 and 32767
            // just under 1.0.
            const float scale = std::ldexp(1.0f, -static_cast<int>(bits) + 1);
            for (std::uint64_t i = 0; i < count; ++i, p += width) {
                if (is_float) {
                    if (width == 4) {
                        const std::uint32_t u = get32(p);
                        // Copies the bit pattern, so 32-bit floats arrive unchanged, without
                        // clamping.
                        std::memcpy(&values[i], &u, 4);
                    } else {
                        const std::uint64_t u = get32(p) | (std::uint64_t{get32(p + 4)} << 32);
                        double d;
                        std::memcpy(&d, &u, 8);
                        values[i] = static_cast<float>(d);
                    }
                    continue;
                }
                std::int32_t v = 0;
                switch (width) {
                    // 8-bit WAV is unsigned with silence at 128, so 128 becomes 0.
                    case 1: v = static_cast<std::int32_t>(p[0]) - 128; break;
                    case 2: v = static_cast<std::int16_t>(get16(p)); break;
                    // Moves the 24 bits to the top of the word and back down, which extends the
                    // sign: the bytes FF FF FF become -1.
                    case 3: v = static_cast<std::int32_t>((get16(p) | (std::uint32_t{p[2]} << 16)) << 8) >> 8; break;
                    default: v = static_cast<std::int32_t>(get32(p)); break;
                }
                values[i] = static_cast<float>(v) * scale;
            }
            const auto depth = is_float ? data::BitDepth::F32 : data::from_bits(bits);
            return SampleData::from_values(std::move(values), static_cast<std::uint8_t>(channels), rate, depth);
        }
        // An unknown chunk that runs past the end stops the walk, and the error then names the
        // chunk still missing.
        if (len > left) break;
        // Chunks start at even offsets, so a body of 5 bytes is followed by one to skip.
        at = body + len + (len % 2);
    }
    return fail(have_fmt ? "no data chunk" : "no fmt chunk");
}

// Compresses the floats' bytes as they lie in memory, so they come back bit for bit. Frame and
// channel counts are not written; decode_zstd has to be given them.
Bytes encode_zstd(const SampleData& s, std::int32_t level) {
    const auto values = own_values(s);
    const auto* src = reinterpret_cast<const std::uint8_t*>(values.data());
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    if (cctx == nullptr) vantel_core::fatal("zstd encode: no context");
    std::size_t r = ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level);
    if (ZSTD_isError(r)) vantel_core::fatal(std::string("zstd encode: ") + ZSTD_getErrorName(r));
    Bytes out(ZSTD_compressBound(values.size_bytes()));
    ZSTD_inBuffer in{src, values.size_bytes(), 0};
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    do {
        // With ZSTD_e_end the result is 0 once the frame is completely written; otherwise there is
        // more to flush.
        r = ZSTD_compressStream2(cctx, &o, &in, ZSTD_e_end);
        if (ZSTD_isError(r)) {
            ZSTD_freeCCtx(cctx);
            vantel_core::fatal(std::string("zstd encode: ") + ZSTD_getErrorName(r));
        }
        // Growing the vector may move it, so the pointer is set again; o.pos still marks the bytes
        // written.
        if (r != 0 && o.pos == o.size) {
            out.resize(out.size() + ZSTD_CStreamOutSize());
            o.dst = out.data();
            o.size = out.size();
        }
    } while (r != 0);
    ZSTD_freeCCtx(cctx);
    out.resize(o.pos);
    return out;
}

// Fails if the stream ends before the requested values are there. For 1000 frames of 2 channels
// that is 2000 values or 8000 bytes.
Result<std::vector<float>> decode_zstd(std::span<const std::uint8_t> bytes, std::uint64_t frames,
                                       std::uint8_t channels) {
    const auto values = data::checked_values(frames, channels);
    if (!values)
        return err(fmt::format("zstd decode: {} frames of {} channels are more than a sample holds", frames, channels));
    const std::uint64_t need = *values * 4;
    // Sized from the checked counts and not from the stream, which bounds the memory taken.
    std::vector<float> out(*values);
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    if (dctx == nullptr) return err("zstd decode: no context");
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    ZSTD_outBuffer o{out.data(), need, 0};
    std::string error;
    // Stops once the entry's values are there: the stream may claim any size it likes.
    while (o.pos < need && in.pos < in.size) {
        const std::size_t r = ZSTD_decompressStream(dctx, &o, &in);
        if (ZSTD_isError(r)) {
            error = ZSTD_getErrorName(r);
            break;
        }
        // 0 means that a frame is complete. Input left after it is read as a further frame while
        // values are still needed.
        if (r == 0 && in.pos == in.size) break;
    }
    ZSTD_freeDCtx(dctx);
    if (!error.empty()) return err(fmt::format("zstd decode: {}", error));
    if (o.pos < need) return err(fmt::format("zstd: expected at least {} bytes (got {})", need, o.pos));
    return out;
}

// Encodes the sample in each available way and keeps the smallest result. The comparisons are
// strict, so on a tie the earlier candidate stays: WAV before zstd, zstd before FLAC. With sizes
// 1000, 1000 and 900, FLAC is chosen.
std::pair<SampleCodec, Bytes> trial_encode(const SampleData& s) {
    std::pair<SampleCodec, Bytes> best{SampleCodec{SampleCodec::RawWav{}}, encode_wav(s)};
    Bytes z = encode_zstd(s, 3);
    if (z.size() < best.second.size()) best = {SampleCodec{SampleCodec::Zstd{3}}, std::move(z)};
    if (flac_can_encode(s)) {
        Bytes f = encode_flac(s);
        if (f.size() < best.second.size())
            best = {SampleCodec{SampleCodec::Flac{stored_depth(s.source_bit_depth)}}, std::move(f)};
    }
    return best;
}

}  // namespace vantel_dsp::sample::codec
