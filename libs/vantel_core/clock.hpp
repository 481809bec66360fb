#pragma once
// The time that back-offs and other waits measured in time are taken on. The program reads the
// steady clock; a test hands in a clock of its own and steps it, so that what it checks follows
// from the steps it took and not from how fast the machine happens to run.
#include <chrono>

namespace vantel_core {

class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual time_point now() const = 0;
};

// The steady clock; lives for the whole program.
const Clock& steady_clock() noexcept;

}  // namespace vantel_core
