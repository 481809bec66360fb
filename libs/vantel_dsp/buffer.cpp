#include "vantel_dsp/buffer.hpp"

#include <algorithm>
#include <limits>

#include "vantel_core/fatal.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vantel_dsp::buffer {

namespace {

template <class T>
std::vector<T> fresh(std::size_t n) {
    return std::vector<T>(n);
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

BufferStorage BufferStorage::for_preset(SubBlockPreset preset, std::uint64_t total, std::vector<SocketStorage> sockets) {
    const std::uint64_t n = samples(preset);
    for (const auto& s : sockets) {
        if (!s.active) continue;
        const std::uint64_t lanes = s.shape.lanes();
        const bool fits = s.offset <= total && lanes * n <= total - s.offset;
        VANTEL_ASSERT(fits, "socket offset plus samples times lanes must fit the sample count");
    }
    BufferStorage st;
    st.preset = preset;
    st.arena.assign(total, 0.0f);
    st.ready = fresh<std::atomic<bool>>(sockets.size());
    st.live = fresh<std::atomic<std::uint32_t>>(sockets.size());
    st.filled.assign(sockets.size(), 0);
    st.sockets = std::move(sockets);
    return st;
}

BufferPool BufferPool::for_preset(SubBlockPreset preset) {
    BufferPool p;
    p.s_.preset = preset;
    return p;
}

void BufferPool::spin_hint() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void BufferPool::reset() noexcept {
    for (auto& r : s_.ready) r.store(false, std::memory_order_relaxed);
    for (auto& l : s_.live) l.store(0, std::memory_order_relaxed);
}

void BufferPool::publish_socket(rail::RailSocket s, std::uint16_t live, std::uint64_t stride) {
    const auto& e = active_entry(s);
    const std::uint64_t n = frames();
    const std::uint64_t size = e.shape.lanes() * n;
    VANTEL_ASSERT(stride > 0 && n * stride <= size, "assertion failed: stride > 0 && N * stride <= size");
    const std::size_t i = index(s);
    if (live != 0) {
        const std::uint64_t h = std::min(stride, s_.filled[i]);
        if (h > live) {
            float* block = s_.arena.data() + e.offset;
            for (std::uint64_t f = 0; f < n; ++f)
                std::fill(block + f * stride + live, block + f * stride + h, 0.0f);
        }
        s_.filled[i] = std::min<std::uint64_t>(stride, live);
    }
    s_.live[i].store(live, std::memory_order_release);
}

void BufferPool::zero_socket(rail::RailSocket s) {
    auto block = write(s);
    std::fill(block.begin(), block.end(), 0.0f);
    s_.filled[index(s)] = 0;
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
    for (std::uint64_t i = old; i < count; ++i) {
        s_.sockets.push_back(SocketStorage::at(stream::StreamShape{}, s_.arena.size()));
        s_.arena.resize(s_.arena.size() + n, 0.0f);
    }
    auto ready = fresh<std::atomic<bool>>(count);
    auto live = fresh<std::atomic<std::uint32_t>>(count);
    for (std::uint64_t i = 0; i < old; ++i) {
        ready[i].store(s_.ready[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        live[i].store(s_.live[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    s_.ready = std::move(ready);
    s_.live = std::move(live);
    s_.filled.resize(count, 0);
}

void BufferPool::set_shape(rail::RailSocket s, stream::StreamShape shape) {
    const std::size_t i = index(s);
    auto& e = s_.sockets[i];
    VANTEL_ASSERT(e.active, detail::kInactiveSocket);
    const std::uint64_t n = frames();
    const std::uint64_t old_size = e.shape.lanes() * n;
    const std::uint64_t new_size = shape.lanes() * n;
    if (new_size > old_size) {
        e.offset = s_.arena.size();
        s_.arena.resize(s_.arena.size() + new_size, 0.0f);
        s_.filled[i] = 0;
    } else {
        s_.filled[i] = std::min(shape.lanes(), s_.filled[i]);
    }
    e.shape = shape;
}

void BufferPool::compact() {
    const std::uint64_t n = frames();
    std::uint64_t total = 0;
    for (const auto& e : s_.sockets) {
        VANTEL_ASSERT(e.active, detail::kInactiveSocket);
        total += e.shape.lanes() * n;
    }
    if (total == s_.arena.size()) return;
    std::vector<float> arena(total, 0.0f);
    std::uint64_t at = 0;
    for (auto& e : s_.sockets) {
        const std::uint64_t size = e.shape.lanes() * n;
        std::copy_n(s_.arena.begin() + static_cast<std::ptrdiff_t>(e.offset), size,
                    arena.begin() + static_cast<std::ptrdiff_t>(at));
        e.offset = at;
        at += size;
    }
    s_.arena = std::move(arena);
}

MemoryUsage BufferPool::memory_usage() const {
    MemoryUsage m;
    m.arena_bytes = s_.arena.size() * sizeof(float);
    m.arena_reserved_bytes = s_.arena.capacity() * sizeof(float);
    m.sockets = s_.sockets.size();
    m.table_bytes = s_.sockets.size() * sizeof(SocketStorage) + s_.ready.size() * sizeof(std::atomic<bool>) +
                    s_.live.size() * sizeof(std::atomic<std::uint32_t>) + s_.filled.size() * sizeof(std::uint64_t);
    m.table_reserved_bytes = s_.sockets.capacity() * sizeof(SocketStorage) +
                             s_.ready.capacity() * sizeof(std::atomic<bool>) +
                             s_.live.capacity() * sizeof(std::atomic<std::uint32_t>) +
                             s_.filled.capacity() * sizeof(std::uint64_t);
    return m;
}

}  // namespace vantel_dsp::buffer
