/*
 * Keeps a crew of render threads in step: each participant holds a handle on a shared rendezvous,
 * counts itself in for the next epoch and may then wait until the others have done so. Each handle
 * keeps its own epoch number, while shared atomic counters hold the arrivals and the last
 * completed epoch. A wait consults the run state throughout, so an ended run releases its waiters,
 * and a wait past the limit ends the run itself. The group setup at the end decides which workers
 * hold a handle.
 */
#include "vantel/engine/schedule/barrier.hpp"

#include <algorithm>
#include <limits>

#include "vantel_core/fatal.hpp"
#include "vantel_core/spin.hpp"

namespace vantel::engine::barrier {

std::string_view name(Termination t) noexcept { return t == Termination::Stopped ? "Stopped" : "Failed"; }

std::shared_ptr<RunState> RunState::prepare(Pace pace) {
    auto [tx, rx] = vantel_core::chan::bounded1<vantel_core::Unit>();
    return std::make_shared<RunState>(std::move(tx), std::move(rx), pace);
}

Outcome RunState::check() const {
    switch (outcome_.load(std::memory_order_acquire)) {
        case 0: return std::nullopt;
        case 1: return Termination::Stopped;
        case 2: return Termination::Failed;
        default:
            vantel_core::fatal("internal error: entered unreachable code: only typed terminal outcomes are stored");
    }
}

void RunState::end(Termination t) {
    // Stored as the enum value plus one, since 0 means running: Stopped is 1, Failed is 2. A
    // Stopped that follows a Failed sees 2, skips the loop and changes nothing.
    const std::uint8_t wanted = static_cast<std::uint8_t>(t) + 1;
    std::uint8_t seen = outcome_.load(std::memory_order_relaxed);
    while (seen < wanted && !outcome_.compare_exchange_weak(seen, wanted, std::memory_order_acq_rel)) {}
    // Outlives the locked block, so the sender is destroyed after the mutex is released. The
    // outcome is stored by then, so a thread woken by the closing finds it in `check`. A later
    // call swaps out an empty optional.
    std::optional<vantel_core::chan::OneSender<vantel_core::Unit>> gone;
    {
        std::lock_guard lock(announcer_lock_);
        gone.swap(announcer_);
    }
    // Dropping the only sender closes the channel and wakes every select on it.
}

Rendezvous::Rendezvous(std::size_t n, std::chrono::nanoseconds l)
    : acknowledged(std::make_unique<std::atomic<std::size_t>[]>(n)), participants(n), limit(l) {
    for (std::size_t i = 0; i < n; ++i) acknowledged[i].store(0, std::memory_order_relaxed);
}

std::optional<Barrier> PreparedRendezvous::take() {
    if (next_ >= rendezvous_->participants) return std::nullopt;
    return Barrier(rendezvous_, next_++);
}

PreparedRendezvous Barrier::prepare(std::size_t participants, std::chrono::nanoseconds limit) {
    VANTEL_ASSERT(participants != 0, "a rendezvous has an owner");
    return PreparedRendezvous(std::make_shared<Rendezvous>(participants, limit));
}

namespace {

void raise_to(std::atomic<std::size_t>& word, std::size_t value) {
    std::size_t seen = word.load(std::memory_order_relaxed);
    while (seen < value && !word.compare_exchange_weak(seen, value, std::memory_order_seq_cst)) {}
}

}  // namespace

std::size_t Barrier::count_in() {
    Rendezvous& r = *rendezvous_;
    VANTEL_ASSERT(epoch_ != std::numeric_limits<std::size_t>::max(), "epoch fits usize");
    const std::size_t e = epoch_ + 1;
    std::size_t expected = epoch_;
    // The shared slot must still hold this handle's epoch. If two copies of a handle both stand at
    // 3, the first moves the slot to 4 and the second, expecting 3, is fatal instead of being
    // counted twice.
    if (!r.acknowledged[owner_].compare_exchange_strong(expected, e, std::memory_order_acq_rel))
        vantel_core::fatal("an owner acknowledges an epoch once");
    epoch_ = e;

    if (r.arrivals.fetch_add(1, std::memory_order_acq_rel) + 1 == r.participants) {
        // Reset before the epoch is published: a participant released by `completed` may arrive
        // for the next epoch at once, and a later reset would erase that arrival.
        r.arrivals.store(0, std::memory_order_release);
        raise_to(r.completed, e);
        // Both this load and a sleeper's count-in are sequentially consistent, as is the raise:
        // either the sleeper sees the completion before it parks or the notice reaches it.
        if (r.sleepers.load(std::memory_order_seq_cst) != 0) {
            // A sleeper holds this mutex from its last look at `completed` until it parks, so the
            // notice cannot fall between the two.
            std::lock_guard lock(r.parking);
            r.parked.notify_all();
        }
    }
    return e;
}

Outcome Barrier::arrive(RunState& run) {
    if (auto t = run.check()) return t;
    // `arrivals` does not tell epochs apart, so the caller must not arrive again before this epoch
    // has completed.
    count_in();
    return std::nullopt;
}

Outcome Barrier::wait(RunState& run) {
    if (auto t = run.check()) return t;
    Rendezvous& r = *rendezvous_;
    const std::size_t e = count_in();
    if (r.completed.load(std::memory_order_acquire) >= e) return run.check();

    const auto start = std::chrono::steady_clock::now();
    // The participants still running may be queued on this processor: past a burst of pause
    // hints the poll yields. Without the yields, a crew of eight on a machine busy with other
    // work took four to eight times as long for `sines 256`.
    const std::chrono::nanoseconds poll = run.offline() ? std::chrono::nanoseconds(kOfflinePoll) : kBarrierSpin;
    vantel_core::poll_until_yielding(
        start + poll, [&] { return r.completed.load(std::memory_order_acquire) >= e || run.check().has_value(); });
    if (r.completed.load(std::memory_order_acquire) >= e) return run.check();
    if (auto t = run.check()) return t;

    // Counted from the arrival, so the time spent polling is part of the limit.
    const auto deadline = start + r.limit;
    std::unique_lock lock(r.parking);
    r.sleepers.fetch_add(1, std::memory_order_seq_cst);
    // Covers every return below. Declared after the lock, it is destroyed first, so the count
    // drops while the mutex is still held.
    struct CountOut {
        std::atomic<std::size_t>& sleepers;
        ~CountOut() { sleepers.fetch_sub(1, std::memory_order_seq_cst); }
    } count_out{r.sleepers};
    for (;;) {
        if (r.completed.load(std::memory_order_seq_cst) >= e) return run.check();
        if (auto t = run.check()) return t;
        if (std::chrono::steady_clock::now() >= deadline) {
            run.end(Termination::Failed);
            return Termination::Failed;
        }
        // Slices of 1 ms: an ended run is noticed without a wake-up path of its own.
        r.parked.wait_for(lock, std::chrono::milliseconds(1));
    }
}

Outcome RenderRole::wait(RunState& run) {
    // A `coordinated` role has no handle either, so it must not get here any more than a dormant
    // one.
    VANTEL_ASSERT(handle_.has_value(), "a dormant worker cannot receive a render start");
    return handle_->wait(run);
}

Outcome RenderRole::arrive(RunState& run) {
    VANTEL_ASSERT(handle_.has_value(), "a dormant worker cannot receive a render start");
    return handle_->arrive(run);
}

RenderGroup RenderGroup::prepare(std::span<const std::size_t> counts, std::chrono::nanoseconds limit,
                                 std::span<const std::size_t> inline_order, bool coordinator_runs_one) {
    RenderGroup group;
    std::vector<std::size_t> useful;
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] != 0) useful.push_back(i);
    if (useful.empty()) {
        group.roles.assign(counts.size(), RenderRole::dormant());
        return group;
    }
    std::vector<std::size_t> listed(inline_order.begin(), inline_order.end());
    std::sort(listed.begin(), listed.end());
    // Comparing the sorted order with `useful` rejects missing, repeated and idle workers alike.
    // Counts {3, 0, 2} give useful {0, 2}: the order {2, 0} runs inline, {2} or {0, 0, 2} does
    // not.
    const bool runs_inline = useful.size() >= 2 && listed == useful;
    if (coordinator_runs_one && useful.size() >= 2 && !runs_inline) group.coordinated = useful.front();
    // With useful {0, 2} threaded, there are three participants. If the coordinator runs worker 0
    // itself, its own arrival stands for that worker and two remain.
    PreparedRendezvous prepared = Barrier::prepare(useful.size() + (group.coordinated ? 0 : 1), limit);
    // Taken before any worker's handle, which makes the coordinator owner 0.
    group.coordinator = prepared.take();
    VANTEL_ASSERT(group.coordinator.has_value(), "the render coordinator contributes");
    group.roles.reserve(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0) {
            group.roles.push_back(RenderRole::dormant());
            continue;
        }
        if (group.coordinated == i) {
            group.roles.push_back(RenderRole::coordinated());
            continue;
        }
        auto handle = prepared.take();
        VANTEL_ASSERT(handle.has_value(), "every useful owner has a prepared participant");
        group.roles.push_back(RenderRole::active(std::move(*handle), useful.size() == 1 || runs_inline));
    }
    group.useful = std::move(useful);
    if (runs_inline) group.inline_order.assign(inline_order.begin(), inline_order.end());
    return group;
}

RenderGroup RenderGroup::prepare_owned(std::vector<std::size_t> counts, std::chrono::nanoseconds limit) {
    return prepare(std::span<const std::size_t>(counts), limit);
}

Outcome RenderGroup::wait(RunState& run) {
    if (coordinator) return coordinator->wait(run);
    return run.check();
}

}  // namespace vantel::engine::barrier
