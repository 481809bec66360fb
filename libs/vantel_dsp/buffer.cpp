#include "vantel_dsp/buffer.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <ctime>
#include <limits>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/module/io.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vantel_dsp::buffer {

namespace {

// Groups the active sockets whose blocks overlap, one region each, named by the lowest flag
// position in the group. A fresh arena is all +0, so every region starts with nothing to clear.
void assign_regions(SocketTable& sockets, std::uint64_t frames) {
    std::vector<std::size_t> order;
    order.reserve(sockets.size());
    for (std::size_t i = 0; i < sockets.size(); ++i)
        if (sockets[i].active) order.push_back(i);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return sockets[a].offset < sockets[b].offset; });
    for (std::size_t first = 0; first < order.size();) {
        std::uint64_t end = 0;
        std::uint32_t region = std::numeric_limits<std::uint32_t>::max();
        std::size_t last = first;
        for (; last < order.size(); ++last) {
            const SocketStorage& s = sockets[order[last]];
            if (last != first && s.offset >= end) break;
            end = std::max(end, s.offset + s.shape.lanes() * frames);
            region = std::min(region, s.flags);
        }
        for (std::size_t k = first; k < last; ++k) sockets[order[k]].region = region;
        first = last;
    }
}
// Makes +0 the `n` lanes from `at` in each of `frames` frames `stride` samples apart. The lanes a
// block clears or a publisher leaves behind are a few voices wide: for up to 8 lanes the stores
// are written out at their width, and up to 64 in stores of 8 (a library fill per frame costs
// more than its stores).
template <std::size_t N>
void zero_lanes(float* at) {
    for (std::size_t k = 0; k < N; ++k) at[k] = 0.0f;
}
// Four frames a step: a run a few lanes wide is a store or two a frame, so the loop's own count,
// add and branch would otherwise cost as much as its stores. A sub-block is a multiple of four
// frames; the tail serves any other count.
template <std::size_t N>
void zero_fixed(float* at, std::uint64_t stride, std::uint64_t frames) {
    float* const quads_end = at + (frames & ~std::uint64_t{3}) * stride;
    for (; at != quads_end; at += 4 * stride) {
        zero_lanes<N>(at);
        zero_lanes<N>(at + stride);
        zero_lanes<N>(at + 2 * stride);
        zero_lanes<N>(at + 3 * stride);
    }
    for (std::uint64_t fr = 0; fr < (frames & 3); ++fr, at += stride) zero_lanes<N>(at);
}

// Wider runs than this are one library fill a frame.
constexpr std::uint64_t kChunkedUpTo = 64;

[[gnu::always_inline]] inline void zero_down_frames(float* at, std::uint64_t n, std::uint64_t stride,
                                                    std::uint64_t frames) {
    switch (n) {
        case 0: return;
        case 1: return zero_fixed<1>(at, stride, frames);
        case 2: return zero_fixed<2>(at, stride, frames);
        case 3: return zero_fixed<3>(at, stride, frames);
        case 4: return zero_fixed<4>(at, stride, frames);
        case 5: return zero_fixed<5>(at, stride, frames);
        case 6: return zero_fixed<6>(at, stride, frames);
        case 7: return zero_fixed<7>(at, stride, frames);
        case 8: return zero_fixed<8>(at, stride, frames);
        default: break;
    }
    if (n > kChunkedUpTo) {
        for (std::uint64_t fr = 0; fr < frames; ++fr, at += stride) std::fill_n(at, n, 0.0f);
        return;
    }
    // Eight lanes at a time, the last eight overlapping the eight before where the count is not
    // a multiple: stores of a fixed width, no library call a frame.
    for (std::uint64_t fr = 0; fr < frames; ++fr, at += stride) {
        for (std::uint64_t k = 0; k + 8 < n; k += 8) zero_lanes<8>(at + k);
        zero_lanes<8>(at + n - 8);
    }
}

