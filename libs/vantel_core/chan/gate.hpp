#pragma once
// The closing protocol every channel shares. Senders enter the gate for the time of one send;
// closing shuts it for every later send. A receiver that finds the gate shut with nobody inside
// knows that every message that will ever arrive is already in the channel.
#include <atomic>
#include <cstdint>

namespace vantel_core::chan::detail {

class Gate {
public:
    // False when the channel is closed; the caller then hands its value back.
    bool enter() noexcept {
        if (word_.fetch_add(1, std::memory_order_acq_rel) & kClosed) {
            leave();
            return false;
        }
        return true;
    }
    void leave() noexcept { word_.fetch_sub(1, std::memory_order_release); }
    void close() noexcept { word_.fetch_or(kClosed, std::memory_order_acq_rel); }
    bool closed() const noexcept { return word_.load(std::memory_order_acquire) & kClosed; }
    // Closed, and no send is under way.
    bool settled() const noexcept { return word_.load(std::memory_order_acquire) == kClosed; }

private:
    static constexpr std::uint64_t kClosed = std::uint64_t{1} << 63;
    std::atomic<std::uint64_t> word_{0};
};

}  // namespace vantel_core::chan::detail
