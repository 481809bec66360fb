/*
 * Frees retired values and modules on a single "Garbage" thread, which makes passes over the rings
 * of its bins and sleeps in between. The bins share the Collector, and the last one to let go of
 * it joins the thread, which ends once no ring has a writer left. A further bin joins by retiring
 * its ring readers through an existing bin and waiting until the thread acknowledges them.
 */
#include "vantel/engine/run/garbage.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "vantel/crash/crash.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/thread.hpp"

namespace vantel::engine::garbage {

using vantel_core::chan::Consumer;

namespace {

// The collector's acknowledgement of a registration.
using Fence = std::shared_ptr<std::atomic<bool>>;

// Sending the readers through a ring keeps the collector's lists local to its own thread, so they
// need no lock. It travels behind a unique_ptr.
struct Registration {
    Consumer<Garbage> values;
    Consumer<Owned> modules;
    Fence cut;
};

constexpr auto kRegistrationLimit = std::chrono::seconds(5);

}  // namespace

class Collector {
public:
    Collector(std::vector<Consumer<Garbage>> values, std::vector<Consumer<Owned>> modules, CollectorSettings settings)
        : settings_(settings) {
        try {
            // Started in the constructor body because run() uses members declared after thread_,
            // and by now all of them are constructed.
            thread_ =
                vantel_core::spawn_named("Garbage", [this, v = std::move(values), m = std::move(modules)]() mutable {
                    try {
                        run(std::move(v), std::move(m));
                    } catch (...) {
                        // An exception leaving the thread function would terminate the program on
                        // the spot; it is noted here instead and asserted on after the join.
                        failed_.store(true);
                    }
                });
        } catch (const std::system_error&) {
            vantel_core::fatal("the garbage collector starts");
        }
    }
    // closing_ only cuts the sleep short and does not stop run(), which returns when it finds no
    // living writer. The join therefore ends only if the producers of all rings are gone before
    // the last reference to the collector is dropped.
    ~Collector() {
        {
            std::lock_guard lock(sleep_lock_);
            closing_ = true;
        }
        woken_.notify_all();
        VANTEL_ASSERT(thread_.joinable(), "one collector completion");
        thread_.join();
        VANTEL_ASSERT(!failed_.load(), "the collector drains normally");
    }
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // A bin that is going away needs room now rather than at the next pass.
    void nudge() {
        {
            std::lock_guard lock(sleep_lock_);
            nudged_ = true;
        }
        woken_.notify_all();
    }

private:
    void run(std::vector<Consumer<Garbage>> values, std::vector<Consumer<Owned>> modules) {
        for (;;) {
            bool alive = false;
            std::vector<std::unique_ptr<Registration>> joined;
            const std::size_t n = values.size();
            for (std::size_t i = 0; i < n; ++i) {
                if (!values[i].is_abandoned()) alive = true;
                while (auto g = values[i].pop()) {
                    if (g->kind != GarbageKind::Registration) continue;  // dropped here
                    auto* reg = g->value.get_if<std::unique_ptr<Registration>>();
                    VANTEL_ASSERT(reg && *reg, "a registration carries its rings");
                    joined.push_back(std::move(*reg));
                    // The new value ring is not looked at until the next pass, so the registration
                    // itself has to keep the loop going.
                    alive = true;
                }
            }
            // New value readers are read from the next pass on, new module readers in this one.
            for (auto& reg : joined) {
                values.push_back(std::move(reg->values));
                modules.push_back(std::move(reg->modules));
                // Set only once both readers are in the lists; the release pairs with the acquire
                // load in register_bin().
                reg->cut->store(true, std::memory_order_release);
            }
            for (auto& m : modules) {
                if (!m.is_abandoned()) alive = true;
                while (m.pop()) {}
            }
            std::erase_if(values, [](const auto& r) { return r.is_abandoned(); });
            std::erase_if(modules, [](const auto& r) { return r.is_abandoned(); });
            if (!alive) return;
            if (settings_.pass_over) settings_.pass_over(settings_.pass_context);
            std::unique_lock lock(sleep_lock_);
            // Woken early by a bin that is being dropped or registered, and when the last one has gone.
            woken_.wait_for(lock, settings_.interval, [this] { return closing_ || nudged_; });
            // Cleared under the lock right after the wait, so a nudge that arrives during a pass
            // ends the next wait at once instead of being lost. Several nudges in one pass count
            // as one.
            nudged_ = false;
        }
    }