// Makes +0 the whole prefix of lanes a region's record names, in every frame.
void clear_prefix(float* block, const RegionFill& r, std::uint64_t frames) {
    if (r.lanes >= r.stride) {
        std::fill(block, block + frames * r.stride, 0.0f);
    } else {
        zero_down_frames(block, r.lanes, r.stride, frames);
    }
}

// Makes +0 what a region's record says its last writer may have left in the block from `block`:
// the lanes of the voices it published sounding where it named silent ones (in an imported song
// most of a pool's voices are), and of those from 128 up, else its whole prefix of lanes.
void clear_written(float* block, const RegionFill& r, std::uint64_t frames) {
    // A writer that named no voice silent (a Mixer's, a Clock's block) left its whole prefix,
    // which takes no count of its voices to see.
    if (r.sounding == stream::ALL_VOICES && r.sounding_high == stream::ALL_VOICES)
        return clear_prefix(block, r, frames);
    const std::uint64_t per_voice = std::max<std::uint32_t>(r.voice_lanes, 1);
    const std::uint64_t voices = (r.lanes + per_voice - 1) / per_voice;
    const stream::VoiceMask flagged = module::io::voices_below(std::min<std::uint64_t>(voices, 64));
    const stream::VoiceMask flagged_high = module::io::voices_below_high(voices);
    if ((r.sounding & flagged) != flagged || (r.sounding_high & flagged_high) != flagged_high) {
        const auto clear_lanes = [&](std::uint64_t first, std::uint64_t end) {
            end = std::min<std::uint64_t>(end, r.lanes);
            if (end > first) zero_down_frames(block + first, end - first, r.stride, frames);
        };
        // Run by run down the frames, each run of sounding voices taken straight from the mask:
        // a run is mostly one voice, so the loop over a lone stereo or mono voice is a store or
        // two a frame, with no list of runs built and walked around it.
        module::io::for_each_mask_run(r.sounding & flagged, [&](std::uint64_t first, std::uint64_t end) {
            clear_lanes(first * per_voice, end * per_voice);
        });
        if (voices <= 64) return;
        module::io::for_each_mask_run(r.sounding_high & flagged_high, [&](std::uint64_t first, std::uint64_t end) {
            clear_lanes((64 + first) * per_voice, (64 + end) * per_voice);
        });
        // Voices from 128 up have no bit: their lanes are all cleared.
        if (voices > 128) clear_lanes(128 * per_voice, voices * per_voice);
        return;
    }
    clear_prefix(block, r, frames);
}

}  // namespace

const char* preset_name(SubBlockPreset p) noexcept {
    switch (p) {
        case SubBlockPreset::Samples64: return "Samples64";
        case SubBlockPreset::Samples128: return "Samples128";
        case SubBlockPreset::Samples256: return "Samples256";
    }
    return "?";
}

BufferStorage BufferStorage::for_preset(SubBlockPreset preset, std::uint64_t total,
                                        std::vector<SocketStorage> sockets) {
    for (std::size_t i = 0; i < sockets.size(); ++i) sockets[i].flags = static_cast<std::uint32_t>(i);
    const std::uint64_t records = sockets.size();
    return placed(preset, total, std::move(sockets), records);
}

BufferStorage BufferStorage::placed(SubBlockPreset preset, std::uint64_t total, std::vector<SocketStorage> sockets,
                                    std::uint64_t records) {
    const std::uint64_t n = samples(preset);
    for (const auto& s : sockets) {
        if (!s.active) continue;
        const std::uint64_t lanes = s.shape.lanes();
        VANTEL_ASSERT(s.lanes == lanes, "a socket's lane count is its shape's");
        const bool fits = s.offset <= total && lanes * n <= total - s.offset;
        VANTEL_ASSERT(fits, "socket offset plus samples times lanes must fit the sample count");
    }
    VANTEL_ASSERT(records >= sockets.size() && records <= std::numeric_limits<std::uint32_t>::max(),
                  "every socket has a flag record");
    std::vector<bool> taken(records, false);
    for (const auto& s : sockets) {
        VANTEL_ASSERT(s.flags < records && !taken[s.flags], "every socket has a flag record of its own");
        taken[s.flags] = true;
    }
    BufferStorage st;
    st.preset = preset;
    st.arena.assign(total, 0.0f);
    st.flags = FlagRecords(records);
    st.regions = RegionRecords(records);
    st.sockets.assign(sockets.begin(), sockets.end());
    assign_regions(st.sockets, n);
    return st;
}

