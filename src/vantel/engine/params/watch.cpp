/*
 * Splits the modules to be watched into one set per worker and brings the workers up to date by
 * difference. recompute rebuilds wanted_ from the destinations; either flush then compares it with
 * sent_, sends the sets that differ and records those that went. Both flushes end in provision,
 * which sizes the buffer pool from wanted_, so recompute has to come before them. A change of pool
 * or crew resets the matching state and provisions again, but leaves the sending to the next
 * flush.
 */
#include "vantel/engine/params/watch.hpp"

#include "vantel/engine/requests.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"

namespace vantel::engine::watch {

namespace {

// The 0 returned for a module without a worker is also a valid index, so callers must test `found`
// before using it.
std::size_t worker_of(const Destinations& destinations, ModuleId m, std::size_t workers, bool& found) {
    found = false;
    auto it = destinations.find(m);
    if (it == destinations.end() || !it->second.worker) return 0;
    VANTEL_ASSERT(*it->second.worker < workers, "index out of bounds: the module's worker has no watch set");
    found = true;
    return *it->second.worker;
}

}  // namespace

WatchFeed::WatchFeed(std::size_t workers, std::shared_ptr<Pool> pool, vantel_dsp::CallbackSize callback)
    : wanted_(workers), sent_(workers), pool_(std::move(pool)), buffers_per_module_(buffers_for(callback)) {}

std::size_t WatchFeed::buffers_for(vantel_dsp::CallbackSize callback) {
    // A callback size of zero counts as one frame, which keeps the division below defined.
    const std::size_t frames = callback.frames == 0 ? 1 : callback.frames;
    // Integer division rounded up: 512 frames give 5311 / 512 = 10, plus one makes 11.
    return (4800 + frames - 1) / frames + 1;
}

void WatchFeed::recompute(std::span<const ModuleId> modules, const Destinations& destinations) {
    for (auto& set : wanted_) set.clear();
    for (ModuleId m : modules) {
        bool found = false;
        const std::size_t w = worker_of(destinations, m, wanted_.size(), found);
        if (found) wanted_[w].insert(m);
    }
}

bool WatchFeed::unchanged(std::size_t w) const {
    // An empty optional means that nothing was sent yet, so even an empty wanted set goes out
    // once. With equal sizes, finding each sent id in the wanted set is enough to prove the two
    // equal.
    if (!sent_[w] || sent_[w]->size() != wanted_[w].size()) return false;
    for (ModuleId m : *sent_[w])
        if (!wanted_[w].contains(m)) return false;
    return true;
}

void WatchFeed::flush(std::span<router::ControlSender> senders, Instant now) {
    for (std::size_t w = 0; w < wanted_.size(); ++w) {
        if (unchanged(w)) continue;
        VANTEL_ASSERT(w < senders.size(), "index out of bounds: the worker has no control queue");
        auto sent = senders[w].send(vantel_dsp::WorkerMessage{vantel_dsp::WorkerMessage::Watch{wanted_[w]}});
        // Recorded only after a successful send; a failed one leaves the difference in place and
        // the next flush tries again.
        if (sent) sent_[w] = wanted_[w];
    }
    provision(now);
}

void WatchFeed::flush_ordered(vantel_core::chan::Sender<EngineReq>& requests, std::uint64_t generation, Instant now) {
    flush_ordered([&requests](EngineReq r) { return static_cast<bool>(requests.send(std::move(r))); }, generation, now);
}

void WatchFeed::flush_ordered(const std::function<bool(EngineReq)>& send, std::uint64_t generation, Instant now) {
    for (std::size_t w = 0; w < wanted_.size(); ++w) {
        if (unchanged(w)) continue;
        if (send(EngineReq{EngineReq::Watch{generation, w, wanted_[w]}})) sent_[w] = wanted_[w];
    }
    provision(now);
}

void WatchFeed::reconfigure(std::shared_ptr<Pool> pool, vantel_dsp::CallbackSize callback, Instant now) {
    pool_ = std::move(pool);
    buffers_per_module_ = buffers_for(callback);
    // The dry count belongs to the pool, so the number seen on the old one is no baseline for its
    // replacement. Clearing the last warning lets the first shortage be logged at once.
    dry_seen_ = 0;
    last_warning_.reset();
    provision(now);
}

// Clears wanted_ before reading `ids`, so `ids` must not be one of its sets.
void WatchFeed::place(const WatchSet& ids, const Destinations& destinations) {
    for (auto& set : wanted_) set.clear();
    for (ModuleId m : ids) {
        bool found = false;
        const std::size_t w = worker_of(destinations, m, wanted_.size(), found);
        if (found) wanted_[w].insert(m);
    }
}

void WatchFeed::reconfigure_crew(std::size_t workers, const Destinations& destinations, Instant now) {
    WatchSet all;
    // Gathered before the resize, since shrinking the crew would discard the sets of the workers
    // that go.
    for (const auto& set : wanted_) all.insert(set.begin(), set.end());
    wanted_.resize(workers);
    // Forgetting what was sent makes the next flush send each worker its set, even one that looks
    // the same as before.
    sent_.assign(workers, std::nullopt);
    place(all, destinations);
    provision(now);
}

void WatchFeed::provision(Instant now) {
    std::size_t total = 0;
    for (const auto& set : wanted_) total += set.size();
    if (!pool_) return;
    // Room for 16 modules beyond those watched: 4 modules at 11 buffers each ask for 20 * 11 =
    // 220.
    pool_->provision((total + 16) * buffers_per_module_);
    const std::uint64_t dry = pool_->dry_count();
    if (dry == dry_seen_) return;
    // Returns without updating dry_seen_, so the next warning also counts the shortages held back
    // during these ten seconds.
    if (last_warning_ && now - *last_warning_ < std::chrono::seconds(10)) return;
    VANTEL_WARN("vantel::engine::watch", "view pool ran dry {} times; {} modules watched, {} buffers each",
                dry - dry_seen_, total, buffers_per_module_);
    dry_seen_ = dry;
    last_warning_ = now;
}

}  // namespace vantel::engine::watch
