#pragma once
// Reading buffers that travel from the workers to the UI without allocating or freeing on the
// audio path. A pool makes its buffers ahead of time; a worker lends one (a queue pop), fills
// it within its capacity and sends it; the UI drops it and it goes back (a queue push), emptied
// with its storage kept. The pool is shared by reference count with every buffer it has lent,
// so a replaced pool lives until its last buffer comes back.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vantel_core/chan/array_queue.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel_dsp {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

template <class T>
class ViewBufferPool;

// A buffer lent from a pool; dropping it gives the buffer back to that pool.
template <class T>
class Pooled {
public:
    Pooled(std::vector<T> buf, std::shared_ptr<ViewBufferPool<T>> pool)
        : buf_(std::move(buf)), pool_(std::move(pool)) {}
    Pooled(Pooled&&) noexcept = default;
    Pooled& operator=(Pooled&& other) noexcept {
        if (this != &other) {
            give_back();
            buf_ = std::move(other.buf_);
            pool_ = std::move(other.pool_);
        }
        return *this;
    }
    ~Pooled() { give_back(); }

    // Fill within the capacity: growing the buffer would allocate on the audio path.
    std::vector<T>& buf() noexcept { return buf_; }
    const std::vector<T>& buf() const noexcept { return buf_; }
    const ViewBufferPool<T>* pool() const noexcept { return pool_.get(); }

private:
    void give_back() noexcept;
    std::vector<T> buf_;
    std::shared_ptr<ViewBufferPool<T>> pool_;
};

// A producer's own working buffer, traded whole for an empty one from a pool.
struct TradeBuffer {
    std::vector<float> buf;
    static TradeBuffer with_capacity(std::size_t n) {
        TradeBuffer t;
        t.buf.reserve(n);
        return t;
    }
};

template <class T>
class ViewBufferPool : public std::enable_shared_from_this<ViewBufferPool<T>> {
    struct Private {};

public:
    ViewBufferPool(Private, std::size_t room, std::size_t buffer_len)
        : queue_(room), room_(room), buffer_len_(buffer_len) {}

    // A pool with room for `room` buffers (a room of 0 holds one at most), starting with
    // `count` empty buffers of capacity `buffer_len`.
    static std::shared_ptr<ViewBufferPool> with_room(std::size_t room, std::size_t count, std::size_t buffer_len) {
        if (count > room)
            vantel_core::fatal(std::to_string(count) + " buffers do not fit a pool with room for " +
                               std::to_string(room));
        auto pool = std::make_shared<ViewBufferPool>(Private{}, room, buffer_len);
        pool->provision(count);
        return pool;
    }

    // Brings the buffers the pool owns to min(target, capacity): makes new ones, or frees idle
    // surplus ones (lent buffers are not recalled; a later call frees them). Off the audio path.
    void provision(std::size_t target) {
        std::size_t goal = std::min(target, queue_.capacity());
        while (provisioned_.load(std::memory_order_relaxed) < goal) {
            std::vector<T> buf;
            buf.reserve(buffer_len_);
            if (!queue_.try_push(buf)) vantel_core::fatal("a pool's buffers outnumbered its room");
            provisioned_.fetch_add(1, std::memory_order_relaxed);
        }
        while (provisioned_.load(std::memory_order_relaxed) > goal) {
            if (!queue_.try_pop()) break;
            provisioned_.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    // Empties a buffer (its storage kept) and puts it back among the idle ones.
    void recycle(std::vector<T>&& buf) {
        buf.clear();
        if (!queue_.try_push(buf)) vantel_core::fatal("a buffer came back to a pool it was not lent from");
    }

    // An empty buffer, or nothing (counted as a dry run).
    std::optional<Pooled<T>> take() {
        auto buf = queue_.try_pop();
        if (!buf) {
            dry_count_.fetch_add(1, std::memory_order_relaxed);
            return std::nullopt;
        }
        return Pooled<T>(std::move(*buf), this->shared_from_this());
    }

    // Hands the filled working buffer over as a lent one and gives the caller an empty buffer
    // in its place. With no idle buffer: nothing, one dry run, and the working buffer emptied.
    std::optional<Pooled<T>> trade(TradeBuffer& working) requires std::is_same_v<T, float> {
        auto empty = queue_.try_pop();
        if (!empty) {
            dry_count_.fetch_add(1, std::memory_order_relaxed);
            working.buf.clear();
            return std::nullopt;
        }
        std::swap(working.buf, *empty);
        return Pooled<T>(std::move(*empty), this->shared_from_this());
    }

    std::size_t room() const noexcept { return room_; }
    std::size_t buffer_len() const noexcept { return buffer_len_; }
    std::size_t provisioned() const noexcept { return provisioned_.load(std::memory_order_relaxed); }
    std::uint64_t dry_count() const noexcept { return dry_count_.load(std::memory_order_relaxed); }

private:
    vantel_core::chan::ArrayQueue<std::vector<T>> queue_;
    std::size_t room_;
    std::size_t buffer_len_;
    std::atomic<std::size_t> provisioned_{0};
    std::atomic<std::uint64_t> dry_count_{0};
};

template <class T>
void Pooled<T>::give_back() noexcept {
    if (pool_) {
        pool_->recycle(std::move(buf_));
        pool_.reset();
    }
}

// The dimensions of one device callback as the reading buffers see them.
struct CallbackSize {
    std::size_t frames = 64;
    std::size_t rows = 1;    // the most sub-blocks, so rows of per-block readings, per callback
    std::size_t blocks = 1;  // equal to rows
    std::size_t samples = 64;

    // For callbacks of whole 64-sample blocks; `runs` is the oversampling factor.
    static CallbackSize make(std::size_t frames, std::size_t runs);
    // For callbacks of any length under any of the 64, 128 and 256 sample presets.
    static CallbackSize for_compiled_presets(std::size_t frames, std::size_t runs);
    // ceil(4800 / frames) + 1: enough callbacks of readings in flight for 4800 frames, plus one.
    std::size_t buffers_in_flight() const;

    bool operator==(const CallbackSize&) const = default;
};

// A series of readings at a fixed rate: reading n is at start + n x period.
struct ReadingSpan {
    Instant start{};
    Duration period{};

    Instant at(std::uint32_t n) const;
    bool operator==(const ReadingSpan&) const = default;
};

// Rows of readings as they are sent: `width` readings a row, row k at span.at(k).
template <class T>
struct BlockRows {
    Pooled<T> rows;
    ReadingSpan span;
    std::uint64_t width = 0;

    // Each reading with its instant; only for rows of one reading.
    std::vector<std::pair<T, Instant>> readings() const {
        if (width != 1) vantel_core::fatal("a row of " + std::to_string(width) + " values is not one reading");
        std::vector<std::pair<T, Instant>> out;
        out.reserve(rows.buf().size());
        for (std::size_t i = 0; i < rows.buf().size(); ++i)
            out.emplace_back(rows.buf()[i], span.at(static_cast<std::uint32_t>(i)));
        return out;
    }
};

}  // namespace vantel_dsp
