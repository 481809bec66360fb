#pragma once
// The run state, the epoch-counted rendezvous and the render group.
//
// The run state says whether the engine may go on; its end is announced once to every thread by
// closing a channel that carries no message, so a select over it wakes every waiter. The barrier
// is a rendezvous of a fixed set of participants that advance through epochs together; a
// participant that waits longer than the barrier's limit ends the run as failed instead of
// hanging. The render group picks the workers that take part in sub-block rendering.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vantel_core/chan/channel.hpp"

namespace vantel::engine::barrier {

enum class Termination : std::uint8_t { Stopped, Failed };

// "Stopped" or "Failed".
std::string_view name(Termination t) noexcept;

// None while running (or: the wait succeeded), else the terminal outcome.
using Outcome = std::optional<Termination>;

// How long a participant waits for an epoch to complete before it ends the run as failed.
inline constexpr std::chrono::milliseconds kBarrierLimit{5000};
// How long a participant polls for completion before it parks. A coordinator parked and woken
// costs the sub-block tens of microseconds of scheduler latency and its last arrival a futex
// wake; the coordinator waits for a whole sub-block of work. Measured here, `sines 256` at two
// workers (about 110 us a sub-block) came back 12 to 20 us after the last arrival with a 100 us
// poll and 0.5 us with 300 us; longer polls gained nothing.
inline constexpr std::chrono::microseconds kBarrierSpin{300};

// How the run's threads wait for each other. A crew that paces a sound device polls before it
// parks: its hand-offs come microseconds apart, and a wake-up costs tens of them out of a
// device's period. A headless render keeps no period; its threads poll for `kOfflinePoll` only
// and then sleep, so that more workers buy time without burning processors (a render at four
// workers once took twice the processor time of one, half of it in `sched_yield`).
enum class Pace : std::uint8_t { Device, Offline };
inline constexpr std::chrono::microseconds kOfflinePoll{5};
// How long the coordinator of a spread headless crew polls for another list's socket before it
// parks: its waits stand at its joins, where the other lists finish within a sub-block's work
// (130 to 190 us on it-64ch.it). Sleeping there, its wake-up ends the sub-block late (over two
// lists it-64ch.it took 2.87 s against 2.78 s). The other lists' threads, whose waits stand at
// their heads within the coordinator's own work, park after `kOfflinePoll`: polling as long,
// they saved 0.1 s of wall and cost 0.6 to 0.8 s more processor time, past the budget.
inline constexpr std::chrono::microseconds kOfflineJoinPoll{150};

class RunState {
public:
    static std::shared_ptr<RunState> prepare(Pace pace = Pace::Device);

    Outcome check() const;
    Pace pace() const noexcept { return pace_; }
    bool offline() const noexcept { return pace_ == Pace::Offline; }
    // Records the outcome (Failed outranks Stopped, it only grows) and closes the termination
    // channel on the first call.
    void end(Termination t);

    // Ready (closed) once the run has ended. Only for selects: nothing is ever received on it.
    vantel_core::chan::Selectable& terminated() noexcept { return terminated_; }

    RunState(vantel_core::chan::OneSender<vantel_core::Unit> announcer,
             vantel_core::chan::OneReceiver<vantel_core::Unit> terminated, Pace pace = Pace::Device)
        : terminated_(std::move(terminated)), announcer_(std::move(announcer)), pace_(pace) {}

private:
    vantel_core::chan::OneReceiver<vantel_core::Unit> terminated_;
    std::mutex announcer_lock_;
    std::optional<vantel_core::chan::OneSender<vantel_core::Unit>> announcer_;
    std::atomic<std::uint8_t> outcome_{0};
    Pace pace_ = Pace::Device;
};

struct Rendezvous {
    Rendezvous(std::size_t participants, std::chrono::nanoseconds limit);

    std::unique_ptr<std::atomic<std::size_t>[]> acknowledged;  // last epoch entered, per owner
    std::size_t participants;
    std::atomic<std::size_t> arrivals{0};
    std::atomic<std::size_t> completed{0};
    std::atomic<std::size_t> sleepers{0};  // participants parked on `parked` now
    std::mutex parking;
    std::condition_variable parked;
    std::chrono::nanoseconds limit;
};

class Barrier;

// A rendezvous with the handles not yet handed out.
class PreparedRendezvous {
public:
    PreparedRendezvous(std::shared_ptr<Rendezvous> r) : rendezvous_(std::move(r)) {}
    // The next handle in owner order, or none when every participant has one.
    std::optional<Barrier> take();
    std::size_t participants() const noexcept { return rendezvous_->participants; }

private:
    std::shared_ptr<Rendezvous> rendezvous_;
    std::size_t next_ = 0;
};

// One participant's handle, used from one thread only.
class Barrier {
public:
    static PreparedRendezvous prepare(std::size_t participants, std::chrono::nanoseconds limit = kBarrierLimit);

