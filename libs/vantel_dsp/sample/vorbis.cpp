// Ogg Vorbis encoding with libvorbisenc and libogg, and the decode of stored bytes through the
// general audio decoder.
#include <sys/random.h>
#include <vorbis/vorbisenc.h>

#include <cstring>

#include <fmt/format.h>

extern "C" {
#include <libavformat/avio.h>
}

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/sample/av_decode.hpp"
#include "vantel_dsp/sample/codec.hpp"

namespace vantel_dsp::sample::codec {

using vantel_core::err;

namespace {

// An ogg_page only points into buffers owned by the stream, which later libogg calls may reuse.
// Both parts are therefore copied at once, header before body as they lie in the file.
void append_page(Bytes& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

// Follows the fixed order of libvorbis: settings, encoder state, three header packets, audio in
// pieces, an end mark and a last flush. Settings that libvorbis refuses come back as an error, so
// the caller can choose another codec; the other failures checked here go to fatal.
Result<Bytes> try_encode_ogg_vorbis(const SampleData& s, std::uint8_t quality) {
    if (s.sample_rate == 0) vantel_core::fatal("sample rate must be > 0");
    if (s.channels == 0) vantel_core::fatal("channels must be > 0");
    std::uint32_t serial = 0;
    // The serial marks the pages of one logical stream. As it is random, encoding the same audio
    // twice gives different bytes, so outputs cannot be compared byte for byte.
    if (getrandom(&serial, sizeof serial, 0) != static_cast<ssize_t>(sizeof serial))
        vantel_core::fatal("Vorbis encoder builder: no random serial number");

    vorbis_info info;
    vorbis_info_init(&info);
    // libvorbisenc wants a fraction with 1.0 as the best quality: 5 becomes 0.5, while 10 and
    // anything above it become 1.0.
    const float q = static_cast<float>(std::min<std::uint8_t>(quality, 10)) / 10.0f;
    if (int r = vorbis_encode_init_vbr(&info, s.channels, static_cast<long>(s.sample_rate), q); r != 0) {
        // The info needs clearing even after a refused setup. Nothing else has been set up yet, so
        // this is all the cleanup this return needs.
        vorbis_info_clear(&info);
        return err(fmt::format("Vorbis encoder build: libvorbis refuses {} channels at {} Hz ({})", s.channels,
                               s.sample_rate, r));
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(serial));

    Bytes out;
    ogg_page page;
    ogg_packet header, header_comment, header_code;
    // A decoder needs these three packets before any audio. They are flushed rather than paged out
    // as space fills, because Vorbis audio in Ogg has to begin on a fresh page.
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    while (ogg_stream_flush(&stream, &page) != 0) append_page(out, page);

    // One write can complete no block or several, so each level is drained in a loop: blocks, then
    // the packets of a block, then full pages. Data that does not fill a page waits in the stream
    // for a later call or the final flush.
    auto pump = [&]() {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            if (vorbis_analysis(&block, nullptr) != 0) vantel_core::fatal("Vorbis encode block: analysis failed");
            if (vorbis_bitrate_addblock(&block) != 0) vantel_core::fatal("Vorbis encode block: bitrate failed");
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) append_page(out, page);
            }
        }
    };
    const std::uint64_t c = s.channels;
    // The last piece is shorter: 2500 frames go in as 1024, 1024 and 452. A sample of no frames
    // skips the loop and still gets its headers and end mark.
    for (std::uint64_t at = 0; at < s.frames; at += 1024) {
        const auto n = static_cast<int>(std::min<std::uint64_t>(1024, s.frames - at));
        float** planes = vorbis_analysis_buffer(&dsp, n);
        // The samples are interleaved, while libvorbis takes one plane per channel: in stereo,
        // frame 3 of the second channel is samples[3 * 2 + 1], index 7.
        for (int i = 0; i < n; ++i)
            for (std::uint64_t ch = 0; ch < c; ++ch) planes[ch][i] = s.samples[(at + i) * c + ch];
        if (vorbis_analysis_wrote(&dsp, n) != 0) vantel_core::fatal("Vorbis encode block: the block was refused");
        pump();
    }
    // A write of zero frames tells libvorbis that the input is over. The pump after it collects
    // the tail still held back in the encoder, which would otherwise be lost.
    if (vorbis_analysis_wrote(&dsp, 0) != 0) vantel_core::fatal("Vorbis finish: the end was refused");
    pump();
    while (ogg_stream_flush(&stream, &page) != 0) append_page(out, page);

