#pragma once
// Readings held back until they are heard: each carries the instant it becomes audible.
#include <chrono>
#include <deque>
#include <utility>

namespace vantel::widgets::staging {

using Clock = std::chrono::steady_clock;

template <class T>
class Audible {
public:
    // Appends a reading, then drops every one more than half a second older than it.
    void push(Clock::time_point at, T value) {
        readings_.emplace_back(at, std::move(value));
        const auto newest = readings_.back().first;
        while (!readings_.empty() && readings_.front().first < newest - std::chrono::milliseconds(500))
            readings_.pop_front();
    }
    // Hands every reading due at `now` less `delay` to `step`, oldest first; the first reading
    // not yet due stops the release.
    template <class F>
    void release(Clock::time_point now, Clock::duration delay, F&& step) {
        while (!readings_.empty() && readings_.front().first <= now - delay) {
            step(readings_.front().second);
            readings_.pop_front();
        }
    }
    std::size_t size() const { return readings_.size(); }
    // Oldest first, each with its instant.
    const std::deque<std::pair<Clock::time_point, T>>& staged() const { return readings_; }

private:
    std::deque<std::pair<Clock::time_point, T>> readings_;
};

}  // namespace vantel::widgets::staging