    CollectorSettings settings_;
    std::thread thread_;
    std::atomic<bool> failed_{false};
    std::mutex sleep_lock_;
    std::condition_variable woken_;
    bool closing_ = false;
    bool nudged_ = false;
};

Bin::Bin(RetiredValueRing values, RetiredModuleRing modules, std::shared_ptr<Collector> collector,
         std::size_t value_reserve, std::size_t module_reserve)
    : collector_(std::move(collector)),
      values_{Backlog<Garbage>(value_reserve), std::move(values)},
      modules_{Backlog<Owned>(module_reserve), std::move(modules)} {}

// Blocks until both backlogs have moved into the rings, waking the collector each round so that it
// makes room. It does not wait for the values to be freed. A moved-from bin has a null collector_
// and returns at once.
void Bin::drain() noexcept {
    if (!collector_) return;
    while (values_.backlog.size() != 0 || modules_.backlog.size() != 0) {
        flush();
        collector_->nudge();
        std::this_thread::yield();
    }
}

// Written out because a defaulted assignment would follow declaration order and replace collector_
// first. If that were the last reference, its destructor would join a thread that still sees this
// bin's old producers and never ends.
Bin& Bin::operator=(Bin&& other) noexcept {
    if (this != &other) {
        // Anything still parked would otherwise be destroyed on this thread when the backlogs are
        // overwritten.
        drain();
        values_ = std::move(other.values_);
        modules_ = std::move(other.modules_);
        collector_ = std::move(other.collector_);  // after the old rings lost their writer
    }
    return *this;
}

Bin::~Bin() { drain(); }

Bin Bin::register_bin() {
    VANTEL_ASSERT(collector_ != nullptr, "runtime bins have a collector");
    // The new bin gets the default ring sizes and reserves, whatever CollectorSettings the first
    // bins were made with.
    auto [vtx, vrx] = vantel_core::chan::ring<Garbage>(kValueRingSlots);
    auto [mtx, mrx] = vantel_core::chan::ring<Owned>(kModuleRingSlots);
    Fence cut = std::make_shared<std::atomic<bool>>(false);
    retire(GarbageKind::Registration,
           std::make_unique<Registration>(Registration{std::move(vrx), std::move(mrx), cut}));
    collector_->nudge();  // not on the audio path: the crew change waits for the acknowledgement
    vantel_core::wait_until_done(
        [&] {
            if (cut->load(std::memory_order_acquire)) return true;
            // With a full ring the registration itself waits in the backlog, behind everything
            // retired earlier, so the wait has to keep pushing or the acknowledgement might not
            // come.
            flush();
            return false;
        },
        std::chrono::steady_clock::now() + kRegistrationLimit,
        [] { crash::fatal("collector did not register a new retirement producer"); });
    return Bin(std::move(vtx), std::move(mtx), collector_);
}

std::vector<Bin> collector(std::size_t n, CollectorSettings settings) {
    std::vector<vantel_core::chan::Producer<Garbage>> value_tx;
    std::vector<vantel_core::chan::Producer<Owned>> module_tx;
    std::vector<Consumer<Garbage>> value_rx;
    std::vector<Consumer<Owned>> module_rx;
    for (std::size_t i = 0; i < n; ++i) {
        auto [vtx, vrx] = vantel_core::chan::ring<Garbage>(settings.value_slots);
        auto [mtx, mrx] = vantel_core::chan::ring<Owned>(settings.module_slots);
        value_tx.push_back(std::move(vtx));
        module_tx.push_back(std::move(mtx));
        value_rx.push_back(std::move(vrx));
        module_rx.push_back(std::move(mrx));
    }
    // The thread starts only after every ring exists and while the producers are still held here,
    // since a first pass without a living writer would end it. With n = 0 that is what happens,
    // and the thread is joined when shared goes out of scope.
    auto shared = std::make_shared<Collector>(std::move(value_rx), std::move(module_rx), settings);
    std::vector<Bin> bins;
    bins.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        bins.emplace_back(std::move(value_tx[i]), std::move(module_tx[i]), shared, settings.value_reserve,
                          settings.module_reserve);
    return bins;
}

}  // namespace vantel::engine::garbage
