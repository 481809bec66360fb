#include "vantel_core/chan/channel.hpp"

namespace vantel_core::chan {
namespace {

std::optional<std::size_t> first_ready(std::span<Selectable* const> sources) {
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (sources[i]->ready()) return i;
    return std::nullopt;
}

// Registered with every source for the time of one wait, so their senders wake the selects.
class Registration {
public:
    explicit Registration(std::span<Selectable* const> sources) : sources_(sources) {
        for (Selectable* s : sources_) s->waker().add_selector();
    }
    ~Registration() {
        for (Selectable* s : sources_) s->waker().remove_selector();
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    std::span<Selectable* const> sources_;
};

}  // namespace

std::optional<std::size_t> select(std::span<Selectable* const> sources, Deadline deadline) {
    VANTEL_ASSERT(!sources.empty() || deadline, "a select without a deadline waits on a receiver");
    for (;;) {
        if (auto found = first_ready(sources)) return found;
        Registration registered(sources);
        EventCount& event = select_event();
        std::uint32_t key = event.prepare();
        if (auto found = first_ready(sources)) {
            event.cancel();
            return found;
        }
        if (!event.wait(key, deadline)) return first_ready(sources);
    }
}

}  // namespace vantel_core::chan
