#pragma once
// A short summary of a sample's waveform that the displays draw from without touching the frames:
// at most 1023 buckets whatever the sample's length.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantel_dsp::sample::mipmap {

struct MipBucket {
    float min = 0.0f;  // of the channel-mean frame values
    float max = 0.0f;
    float rms = 0.0f;  // relative to the loudest bucket of the overview
    bool operator==(const MipBucket&) const = default;
};

struct WaveformMipmap {
    // Finest first; `build` makes exactly one level.
    std::vector<std::vector<MipBucket>> levels;

    // Reads only the first frames x channels of the interleaved values, so loop windows appended
    // later never enter the overview. `count` must hold them and `channels` must be at least 1.
    static WaveformMipmap build(const float* values, std::size_t count, std::uint8_t channels, std::uint64_t frames);
    bool operator==(const WaveformMipmap&) const = default;
};

// An overview built on the first ask and kept, for a value shared read-only between threads:
// the first of two threads asking at once keeps its build, the other's is dropped. A copy holds
// none yet and builds its own from its own frames when asked.
class LazyMipmap {
public:
    LazyMipmap() = default;
    ~LazyMipmap() { reset(); }
    LazyMipmap(const LazyMipmap&) noexcept {}
    LazyMipmap& operator=(const LazyMipmap& other) noexcept {
        if (this != &other) reset();
        return *this;
    }
    LazyMipmap(LazyMipmap&& other) noexcept : built_(other.built_.exchange(nullptr)) {}
    LazyMipmap& operator=(LazyMipmap&& other) noexcept {
        if (this != &other) delete built_.exchange(other.built_.exchange(nullptr));
        return *this;
    }

    // The overview `build()` makes, built at most once until `reset`.
    template <class Build>
    const WaveformMipmap& get(Build&& build) const {
        if (const WaveformMipmap* kept = built_.load(std::memory_order_acquire)) return *kept;
        auto fresh = std::make_unique<const WaveformMipmap>(build());
        const WaveformMipmap* kept = nullptr;
        if (built_.compare_exchange_strong(kept, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire))
            return *fresh.release();
        return *kept;
    }
    bool built() const noexcept { return built_.load(std::memory_order_acquire) != nullptr; }
    // Forgets the overview, for frames that changed.
    void reset() noexcept { delete built_.exchange(nullptr); }

private:
    mutable std::atomic<const WaveformMipmap*> built_{nullptr};
};

}  // namespace vantel_dsp::sample::mipmap
