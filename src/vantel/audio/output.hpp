#pragma once
// The device side of the engine's stereo frames: the channel layout of the device, the carry of
// rendered frames between callbacks and the conversion to the device's sample format.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "vantel/engine/port.hpp"
#include "vantel/engine/stream_request.hpp"

namespace vantel::audio {

// Mono (1 channel), Stereo (2) or Wide (2 + extra, the extra channels silent).
struct OutputLayout {
    enum class Kind : std::uint8_t { Mono, Stereo, Wide };
    Kind kind = Kind::Stereo;
    std::uint16_t extra = 0;

    static OutputLayout of(std::uint16_t channels);
    std::uint32_t channels() const noexcept { return kind == Kind::Mono ? 1u : kind == Kind::Stereo ? 2u : 2u + extra; }
    bool operator==(const OutputLayout&) const = default;
};

inline constexpr std::size_t kCarryFrames = 256;

// Travels with the engine: inside the callback's owner while a stream runs, beside the engine
// while the runtime holds it.
struct OutputAdapter {
    std::optional<engine::StreamRequest> pending;  // the boundary met during a callback
    std::array<float, 2 * kCarryFrames> carry{};   // left/right interleaved
    std::uint64_t carry_start = 0;                 // next carry frame to deliver
    std::uint64_t carry_end = 0;                   // frames rendered into the carry
    OutputLayout layout;

    std::uint64_t carried() const noexcept { return carry_end > carry_start ? carry_end - carry_start : 0; }
    bool fully_delivered() const noexcept { return carry_start >= carry_end; }
    void clear_carry() noexcept { carry_start = carry_end = 0; }
};

// The engine with its adapter, as one owned unit.
struct EngineSeat {
    std::unique_ptr<engine::port::RunningEngine> engine;
    OutputAdapter adapter;
};

// One engine sample converted to a device sample.
template <class S>
S convert(float x) noexcept;

template <>
inline float convert<float>(float x) noexcept {
    return x;
}
template <>
inline double convert<double>(float x) noexcept {
    return double(x);
}

namespace detail {
// Scales, clamps to [lo, hi] and truncates toward zero; NaN becomes silence.
template <class I>
I saturate(float x, double scale, double lo, double hi) noexcept {
    if (std::isnan(x)) return I(0);
    const double v = std::trunc(double(x) * scale);
    if (v <= lo) return static_cast<I>(lo);
    if (v >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}
}  // namespace detail

template <>
inline std::int8_t convert<std::int8_t>(float x) noexcept {
    return detail::saturate<std::int8_t>(x, 128.0, -128.0, 127.0);
}
template <>
inline std::int16_t convert<std::int16_t>(float x) noexcept {
    return detail::saturate<std::int16_t>(x, 32768.0, -32768.0, 32767.0);
}
template <>
inline std::int32_t convert<std::int32_t>(float x) noexcept {
    return detail::saturate<std::int32_t>(x, 2147483648.0, -2147483648.0, 2147483647.0);
}
template <>
inline std::int64_t convert<std::int64_t>(float x) noexcept {
    // 2^63 itself does not fit: everything at or above it saturates.
    return detail::saturate<std::int64_t>(x, 9223372036854775808.0, -9223372036854775808.0, 9223372036854775808.0);
}
template <>
inline std::uint8_t convert<std::uint8_t>(float x) noexcept {
    return static_cast<std::uint8_t>(convert<std::int8_t>(x) + 128);
}
template <>
inline std::uint16_t convert<std::uint16_t>(float x) noexcept {
    return static_cast<std::uint16_t>(convert<std::int16_t>(x) + 32768);
}
template <>
inline std::uint32_t convert<std::uint32_t>(float x) noexcept {
    return static_cast<std::uint32_t>(convert<std::int32_t>(x)) + 0x80000000u;
}
template <>
inline std::uint64_t convert<std::uint64_t>(float x) noexcept {
    return static_cast<std::uint64_t>(convert<std::int64_t>(x)) + 0x8000000000000000ull;
}

}  // namespace vantel::audio