std::uint64_t LayoutStamp::next() noexcept {
    // From 1: 0 names no layout.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

BufferPool BufferPool::for_preset(SubBlockPreset preset) {
    BufferPool p;
    p.s_.preset = preset;
    p.frames_ = samples(preset);
    return p;
}

void BufferPool::fail(const char* message, std::source_location where) { vantel_core::fatal(message, where); }

void BufferPool::spin_hint() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

namespace {

long ready_futex(const std::atomic<std::uint32_t>& ready, int op, std::uint32_t value,
                 const timespec* timeout) noexcept {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    auto* word = const_cast<std::uint32_t*>(reinterpret_cast<const volatile std::uint32_t*>(&ready));
    return syscall(SYS_futex, word, op | FUTEX_PRIVATE_FLAG, value, timeout, nullptr, 0);
}

}  // namespace

void BufferPool::wake_parked(const std::atomic<std::uint32_t>& ready) noexcept {
    (void)ready_futex(ready, FUTEX_WAKE, INT_MAX, nullptr);
}

bool BufferPool::park_until_ready(rail::RailSocket s, std::chrono::nanoseconds slice) const {
    const auto& ready = flags_of(s).ready;
    const std::uint32_t current = s_.sub_block;
    parked_.count.fetch_add(1, std::memory_order_seq_cst);
    const std::uint32_t seen = ready.load(std::memory_order_seq_cst);
    if (seen != current) {
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(slice);
        const timespec timeout{static_cast<time_t>(secs.count()), static_cast<long>((slice - secs).count())};
        // Sleeps only while the flag still holds what was seen; a writer that came in between
        // has changed it, and the call returns at once.
        (void)ready_futex(ready, FUTEX_WAIT, seen, &timeout);
    }
    parked_.count.fetch_sub(1, std::memory_order_seq_cst);
    return ready.load(std::memory_order_acquire) == current;
}

void BufferPool::take_site(SocketSite& site, rail::RailSocket s) const {
    site = SocketSite{};
    site.socket = s.index;
    const SocketStorage* e = active_or_none(s);
    if (!e) return;
    site.flags = &s_.flags[e->flags];
    site.samples = s_.arena.data() + e->offset;
    site.lanes = static_cast<std::uint32_t>(e->lanes);
    site.shape = e->shape;
}

void BufferPool::reset() noexcept {
    if (++s_.sub_block != 0) return;
    // The number wrapped (after 2^32 sub-blocks, weeks of playing): a record stamped that long ago
    // would read as current, so this once every record is cleared as if fresh.
    for (auto& f : s_.flags) {
        f.live.store(0, std::memory_order_relaxed);
        f.ready.store(0, std::memory_order_relaxed);
        f.changed.store(0, std::memory_order_relaxed);
    }
    s_.sub_block = 1;
    // A reader's record of a fixed point from before names a sub-block that may come again.
    layout_.renew();
}

void BufferPool::publish_clearing(rail::RailSocket s, std::uint32_t published, std::uint64_t stride,
                                  stream::VoiceMask sounding, std::uint16_t repeats_from,
                                  stream::VoiceMask sounding_high) {
    const SocketStorage& e = s_.sockets[s.index];
    const std::uint64_t live = published & kLiveCount;
    const std::uint64_t h = std::min<std::uint64_t>(stride, s_.flags[e.flags].filled);
    zero_down_frames(s_.arena.data() + e.offset + live, h - live, stride, frames());
    record_published(s, e, published, stride, sounding, repeats_from, sounding_high);
}

void BufferPool::publish_socket(rail::RailSocket s, std::uint16_t live, std::uint64_t stride,
                                stream::VoiceMask sounding, std::uint16_t repeats_from,
                                stream::VoiceMask sounding_high) {
    publish_socket_word(s, live, stride, sounding, repeats_from, sounding_high);
}

void BufferPool::clear_site_taken(const ClearSite& c, std::uint64_t stride) {
    clear_for_overwrite(clear_tables(), rail::RailSocket{c.socket}, stride);
}

void BufferPool::clear_region(RegionFill& r) {
    clear_written(s_.arena.data() + r.at, r, frames());
    r.lanes = 0;
}

void BufferPool::mixdown_stereo(rail::RailSocket output, std::span<float> out) const {
    const std::uint64_t n = frames();
    VANTEL_ASSERT(out.size() >= 2 * n, "mixdown output holds the installed sub-block");
    if (read_socket_live(output) == 0) {
        std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(2 * n), 0.0f);
        return;
    }
    const auto& e = active_entry(output);
    const std::uint64_t w = e.shape.lanes();
    const float* block = s_.arena.data() + e.offset;
    const bool mono = e.shape.spatial <= 1;
    // An output of one voice, the usual case, is its own mix: each sample added to +0 as the
    // sums below start, which turns a -0 into +0 as they do, in one pass four samples a step (the
    // plain loop of a run-time length was left scalar at -O2).
    if (w == 2 && !mono) {
        using F4 = float __attribute__((vector_size(16)));
        const F4 zero{0.0f, 0.0f, 0.0f, 0.0f};
        std::uint64_t i = 0;
        for (; i + 4 <= 2 * n; i += 4) {
            F4 v;
            std::memcpy(&v, block + i, sizeof v);
            v = zero + v;
            std::memcpy(out.data() + i, &v, sizeof v);
        }
        for (; i < 2 * n; ++i) out[i] = 0.0f + block[i];
        return;
    }
    if (w == 1) {
        for (std::uint64_t f = 0; f < n; ++f) {
            const float v = 0.0f + block[f];
            out[2 * f] = v;
            out[2 * f + 1] = v;
        }
        return;
    }
    for (std::uint64_t f = 0; f < n; ++f) {
        const float* frame = block + f * w;
        float left = 0.0f;
        float right = 0.0f;
        if (mono) {
            for (std::uint64_t j = 0; j < w; ++j) left += frame[j];
            right = left;
        } else {
            for (std::uint64_t j = 0; j < w; j += 2) left += frame[j];
            for (std::uint64_t j = 1; j < w; j += 2) right += frame[j];
        }
        out[2 * f] = left;
        out[2 * f + 1] = right;
    }
}

