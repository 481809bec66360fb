#pragma once
// Readings held back until they are heard: each carries the instant it becomes audible.
#include <chrono>
#include <span>
#include <utility>
#include <vector>

namespace vantel::widgets::staging {

using Clock = std::chrono::steady_clock;

// The readings live in one list whose released front is cut off only now and then, so a steady
// stream of pushes and releases keeps reusing the same storage.
template <class T>
class Audible {
public:
    // Appends a reading, then drops every one more than half a second older than it.
    void push(Clock::time_point at, T value) {
        readings_.emplace_back(at, std::move(value));
        const auto newest = readings_.back().first;
        while (head_ < readings_.size() && readings_[head_].first < newest - std::chrono::milliseconds(500)) ++head_;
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

}  // namespace vantel::widgets::staging
