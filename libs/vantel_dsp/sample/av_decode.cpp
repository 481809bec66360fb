/*
 * Decodes a byte source to interleaved floats through FFmpeg, whose functions are called by way of
 * a table filled with dlopen and dlsym. decode first makes sure that the table is ready, then
 * wraps the source in an I/O context, picks a track, opens its decoder and pushes packets through
 * decoder and converter into one growing vector. The table is shared by the whole process and
 * written once under a lock, so nothing may call through ff() before open_ff has succeeded. FFmpeg
 * objects belong to guards on decode's stack, which lets each error path simply return.
 */
#include "vantel_dsp/sample/av_decode.hpp"

#include <dlfcn.h>
#include <sys/mman.h>

#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version.h>
}

namespace vantel_dsp::sample::av {

namespace {

// FFmpeg's libraries, and the ninety more they pull in, are opened at the first decode of a
// sample that needs them instead of at start-up: mapping and relocating them had been most of a
// headless run's start-up.
#define VANTEL_AV_CALLS(X)                    \
    X(avutil, av_strerror)                    \
    X(avutil, av_log_set_level)               \
    X(avutil, av_malloc)                      \
    X(avutil, av_free)                        \
    X(avutil, av_freep)                       \
    X(avutil, av_frame_alloc)                 \
    X(avutil, av_frame_free)                  \
    X(avutil, av_frame_unref)                 \
    X(avutil, av_channel_layout_compare)      \
    X(avutil, av_channel_layout_copy)         \
    X(avutil, av_channel_layout_default)      \
    X(avutil, av_channel_layout_uninit)       \
    X(avcodec, av_packet_alloc)               \
    X(avcodec, av_packet_free)                \
    X(avcodec, av_packet_unref)               \
    X(avcodec, avcodec_alloc_context3)        \
    X(avcodec, avcodec_find_decoder)          \
    X(avcodec, avcodec_free_context)          \
    X(avcodec, avcodec_open2)                 \
    X(avcodec, avcodec_parameters_to_context) \
    X(avcodec, avcodec_receive_frame)         \
    X(avcodec, avcodec_send_packet)           \
    X(avformat, av_read_frame)                \
    X(avformat, avformat_alloc_context)       \
    X(avformat, avformat_close_input)         \
    X(avformat, avformat_find_stream_info)    \
    X(avformat, avformat_open_input)          \
    X(avformat, avio_alloc_context)           \
    X(avformat, avio_context_free)            \
    X(swresample, swr_alloc_set_opts2)        \
    X(swresample, swr_convert)                \
    X(swresample, swr_free)                   \
    X(swresample, swr_init)

// The library handles and one function pointer for each entry of VANTEL_AV_CALLS. A new FFmpeg
// call needs an entry in that list, under the library that exports it, before it can be used
// through ff().
struct Library {
    void* avutil = nullptr;
    void* avcodec = nullptr;
    void* avformat = nullptr;
    void* swresample = nullptr;
// The pointer type comes from FFmpeg's own declaration. decltype does not evaluate its operand, so
// naming the function here creates no link-time reference to the library.
#define VANTEL_AV_SLOT(lib, name) decltype(&::name) name = nullptr;
    VANTEL_AV_CALLS(VANTEL_AV_SLOT)
#undef VANTEL_AV_SLOT
    // Empty once every call is resolved; else what failed, as a sentence.
    std::string failure;
    // The libraries could not be mapped for want of memory.
    bool out_of_memory = false;

