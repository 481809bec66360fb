/*
 * Draws transition identities from one atomic counter that any thread may advance, and formats
 * identities as text.
 */
#include "vantel/engine/stream_request.hpp"

#include <fmt/format.h>

#include <atomic>
#include <limits>

#include "vantel_core/fatal.hpp"

namespace vantel::engine {

namespace {
std::atomic<std::uint64_t> g_transitions{1};
}

TransitionId TransitionId::next() {
    std::uint64_t seen = g_transitions.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the limit is checked against the current value before
    // every increment.
    do {
        VANTEL_ASSERT(seen != std::numeric_limits<std::uint64_t>::max(), "transition identity fits u64");
    } while (!g_transitions.compare_exchange_weak(seen, seen + 1, std::memory_order_relaxed));
    return TransitionId{seen};
}

std::string to_string(StreamId id) { return fmt::format("StreamId({})", id.value); }
std::string to_string(TransitionId id) { return fmt::format("TransitionId({})", id.value); }

}  // namespace vantel::engine
