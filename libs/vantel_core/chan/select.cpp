#include "vantel_core/chan/channel.hpp"

namespace vantel_core::chan {
namespace {

std::optional<std::size_t> first_ready(std::span<Selectable* const> sources) {
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (sources[i]->ready()) return i;
    return std::nullopt;
}

// Registered with every source for the time of one wait, so their senders wake the select.
class Registration {
public:
    Registration(std::span<Selectable* const> sources, EventCount* parker)
        : sources_(sources), parker_(parker), all_slotted_(parker != nullptr) {
        // Past the sources it can remember, a select takes the shared event instead.
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            const bool slotted = sources_[i]->waker().add_selector(i < kTracked ? parker_ : nullptr);
            if (i < kTracked) slotted_[i] = slotted;
            all_slotted_ = all_slotted_ && slotted;
        }
        // A select that sleeps on the shared event must be woken by every one of its sources
        // through that event, so the slots it did take are traded for shared registrations.
        if (!all_slotted_)
            for (std::size_t i = 0; i < sources_.size() && i < kTracked; ++i)
                if (slotted_[i]) {
                    sources_[i]->waker().add_selector(nullptr);
                    sources_[i]->waker().remove_selector(parker_, true);
                    slotted_[i] = false;
                }
    }
    ~Registration() {
        for (std::size_t i = 0; i < sources_.size(); ++i)
            sources_[i]->waker().remove_selector(parker_, i < kTracked && slotted_[i]);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    // The event this select sleeps on: its own thread's when every source woke that one.
    EventCount& event() const { return all_slotted_ ? *parker_ : select_event(); }

private:
    static constexpr std::size_t kTracked = 8;
    std::span<Selectable* const> sources_;
    EventCount* parker_;
    bool slotted_[kTracked] = {};
    bool all_slotted_;
};

}  // namespace

std::optional<std::size_t> select(std::span<Selectable* const> sources, Deadline deadline) {
    VANTEL_ASSERT(!sources.empty() || deadline, "a select without a deadline waits on a receiver");
    for (;;) {
        if (auto found = first_ready(sources)) return found;
        Registration registered(sources, thread_parker());
        EventCount& event = registered.event();
        std::uint32_t key = event.prepare();
        if (auto found = first_ready(sources)) {
            event.cancel();
            return found;
        }
        if (!event.wait(key, deadline)) return first_ready(sources);
    }
}

}  // namespace vantel_core::chan
