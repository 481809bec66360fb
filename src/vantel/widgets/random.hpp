#pragma once
// The one source of random draws of the widgets (randomised knobs, faders, sliders, selectors and
// buttons). Whoever opens widgets owns one and hands it in by reference, so a test seeds it and
// gets the same draws every run.
#include <cstdint>

namespace vantel::widgets::random {

// splitmix64: small, fast and good enough for values a person sees; not for anything secret.
class Random {
public:
    explicit Random(std::uint64_t seed) noexcept : state_(seed) {}
    // Seeded from the clock and the address of this object, different every run.
    static Random from_entropy() noexcept;

    std::uint64_t next_u64() noexcept {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1): the top 24 bits, so every value is exact in a float and 1 never comes.
    float unit() noexcept { return static_cast<float>(next_u64() >> 40) * (1.0f / 16777216.0f); }
    // Uniform in [0, 1], both ends included: 2^24 + 1 evenly spaced values.
    float unit_inclusive() noexcept { return static_cast<float>(below(16777217u)) * (1.0f / 16777216.0f); }
    // Uniform in [0, n); 0 when n is 0.
    std::uint32_t below(std::uint32_t n) noexcept {
        if (n == 0) return 0;
        // Multiply-shift keeps the draw free of modulo bias beyond 2^-32.
        return static_cast<std::uint32_t>(((next_u64() >> 32) * n) >> 32);
    }
    // A fair coin.
    bool coin() noexcept { return (next_u64() >> 63) != 0; }

private:
    std::uint64_t state_;
};

}  // namespace vantel::widgets::random
