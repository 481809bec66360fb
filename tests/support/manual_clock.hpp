#pragma once
// A clock that moves only when the test steps it. It counts how often it is read, so a test can
// wait until the code under test has looked at the time since the last step instead of sleeping.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "vantel_core/clock.hpp"

namespace vantel_test {

class ManualClock final : public vantel_core::Clock {
public:
    time_point now() const override {
        std::lock_guard l(m_);
        ++reads_;
        read_.notify_all();
        return at_;
    }
    void advance(std::chrono::nanoseconds by) {
        std::lock_guard l(m_);
        at_ += by;
    }
    std::uint64_t reads() const {
        std::lock_guard l(m_);
        return reads_;
    }
    // Steps the clock and returns once it has been read after the step.
    void advance_and_await_read(std::chrono::nanoseconds by) {
        std::unique_lock l(m_);
        at_ += by;
        const std::uint64_t target = reads_ + 1;
        read_.wait(l, [&] { return reads_ >= target; });
    }
    // Returns once the clock has been read `more` times after this call.
    void await_reads(std::uint64_t more) const {
        std::unique_lock l(m_);
        const std::uint64_t target = reads_ + more;
        read_.wait(l, [&] { return reads_ >= target; });
    }

private:
    mutable std::mutex m_;
    mutable std::condition_variable read_;
    mutable std::uint64_t reads_ = 0;
    time_point at_ = time_point{} + std::chrono::hours(1);
};

}  // namespace vantel_test
