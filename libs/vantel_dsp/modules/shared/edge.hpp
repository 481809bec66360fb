#pragma once
// Small per-sample pieces several kinds share: the rising-edge detector and the xorshift
// generator of the per-lane random draws.
#include <cstdint>

namespace vantel_dsp::modules {

// A new value rises when it is above the threshold and the previous one was below it (both
// strict); the previous value follows either way.
inline bool rises(float value, float threshold, float& previous) {
    const bool up = value > threshold && threshold > previous;
    previous = value;
    return up;
}

inline std::uint32_t xorshift32(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// A fresh seed for lane i of a grown stream: never 0, which xorshift would keep at 0.
inline std::uint32_t lane_seed(std::size_t lane, std::uint32_t base) {
    const std::uint32_t s = static_cast<std::uint32_t>(lane) * 0x9E3779B9u ^ base;
    return s == 0 ? 0x9E3779B9u : s;
}

}  // namespace vantel_dsp::modules
