#pragma once
// Readings held back until they are heard: each carries the instant it becomes audible.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/view_buffer.hpp"

namespace vantel::widgets::staging {

using Clock = std::chrono::steady_clock;

// A reading is kept until it is this much older than the newest one staged.
inline constexpr Clock::duration kRetention = std::chrono::milliseconds(500);

// The sample rate's power-of-two multiple of 44,100 Hz: 1 up to about 66 kHz, 2 up to about
// 132 kHz, and so on; the scope and spectrum scale their sample counts by it.
inline std::size_t rate_multiple(float rate) {
    const float r = std::round(rate / 44'100.0f);
    std::uint64_t n = 0;
    if (r >= 18'446'744'073'709'551'615.0f)
        n = std::numeric_limits<std::uint64_t>::max();
    else if (r > 0.0f)
        n = static_cast<std::uint64_t>(r);
    if (n <= 1) return 1;
    if (n > (std::uint64_t{1} << 63)) return static_cast<std::size_t>(std::uint64_t{1} << 63);
    std::uint64_t p = 1;
    while (p < n) p <<= 1;
    return static_cast<std::size_t>(p);
}

// A first-in first-out list over one vector: what is popped is cut off only now and then, so a
// steady stream of pushes and pops keeps reusing the same storage, where a deque would take and
// free a block every so many entries.
template <class T>
class Queue {
public:
    void push_back(T value) { items_.push_back(std::move(value)); }
    void pop_front() {
        ++head_;
        if (head_ == items_.size()) {
            items_.clear();
            head_ = 0;
        } else if (head_ >= 64 && 2 * head_ >= items_.size()) {
            items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }
    T& front() { return items_[head_]; }
    const T& front() const { return items_[head_]; }
    T& back() { return items_.back(); }
    const T& back() const { return items_.back(); }
    const T& operator[](std::size_t i) const { return items_[head_ + i]; }
    std::size_t size() const { return items_.size() - head_; }
    bool empty() const { return head_ == items_.size(); }
    auto begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
    auto end() const { return items_.end(); }

private:
    std::vector<T> items_;
    std::size_t head_ = 0;
};

// The readings live in one list whose released front is cut off only now and then, so a steady
// stream of pushes and releases keeps reusing the same storage.
template <class T>
class Audible {
public:
    // Appends a reading, then drops every one more than half a second older than it.
    void push(Clock::time_point at, T value) {
        readings_.emplace_back(at, std::move(value));
        const auto newest = readings_.back().first;
        while (head_ < readings_.size() && readings_[head_].first < newest - kRetention) ++head_;
        compact();
    }
    // Hands every reading due at `now` less `delay` to `step`, oldest first; the first reading
    // not yet due stops the release.
    template <class F>
    void release(Clock::time_point now, Clock::duration delay, F&& step) {
        while (head_ < readings_.size() && readings_[head_].first <= now - delay) {
            step(readings_[head_].second);
            ++head_;
        }
        compact();
    }
    std::size_t size() const { return readings_.size() - head_; }
    // Oldest first, each with its instant.
    std::span<const std::pair<Clock::time_point, T>> staged() const { return std::span(readings_).subspan(head_); }

private:
    void compact() {
        if (head_ == readings_.size()) {
            readings_.clear();
            head_ = 0;
        } else if (head_ >= 64 && 2 * head_ >= readings_.size()) {
            readings_.erase(readings_.begin(), readings_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

    std::vector<std::pair<Clock::time_point, T>> readings_;
    std::size_t head_ = 0;
};

// One block reading with the period of the span it came from, so that the release side can
// tell how far it has come toward the next one.
template <class T>
struct Reading {
    T value;
    Clock::time_point at;
    Clock::duration period;
};

// Readings heard with interpolation between the last one heard and the next one due.
template <class T>
class AudibleReadings {
public:
    // Stages every value of a block of one-value rows, each at its place in the span.
    void push(const vantel_dsp::BlockRows<T>& block) {
        if (block.width != 1)
            vantel_core::fatal("a row of " + std::to_string(block.width) + " values is not one reading");
        const auto& values = block.rows.buf();
        for (std::size_t i = 0; i < values.size(); ++i) {
            const Clock::time_point at = block.span.at(static_cast<std::uint32_t>(i));
            staged_.push_back(Reading<T>{values[i], at, block.span.period});
            while (!staged_.empty() && staged_.front().at < at - kRetention) staged_.pop_front();
        }
    }
    // The reading heard at `now` less `delay`, moved `f` of the way toward the next one by
    // `lerp(last, next, f)`; none until a reading has been heard.
    template <class Lerp>
    std::optional<T> heard(Clock::time_point now, Clock::duration delay, Lerp&& lerp) {
        const Clock::time_point due = now - delay;
        while (!staged_.empty() && staged_.front().at <= due) {
            last_ = std::move(staged_.front());
            staged_.pop_front();
        }
        if (!last_) return std::nullopt;
        if (staged_.empty()) return last_->value;
        const Reading<T>& next = staged_.front();
        const Clock::time_point start = std::max(last_->at, next.at - next.period);
        if (start >= due) return last_->value;
        const float f =
            std::chrono::duration<float>(due - start).count() / std::chrono::duration<float>(next.at - start).count();
        return lerp(last_->value, next.value, f);
    }
    std::size_t size() const { return staged_.size(); }
    const Queue<Reading<T>>& staged() const { return staged_; }

private:
    Queue<Reading<T>> staged_;
    std::optional<Reading<T>> last_{};
};

// Runs of samples at a fixed rate, handed out sample by sample as each is heard. Emptied
// buffers are kept for the next push, so a steady stream allocates nothing.
template <class T>
class AudibleSeries {
public:
    struct Batch {
        std::vector<T> samples;
        Clock::time_point start;
        std::size_t handed = 0;
        float rate = 0.0f;
    };

    // Stages `map` of each source sample as one batch, sample k heard at start + k / rate.
    template <class S, class Map>
    void push(std::span<const S> source, Map&& map, Clock::time_point start, float rate) {
        std::vector<T> buffer;
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
            buffer.clear();
        }
        for (const S& s : source) buffer.push_back(map(s));
        if (buffer.empty()) {
            spare_.push_back(std::move(buffer));
            return;
        }
        batches_.push_back(Batch{std::move(buffer), start, 0, rate});
        while (!batches_.empty() && batches_.front().start < start - kRetention) retire_front();
    }
    // Hands every sample heard by `now` less `delay` to `step`, in order.
    template <class F>
    void release(Clock::time_point now, Clock::duration delay, F&& step) {
        const Clock::time_point due = now - delay;
        while (!batches_.empty()) {
            Batch& b = batches_.front();
            const double elapsed = b.start > due ? 0.0 : std::chrono::duration<double>(due - b.start).count();
            const double wanted = static_cast<double>(b.rate) * elapsed;
            std::size_t n = 0;
            if (wanted >= 18'446'744'073'709'551'615.0)
                n = std::numeric_limits<std::size_t>::max();
            else if (wanted > 0.0)
                n = static_cast<std::size_t>(wanted);
            n = std::max(std::min(n, b.samples.size()), b.handed);
            for (std::size_t i = b.handed; i < n; ++i) step(b.samples[i]);
            b.handed = n;
            if (n < b.samples.size()) return;
            retire_front();
        }
    }
    bool empty() const { return batches_.empty(); }
    const Queue<Batch>& batches() const { return batches_; }
    std::size_t spare() const { return spare_.size(); }

private:
    void retire_front() {
        spare_.push_back(std::move(batches_.front().samples));
        batches_.pop_front();
    }

    Queue<Batch> batches_;
    std::vector<std::vector<T>> spare_;
};

// Rows of per-lane values; the latest row heard is the one shown. Row buffers are recycled.
template <class T>
class LanePlayheads {
public:
    void push(std::span<const T> row, Clock::time_point at) {
        std::vector<T> buffer;
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        }
        buffer.assign(row.begin(), row.end());
        staged_.push_back({at, std::move(buffer)});
        while (!staged_.empty() && staged_.front().first < at - kRetention) {
            spare_.push_back(std::move(staged_.front().second));
            staged_.pop_front();
        }
    }
    // Makes the latest row due at `now` less `delay` the current one.
    void service(Clock::time_point now, Clock::duration delay) {
        const Clock::time_point due = now - delay;
        while (!staged_.empty() && staged_.front().first <= due) {
            std::swap(current_, staged_.front().second);
            spare_.push_back(std::move(staged_.front().second));
            staged_.pop_front();
        }
    }
    std::span<const T> current() const { return current_; }
    std::size_t size() const { return staged_.size(); }
    std::size_t spare() const { return spare_.size(); }

private:
    Queue<std::pair<Clock::time_point, std::vector<T>>> staged_;
    std::vector<std::vector<T>> spare_;
    std::vector<T> current_;
};

}  // namespace vantel::widgets::staging