void BufferPool::ensure_capacity(std::uint64_t count) {
    const std::uint64_t old = s_.sockets.size();
    if (old >= count) return;
    const std::uint64_t n = frames();
    const std::uint64_t old_records = s_.flags.size();
    FlagRecords flags(old_records + (count - old));
    for (std::uint64_t i = 0; i < old_records; ++i) {
        flags[i].live.store(s_.flags[i].live.load(std::memory_order_relaxed), std::memory_order_relaxed);
        flags[i].ready.store(s_.flags[i].ready.load(std::memory_order_relaxed), std::memory_order_relaxed);
        flags[i].changed.store(s_.flags[i].changed.load(std::memory_order_relaxed), std::memory_order_relaxed);
        flags[i].filled = s_.flags[i].filled;
        flags[i].held = s_.flags[i].held;
        flags[i].held_high = s_.flags[i].held_high;
    }
    for (std::uint64_t i = old; i < count; ++i) {
        auto socket = SocketStorage::at(stream::StreamShape{}, s_.arena.size());
        socket.flags = static_cast<std::uint32_t>(old_records + (i - old));
        socket.region = static_cast<std::uint32_t>(s_.regions.size());
        s_.regions.push_back(RegionFill{.at = socket.offset});
        s_.sockets.push_back(socket);
        s_.arena.resize(s_.arena.size() + n, 0.0f);
    }
    s_.flags = std::move(flags);
    sockets_ = s_.sockets.size();
    layout_.renew();
}

