#pragma once
// What a stream tells the workers about itself once it is built.
#include <cstdint>

namespace vantel::engine::realtime {

struct RealtimeSetup {
    std::uint32_t buffer_frames = 0;  // nominal frames per device callback, non-zero
    std::uint32_t sample_rate = 0;    // Hz, non-zero
    bool operator==(const RealtimeSetup&) const = default;
};

}  // namespace vantel::engine::realtime
