#pragma once
// A stand-in for a module's cord manager as the block loops see it.
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "vantel_dsp/rail.hpp"

namespace vantel_dsp::test_support {

struct TestCord {
    rail::RailSocket socket;
    float coef = 1.0f;
};

template <std::size_t IN, std::size_t OUT>
struct TestCords {
    std::array<std::vector<TestCord>, IN> inputs{};
    std::array<std::optional<rail::RailSocket>, OUT> output_sockets{};
};

}  // namespace vantel_dsp::test_support