void BufferPool::set_shape(rail::RailSocket s, stream::StreamShape shape) {
    const std::size_t i = index(s);
    auto& e = s_.sockets[i];
    VANTEL_ASSERT(e.active, detail::kInactiveSocket);
    layout_.renew();
    const std::uint64_t n = frames();
    const std::uint64_t old_size = e.shape.lanes() * n;
    const std::uint64_t new_size = shape.lanes() * n;
    auto& filled = s_.flags[e.flags].filled;
    // What the region holds is no longer the socket's own block under the new shape: its voices
    // fall on other lanes, and `publish_kept` reads the socket's records as the region's.
    if (RegionFill& r = s_.regions[e.region]; r.writer == i) r.writer = RegionFill::kNoWriter;
    if (new_size > old_size) {
        // A region of its own, fresh and so all +0; the old one may still serve other sockets.
        e.offset = s_.arena.size();
        s_.arena.resize(s_.arena.size() + new_size, 0.0f);
        e.region = static_cast<std::uint32_t>(s_.regions.size());
        s_.regions.push_back(RegionFill{.at = e.offset});
        filled = 0;
        s_.flags[e.flags].held = 0;
        s_.flags[e.flags].held_high = 0;
    } else {
        filled = static_cast<std::uint16_t>(std::min<std::uint64_t>(shape.lanes(), filled));
        // The voices fall on other lanes under the new shape.
        s_.flags[e.flags].held = stream::ALL_VOICES;
        s_.flags[e.flags].held_high = stream::ALL_VOICES;
    }
    e.shape = shape;
    e.lanes = static_cast<std::uint32_t>(shape.lanes());
}

void BufferPool::compact() {
    const std::uint64_t n = frames();
    std::uint64_t total = 0;
    for (const auto& e : s_.sockets) {
        VANTEL_ASSERT(e.active, detail::kInactiveSocket);
        total += e.shape.lanes() * n;
    }
    if (total == s_.arena.size()) return;
    layout_.renew();
    Arena arena(total, 0.0f);
    // Every socket gets a region of its own, holding whatever its block held.
    RegionRecords regions(s_.sockets.size());
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < s_.sockets.size(); ++i) {
        auto& e = s_.sockets[i];
        const std::uint64_t lanes = e.shape.lanes();
        std::copy_n(s_.arena.begin() + static_cast<std::ptrdiff_t>(e.offset), lanes * n,
                    arena.begin() + static_cast<std::ptrdiff_t>(at));
        e.offset = at;
        e.region = static_cast<std::uint32_t>(i);
        regions[i] = RegionFill{
            .at = at, .stride = static_cast<std::uint32_t>(lanes), .lanes = static_cast<std::uint32_t>(lanes)};
        at += lanes * n;
    }
    s_.arena = std::move(arena);
    s_.regions = std::move(regions);
}

MemoryUsage BufferPool::memory_usage() const {
    MemoryUsage m;
    m.arena_bytes = s_.arena.size() * sizeof(float);
    m.arena_reserved_bytes = s_.arena.capacity() * sizeof(float);
    m.sockets = s_.sockets.size();
    m.table_bytes = s_.sockets.size() * sizeof(SocketStorage) + s_.flags.size() * sizeof(SocketFlags) +
                    s_.regions.size() * sizeof(RegionFill);
    m.table_reserved_bytes = s_.sockets.capacity() * sizeof(SocketStorage) + s_.flags.capacity() * sizeof(SocketFlags) +
                             s_.regions.capacity() * sizeof(RegionFill);
    return m;
}

}  // namespace vantel_dsp::buffer
