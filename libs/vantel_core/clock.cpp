/*
 * Serves std::chrono::steady_clock through the Clock interface from one stateless object that
 * every caller shares.
 */
#include "vantel_core/clock.hpp"

namespace vantel_core {

namespace {

class Steady final : public Clock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
};

const Steady kSteady;

}  // namespace

const Clock& steady_clock() noexcept { return kSteady; }

}  // namespace vantel_core