    // Meant for a table whose opening failed part way, so some handles may still be null. The
    // function pointers are not reset and must not be called afterwards.
    void close() {
        for (void* h : {swresample, avformat, avcodec, avutil})
            if (h != nullptr) dlclose(h);
        // Cleared handles make a second close do nothing.
        swresample = avformat = avcodec = avutil = nullptr;
    }
};

// About what the decoder libraries and those they pull in map.
constexpr std::size_t kLibraryRoom = std::size_t{64} << 20;

// Opens the four libraries and then looks up each listed call. The first problem is written to
// failure, and the later steps check that text and do nothing, so it names the first cause.
// Handles already opened are left in the result for the caller to close.
Library open_library() {
    Library lib;
    const auto open = [&](void*& handle, const char* soname) {
        if (!lib.failure.empty()) return;
        // RTLD_NOW binds the library's function references here, so an unresolved one shows up as
        // a failed open and not in the middle of a decode. RTLD_LOCAL keeps its symbols out of the
        // lookup of libraries loaded later.
        handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) return;
        // The loader does not say why a mapping failed: a process whose address space cannot
        // take the libraries' size has run out of memory.
        void* room = mmap(nullptr, kLibraryRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // The mapping is a probe for address space: PROT_NONE and MAP_NORESERVE mean that it takes
        // no real memory. If even this fails, the failure counts as memory shortage, otherwise the
        // probe is released again.
        if (room == MAP_FAILED) {
            lib.out_of_memory = true;
        } else {
            munmap(room, kLibraryRoom);
        }
        lib.failure = fmt::format("The decoder library {} could not be opened: {}", soname, dlerror());
    };
    // The soname carries the major version of the headers compiled against, so a major version of
    // 59 asks for libavutil.so.59. The versions have to agree because decode reads and writes
    // fields of FFmpeg's structs directly.
    open(lib.avutil, "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
    open(lib.avcodec, "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR));
    open(lib.avformat, "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR));
    open(lib.swresample, "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR));
    if (!lib.failure.empty()) return lib;
#define VANTEL_AV_RESOLVE(from, name)                                                              \
    if (lib.failure.empty()) {                                                                     \
        lib.name = reinterpret_cast<decltype(&::name)>(dlsym(lib.from, #name));                    \
        if (lib.name == nullptr) lib.failure = fmt::format("The decoder library lacks {}", #name); \
    }
    // Expands to one dlsym lookup per listed call and stops looking after the first missing name.
    VANTEL_AV_CALLS(VANTEL_AV_RESOLVE)
#undef VANTEL_AV_RESOLVE
    return lib;
}

// Held while the libraries are opened, so that two first decodes on different threads do not both
// fill the table.
std::mutex library_lock;
// Written once, before library_open becomes true, and only read after that. This is why ff() can
// hand it out without taking the lock.
Library library;
std::atomic<bool> library_open{false};

// Opens the libraries unless open already: none, or why not. A failed opening is tried again at
// the next decode; one that failed for want of memory throws `std::bad_alloc`, as a decode that
// ran out of memory does. The libraries stay for the life of the process.
std::optional<std::string> open_ff() {
    // The acquire load pairs with the release store below: a thread that sees true also sees the
    // filled table.
    if (library_open.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(library_lock);
    // Another thread may have finished the opening while this one waited for the lock. The mutex
    // already orders the accesses, so a relaxed load is enough.
    if (library_open.load(std::memory_order_relaxed)) return std::nullopt;
    // Built in a local, so a failed attempt leaves the shared table untouched and the next call
    // can start afresh.
    Library lib = open_library();
    if (!lib.failure.empty()) {
        lib.close();
        if (lib.out_of_memory) throw std::bad_alloc();
        return lib.failure;
    }
    // The table must be in place before the flag is set, since readers on the fast path look at
    // the flag alone.
    library = std::move(lib);
    library_open.store(true, std::memory_order_release);
    return std::nullopt;
}

// The calls, once `open_ff` has answered none.
const Library& ff() { return library; }

constexpr int kBuffer = 65536;

// Goes through the table itself, so it cannot describe a failure to open the libraries; open_ff
// returns its own text for that.
std::string av_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    ff().av_strerror(code, buf, sizeof buf);
    return buf;
}

// Translates the source's answers into FFmpeg's convention, where the end of the stream is
// AVERROR_EOF and not 0. Any negative answer becomes an I/O error, so the source's own code is
// lost here.
int read_cb(void* opaque, std::uint8_t* buf, int n) {
    auto& s = *static_cast<Source*>(opaque);
    const int got = s.read(buf, n);
    if (got == 0) return AVERROR_EOF;
    return got < 0 ? AVERROR(EIO) : got;
}

std::int64_t seek_cb(void* opaque, std::int64_t offset, int whence) {
    return static_cast<Source*>(opaque)->seek(offset, whence);
}

// Everything FFmpeg hands out, released in one place.
struct Handles {
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Runs on success and on each early return, with whatever members have been set by then; the
    // free calls accept null. The format goes before the I/O context because it still refers to it
    // through pb.
    ~Handles() {
        ff().av_frame_free(&frame);
        ff().av_packet_free(&packet);
        ff().swr_free(&swr);
        ff().avcodec_free_context(&codec);
        ff().avformat_close_input(&format);
        // The buffer is freed through the context, as FFmpeg may have replaced the one first
        // passed in, and avio_context_free leaves it to the caller.
        if (io != nullptr) ff().av_freep(&io->buffer);
        ff().avio_context_free(&io);
    }
};

// For errors that have an FFmpeg code. It needs the libraries open, as the text comes from
// av_text.
vantel_core::Unexpected<Failure> fail(Failure::Step step, int code, std::uint32_t channels = 0) {
    return vantel_core::err(Failure{step, av_text(code), channels});
}

}  // namespace

// The source is borrowed for the length of the call. Any failure discards what was decoded so far,
// so the caller gets the whole track or an error.
vantel_core::Result<data::SampleData, Failure> decode(Source& source, std::string_view hint, const Options& options) {
    static std::once_flag quiet;
    // Damaged input is reported by our own texts, not on the error stream.
    if (auto why = open_ff()) return vantel_core::err(Failure{Failure::Step::Probe, std::move(*why)});
    // Follows the opening because the lambda calls through the table. The log level is
    // process-wide, so setting it once is enough.
    std::call_once(quiet, [] { ff().av_log_set_level(AV_LOG_FATAL); });

    // Declared after open_ff has succeeded, since its destructor calls through the table.
    Handles h;
    auto* buffer = static_cast<std::uint8_t*>(ff().av_malloc(kBuffer));
    if (buffer == nullptr) return fail(Failure::Step::Probe, AVERROR(ENOMEM));
    // The 0 and the null write callback make the context read-only. From here on it owns the
    // buffer; if it could not be made, the buffer is freed by hand below.
    h.io = ff().avio_alloc_context(buffer, kBuffer, 0, &source, &read_cb, nullptr, &seek_cb);
    if (h.io == nullptr) {
        ff().av_free(buffer);
        return fail(Failure::Step::Probe, AVERROR(ENOMEM));
    }
    h.format = ff().avformat_alloc_context();
    if (h.format == nullptr) return fail(Failure::Step::Probe, AVERROR(ENOMEM));
    h.format->pb = h.io;
    // Tells FFmpeg that pb belongs to the caller, so closing the format leaves the I/O context for
    // Handles to release.
    h.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The name only carries the extension the prober weighs.
    const std::string url = hint.empty() ? std::string() : fmt::format("sample.{}", hint);
    if (int r = ff().avformat_open_input(&h.format, url.c_str(), nullptr, nullptr); r < 0) {
        h.format = nullptr;  // freed by the failed open
        return fail(Failure::Step::Probe, r);
    }
    // Some formats have no complete header, so FFmpeg may read and decode a few packets here to
    // fill in the stream parameters used below.
    if (int r = ff().avformat_find_stream_info(h.format, nullptr); r < 0) return fail(Failure::Step::Probe, r);

    const AVStream* track = nullptr;
    for (unsigned i = 0; i < h.format->nb_streams; ++i) {
        const AVCodecParameters* p = h.format->streams[i]->codecpar;
        // Takes the first audio stream with a known codec id, passing over others such as embedded
        // cover pictures.
        if (p->codec_type == AVMEDIA_TYPE_AUDIO && p->codec_id != AV_CODEC_ID_NONE) {
            track = h.format->streams[i];
            break;
        }
    }
    if (track == nullptr) return vantel_core::err(Failure{Failure::Step::NoTrack, "No audio track found"});
    const AVCodecParameters* par = track->codecpar;
    // A negative count is treated as 0, so the cast cannot turn it into a huge number.
    const auto channels = static_cast<std::uint32_t>(std::max(par->ch_layout.nb_channels, 0));
    if (channels == 0) return vantel_core::err(Failure{Failure::Step::NoChannels, "the track has no channels"});
    // The count is stored in 8 bits, hence the fixed ceiling of 255. With max_channels at 2, a
    // six-channel track fails here and the failure carries the 6.
    if ((options.max_channels != 0 && channels > options.max_channels) || channels > 255)
        return vantel_core::err(Failure{Failure::Step::TooManyChannels, "", channels});
    // The raw depth wins over the coded one: 24 raw bits in 32 coded bits give 24. This sets the
    // depth noted in the result, while the values are floats in any case.
    std::uint32_t bits = par->bits_per_raw_sample > 0     ? static_cast<std::uint32_t>(par->bits_per_raw_sample)
                         : par->bits_per_coded_sample > 0 ? static_cast<std::uint32_t>(par->bits_per_coded_sample)
                                                          : options.default_bits;
    const auto rate = par->sample_rate > 0 ? static_cast<std::uint32_t>(par->sample_rate) : 44100u;

    const AVCodec* codec = ff().avcodec_find_decoder(par->codec_id);
    if (codec == nullptr) return vantel_core::err(Failure{Failure::Step::Decoder, "no decoder for the track's codec"});
    h.codec = ff().avcodec_alloc_context3(codec);
    if (h.codec == nullptr) return fail(Failure::Step::Decoder, AVERROR(ENOMEM));
    if (int r = ff().avcodec_parameters_to_context(h.codec, par); r < 0) return fail(Failure::Step::Decoder, r);
    if (int r = ff().avcodec_open2(h.codec, codec, nullptr); r < 0) return fail(Failure::Step::Decoder, r);

    AVChannelLayout out_layout{};
    // An unspecified order gives a channel count without positions, so FFmpeg's default layout for
    // that count is used, such as stereo for 2.
    if (par->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        ff().av_channel_layout_default(&out_layout, static_cast<int>(channels));
    else
        ff().av_channel_layout_copy(&out_layout, &par->ch_layout);
    // A layout can own heap memory, so it is released on each way out.
    struct LayoutGuard {
        AVChannelLayout* l;
        ~LayoutGuard() { ff().av_channel_layout_uninit(l); }
    } guard{&out_layout};

    h.packet = ff().av_packet_alloc();
    h.frame = ff().av_frame_alloc();
    if (h.packet == nullptr || h.frame == nullptr) return fail(Failure::Step::Decode, AVERROR(ENOMEM));

    std::vector<float> values;
    std::vector<float> block;
    int swr_format = -1, swr_rate = 0;
    // Together with swr_format and swr_rate this remembers the input the converter was built for.
    // It is a copy of its own because the frame's layout goes away when the frame is unreferenced.
    AVChannelLayout swr_layout{};
    struct SwrLayoutGuard {
        AVChannelLayout* l;
        ~SwrLayoutGuard() { ff().av_channel_layout_uninit(l); }
    } swr_guard{&swr_layout};

    // Converts and appends every frame the decoder has ready.
    auto drain = [&]() -> vantel_core::Status<Failure> {
        for (;;) {
            const int r = ff().avcodec_receive_frame(h.codec, h.frame);
            // One packet can yield several frames or none. EAGAIN means that the decoder wants
            // more input and EOF that it has been flushed; both end the drain without error.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return vantel_core::ok();
            if (r < 0) return fail(Failure::Step::Decode, r);
            AVFrame* f = h.frame;
            // The converter is built at the first frame and again whenever the frame's format,
            // rate or layout changes in mid-stream.
            if (h.swr == nullptr || f->format != swr_format || f->sample_rate != swr_rate ||
                ff().av_channel_layout_compare(&f->ch_layout, &swr_layout) != 0) {
                ff().swr_free(&h.swr);
                // Input and output rates are the same, so this changes sample format and layout
                // but does not resample. The fixed out_layout keeps the channel count constant
                // across rebuilds.
                int s = ff().swr_alloc_set_opts2(&h.swr, &out_layout, AV_SAMPLE_FMT_FLT, f->sample_rate, &f->ch_layout,
                                                 static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
                if (s >= 0) s = ff().swr_init(h.swr);
                if (s < 0) return fail(Failure::Step::Decode, s);
                swr_format = f->format;
                swr_rate = f->sample_rate;
                ff().av_channel_layout_uninit(&swr_layout);
                ff().av_channel_layout_copy(&swr_layout, &f->ch_layout);
            }
            const std::uint64_t room = static_cast<std::uint64_t>(std::max(f->nb_samples, 0)) + 32;
            if (values.size() + room * channels > data::kMaxValues)
                return vantel_core::err(
                    Failure{Failure::Step::TooLong, fmt::format("more than {} values", data::kMaxValues)});
            // For a stereo frame of 1024 samples, room is 1056 and the block holds 2112 floats.
            // The block is reused between frames.
            block.resize(room * channels);
            // AV_SAMPLE_FMT_FLT is interleaved, so there is a single output plane and one pointer
            // is enough.
            auto* out = reinterpret_cast<std::uint8_t*>(block.data());
            const int got = ff().swr_convert(h.swr, &out, static_cast<int>(room),
                                             const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
            ff().av_frame_unref(h.frame);
            if (got < 0) return fail(Failure::Step::Decode, got);
            // got counts samples per channel, so 1024 of them in stereo append 2048 floats and the
            // spare room stays out.
            values.insert(values.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got) * channels);
        }
    };

    for (;;) {
        const int r = ff().av_read_frame(h.format, h.packet);
        if (r == AVERROR_EOF) break;
        // Anything but the end of the stream fails the decode, even if earlier packets were good.
        if (r < 0) return fail(Failure::Step::Read, r);
        if (h.packet->stream_index != track->index) {
            ff().av_packet_unref(h.packet);
            continue;
        }
        // Taken now because av_packet_unref resets the packet, and on_packet hears the length
        // after that.
        const auto size = static_cast<std::uint64_t>(std::max(h.packet->size, 0));
        const int s = ff().avcodec_send_packet(h.codec, h.packet);
        ff().av_packet_unref(h.packet);
        if (s < 0 && s != AVERROR(EAGAIN)) return fail(Failure::Step::Decode, s);
        if (auto d = drain(); !d.ok()) return vantel_core::err(d.error());
        if (options.on_packet) options.on_packet(size);
    }
    // A null packet puts the decoder in flush mode, and the drain then collects frames it had held
    // back. Without it the end of the track could be missing.
    if (ff().avcodec_send_packet(h.codec, nullptr) >= 0)
        if (auto d = drain(); !d.ok()) return vantel_core::err(d.error());
    return data::SampleData::from_values(std::move(values), static_cast<std::uint8_t>(channels), rate,
                                         data::from_bits(bits));
}

}  // namespace vantel_dsp::sample::av
