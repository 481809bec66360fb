#pragma once
// Scheduling priority for the threads that serve a sound device.

namespace vantel_core {

// Asks the scheduler to run the calling thread ahead of ordinary work: first-in first-out
// real-time scheduling at `kRealtimePriority`, the form audio threads take on Linux. Threads that
// serve a sound device hand each sub-block to each other many times per buffer; at ordinary
// priority the scheduler stacks a woken thread onto a processor that another thread of the same
// hand-off still spins on, or queues it behind a compiler job, and the hand-off stalls for a time
// slice. The first call on a thread tries once; a system that refuses (no privilege for
// real-time scheduling) leaves the thread as it was. Answers whether the thread runs real-time.
inline constexpr int kRealtimePriority = 10;
bool prefer_realtime_scheduling() noexcept;

}  // namespace vantel_core
