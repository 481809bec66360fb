/*
 * Seeds a generator by mixing the steady clock's tick count with a stack address shifted left 16
 * bits.
 */
#include "vantel/widgets/random.hpp"

#include <chrono>

namespace vantel::widgets::random {

Random Random::from_entropy() noexcept {
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    int marker = 0;
    return Random(now ^ (reinterpret_cast<std::uintptr_t>(&marker) << 16));
}

}  // namespace vantel::widgets::random