    // Torn down in the reverse of the setup order; info goes last because the encoder state refers
    // to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// For callers with no other codec to turn to: a refusal that try_encode_ogg_vorbis returns goes to
// fatal here.
Bytes encode_ogg_vorbis(const SampleData& s, std::uint8_t quality) {
    auto bytes = try_encode_ogg_vorbis(s, quality);
    if (!bytes.ok()) vantel_core::fatal(bytes.error().message);
    return std::move(bytes).value();
}

// Presents the bytes to the decoder as a file with a read and a seek callback. Both share the
// position `at` and refer to locals, so the source must not be used after this function returns.
Result<SampleData> decode_with_probe(std::span<const std::uint8_t> bytes, std::string_view extension) {
    // The decoder reads its own copy.
    const Bytes copy(bytes.begin(), bytes.end());
    std::size_t at = 0;
    av::Source source{[&](std::uint8_t* buf, int n) {
                          // With 100 bytes left and 4096 asked for, this gives 100 and then 0. The
                          // seek callback keeps `at` within the copy, so the subtraction cannot
                          // wrap.
                          const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), copy.size() - at);
                          if (k != 0) std::memcpy(buf, copy.data() + at, k);
                          at += k;
                          return static_cast<int>(k);
                      },
                      [&](std::int64_t offset, int whence) -> std::int64_t {
                          const auto size = static_cast<std::int64_t>(copy.size());
                          // AVSEEK_SIZE is a question about the length, not a move, so `at` stays
                          // as it is. AVSEEK_FORCE is masked off below so that only the origin is
                          // left to compare.
                          if (whence & AVSEEK_SIZE) return size;
                          std::int64_t to = offset;
                          switch (whence & ~AVSEEK_FORCE) {
                              case SEEK_SET: break;
                              case SEEK_CUR: to += static_cast<std::int64_t>(at); break;
                              case SEEK_END: to += size; break;
                              default: return -1;
                          }
                          // The end itself is a valid position, from which the next read gives 0.
                          // A refused seek leaves `at` unchanged.
                          if (to < 0 || to > size) return -1;
                          at = static_cast<std::size_t>(to);
                          return to;
                      }};
    auto decoded = av::decode(source, extension, av::Options{16, 0, {}});
    if (decoded.ok()) return std::move(decoded).value();
    const av::Failure& f = decoded.error();
    switch (f.step) {
        case av::Failure::Step::Probe: return err(fmt::format("general decoder probe: {}", f.text));
        case av::Failure::Step::NoTrack: return err(std::string("No audio track found"));
        case av::Failure::Step::NoChannels: return err(fmt::format("general decoder probe: {}", f.text));
        case av::Failure::Step::TooManyChannels:
            return err(fmt::format("general decoder probe: {} channels are more than a sample holds", f.channels));
        case av::Failure::Step::Decoder: return err(fmt::format("general decoder creation: {}", f.text));
        case av::Failure::Step::Read: return err(fmt::format("general decoder packet read: {}", f.text));
        // These two have no wording of their own and share the packet decode message below the
        // switch.
        case av::Failure::Step::Decode:
        case av::Failure::Step::TooLong: break;
    }
    return err(fmt::format("general decoder packet decode: {}", f.text));
}

Result<SampleData> decode_ogg_vorbis(std::span<const std::uint8_t> bytes) { return decode_with_probe(bytes, "ogg"); }

}  // namespace vantel_dsp::sample::codec
