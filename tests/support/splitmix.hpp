#pragma once
// A small seeded generator for tests that scramble edits against a model: splitmix64, whose
// successive draws are independent enough to mix inserts, removals and lookups, and which gives
// the same sequence on every machine, so a failing seed can be replayed.
#include <cstdint>

namespace vantel_test {

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t operator()() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

}  // namespace vantel_test