    // Arrives for the next epoch and waits until every participant has arrived. A terminal run
    // state is returned at once, without arriving.
    Outcome wait(RunState& run);
    // Arrives for the next epoch without waiting for the others: for a participant that waits for
    // something else next, which comes only once the epoch has completed.
    Outcome arrive(RunState& run);

    std::size_t owner() const noexcept { return owner_; }
    std::size_t epoch() const noexcept { return epoch_; }

private:
    friend class PreparedRendezvous;
    Barrier(std::shared_ptr<Rendezvous> r, std::size_t owner) : rendezvous_(std::move(r)), owner_(owner) {}
    // Counts this participant in for the next epoch; that epoch's number.
    std::size_t count_in();

    std::shared_ptr<Rendezvous> rendezvous_;
    std::size_t owner_;
    std::size_t epoch_ = 0;
};

// A worker's part in sub-block rendering: dormant (no handle) or active with its handle.
class RenderRole {
public:
    static RenderRole dormant() { return RenderRole(std::nullopt); }
    // `lent`: after each block it renders on its own thread the worker lends itself to the
    // coordinator, which then runs its blocks inline, with no hand-off: the render group's only
    // useful worker, or every useful worker of a group that runs inline.
    static RenderRole active(Barrier handle, bool lent = false) { return RenderRole(std::move(handle), lent); }
    // A worker whose blocks the coordinator runs beside a threaded crew: lent for good, it never
    // arrives at the group's barrier, the coordinator arriving in its stead.
    static RenderRole coordinated() { return RenderRole(std::nullopt, true); }

    bool is_dormant() const noexcept { return !handle_ && !lent_; }
    bool is_lent() const noexcept { return lent_; }
    const Barrier* handle() const noexcept { return handle_ ? &*handle_ : nullptr; }
    // A worker's arrival at the end of its sub-block.
    Outcome wait(RunState& run);
    // The same arrival without waiting for the crew (`Barrier::arrive`).
    Outcome arrive(RunState& run);

private:
    explicit RenderRole(std::optional<Barrier> handle, bool lent = false) : handle_(std::move(handle)), lent_(lent) {}
    std::optional<Barrier> handle_;
    bool lent_ = false;
};

struct RenderGroup {
    // Workers with something to render, ascending; absent when none is, and then no barrier.
    std::optional<std::vector<std::size_t>> useful;
    std::optional<Barrier> coordinator;  // owner 0, present with `useful`
    std::vector<RenderRole> roles;       // one per worker, in worker order
    // Two or more useful workers whose blocks the coordinator runs one after the other in this
    // order, every worker after those it waits for; empty when the group renders threaded.
    std::vector<std::size_t> inline_order;
    // In a threaded group, the useful worker whose blocks the coordinator runs itself while the
    // others run on their threads, instead of waiting for them at the barrier.
    std::optional<std::size_t> coordinated;

    // From the number of modules each worker runs, in worker order. An `inline_order` that lists
    // every useful worker once, and two or more of them, has all of them lent; any other is
    // ignored. `coordinator_runs_one`: a group of two or more useful workers that renders
    // threaded has its first useful worker `coordinated`.
    static RenderGroup prepare(std::span<const std::size_t> counts, std::chrono::nanoseconds limit = kBarrierLimit,
                               std::span<const std::size_t> inline_order = {}, bool coordinator_runs_one = false);
    static RenderGroup prepare_owned(std::vector<std::size_t> counts, std::chrono::nanoseconds limit = kBarrierLimit);

    // The coordinator's wait at the end of a sub-block.
    Outcome wait(RunState& run);
    // The workers whose blocks the coordinator runs inline, in their order, once they have lent
    // themselves: the one useful worker, or the inline order; empty when the group is threaded.
    std::span<const std::size_t> lenders() const noexcept {
        if (useful && useful->size() == 1) return std::span<const std::size_t>(*useful);
        if (coordinated) return std::span<const std::size_t>(&*coordinated, 1);
        return inline_order;
    }
};

}  // namespace vantel::engine::barrier
