#pragma once
// The one arena through which every signal passes in a sub-block. A socket is the block of one
// module output: N frames, frame-major, each frame one sample per lane in stream order.
// Each socket has one writer per sub-block; readers on other workers wait for its ready flag
// (release store after the block and the live count are written, acquire load before reading).
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/rail.hpp"
#include "vantel_dsp/stream.hpp"

namespace vantel_dsp::buffer {

enum class SubBlockPreset : std::uint8_t { Samples64 = 0, Samples128 = 1, Samples256 = 2 };

constexpr std::uint64_t samples(SubBlockPreset p) noexcept { return std::uint64_t{64} << static_cast<unsigned>(p); }
const char* preset_name(SubBlockPreset p) noexcept;

struct SocketStorage {
    bool active = false;
    stream::StreamShape shape{};
    std::uint64_t offset = 0;

    static SocketStorage inactive() { return {}; }
    static SocketStorage at(stream::StreamShape shape, std::uint64_t offset) { return {true, shape, offset}; }
};

// A terminal outcome seen while waiting for another worker's socket.
enum class WaitOutcome : std::uint8_t { Ready, Stopped, Failed };

struct MemoryUsage {
    std::uint64_t arena_bytes = 0;
    std::uint64_t arena_reserved_bytes = 0;
    std::uint64_t sockets = 0;
    std::uint64_t table_bytes = 0;
    std::uint64_t table_reserved_bytes = 0;
};

// Laid out on the UI thread and handed over whole inside an assignment.
struct BufferStorage {
    std::vector<float> arena;
    std::vector<SocketStorage> sockets;
    std::vector<std::atomic<bool>> ready;
    std::vector<std::atomic<std::uint32_t>> live;
    std::vector<std::uint64_t> filled;
    SubBlockPreset preset = SubBlockPreset::Samples64;

    BufferStorage() = default;
    BufferStorage(BufferStorage&&) noexcept = default;
    BufferStorage& operator=(BufferStorage&&) noexcept = default;

    static BufferStorage for_preset(SubBlockPreset preset, std::uint64_t total, std::vector<SocketStorage> sockets);
    static BufferStorage make(std::uint64_t total, std::vector<SocketStorage> sockets) {
        return for_preset(SubBlockPreset::Samples64, total, std::move(sockets));
    }
};

namespace detail {
inline constexpr const char* kInactiveSocket = "sample access to an inactive socket";
}  // namespace detail

class BufferPool {
public:
    BufferPool() = default;
    static BufferPool for_preset(SubBlockPreset preset);

    SubBlockPreset preset() const noexcept { return s_.preset; }
    std::uint64_t frames() const noexcept { return samples(s_.preset); }
    std::uint64_t socket_count() const noexcept { return s_.sockets.size(); }
    const SocketStorage& socket(rail::RailSocket s) const { return entry(s); }

    // Exchanges the whole content with prepared storage; needs exclusive ownership of the engine.
    void exchange(BufferStorage& storage) noexcept { std::swap(s_, storage); }

    // --- audio path: no allocation, lock or system call ---
    // The accessors every module block calls several times are inline, so that a block pays
    // for the table reads alone.
    void reset() noexcept;
    std::span<float> write(rail::RailSocket s) {
        const auto& e = active_entry(s);
        return {s_.arena.data() + e.offset, e.shape.lanes() * frames()};
    }
    std::span<const float> read(rail::RailSocket s) const {
        const auto& e = active_entry(s);
        return {s_.arena.data() + e.offset, e.shape.lanes() * frames()};
    }
    stream::StreamShape read_shape(rail::RailSocket s) const { return active_entry(s).shape; }
    void publish_socket(rail::RailSocket s, std::uint16_t live, std::uint64_t stride);
    std::uint32_t read_socket_live(rail::RailSocket s) const {
        const std::uint32_t l = s_.live[index(s)].load(std::memory_order_acquire);
        return (l >= 1 && l <= 65535) ? l : 0;
    }
    void zero_socket(rail::RailSocket s);
    void mark_ready(rail::RailSocket s) { s_.ready[index(s)].store(true, std::memory_order_release); }
    template <class Probe>  // Probe() answers 0 (running), 1 (stopped) or 2 (failed)
    WaitOutcome wait_ready(rail::RailSocket s, Probe&& probe) const;
    void mixdown_stereo(rail::RailSocket output, std::span<float> out) const;
    std::uint64_t filled(rail::RailSocket s) const { return s_.filled.at(index(s)); }

    // --- maintenance: allocates, never on the audio path ---
    void ensure_capacity(std::uint64_t count);
    void set_shape(rail::RailSocket s, stream::StreamShape shape);
    void compact();
    MemoryUsage memory_usage() const;
    std::uint64_t arena_len() const noexcept { return s_.arena.size(); }

private:
    std::size_t index(rail::RailSocket s) const {
        VANTEL_ASSERT(s.index < s_.sockets.size(), "a socket index lies within the pool's sockets");
        return static_cast<std::size_t>(s.index);
    }
    const SocketStorage& entry(rail::RailSocket s) const { return s_.sockets[index(s)]; }
    const SocketStorage& active_entry(rail::RailSocket s) const {
        const auto& e = entry(s);
        VANTEL_ASSERT(e.active, detail::kInactiveSocket);
        return e;
    }
    static void spin_hint() noexcept;

    BufferStorage s_;
};

template <class Probe>
WaitOutcome BufferPool::wait_ready(rail::RailSocket s, Probe&& probe) const {
    const auto& flag = s_.ready[index(s)];
    for (;;) {
        if (flag.load(std::memory_order_acquire)) return WaitOutcome::Ready;
        switch (probe()) {
            case 1: return WaitOutcome::Stopped;
            case 2: return WaitOutcome::Failed;
            default: break;
        }
        spin_hint();
    }
}

}  // namespace vantel_dsp::buffer

// Saved by variant name in the engine section of the settings file.
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::buffer::SubBlockPreset> {
    static constexpr std::string_view name = "SubBlockPreset";
    static constexpr std::array<std::string_view, 3> variants{"Samples64", "Samples128", "Samples256"};
};
