#include "vantel/engine/seams.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vantel/engine/checks.hpp"

namespace vantel::engine {

std::size_t preset_samples(SubBlockPreset preset) {
    return static_cast<std::size_t>(vantel_dsp::buffer::samples(preset));
}

SubBlockPreset preset_from_byte(std::uint8_t byte) {
    VANTEL_ASSERT(byte <= 2, "sub-block preset bytes are 0, 1 or 2");
    return static_cast<SubBlockPreset>(byte);
}

void fatal_unequal(std::size_t left, std::size_t right, const std::string& sentence) {
    vantel_core::fatal(fmt::format("assertion `left == right` failed: {}\n  left: {}\n right: {}",
                                   sentence, left, right));
}

void fatal_out_of_bounds(std::size_t index, std::size_t len) {
    vantel_core::fatal(
        fmt::format("index out of bounds: the len is {} but the index is {}", len, index));
}

}  // namespace vantel::engine

namespace vantel::engine {

PreparedPopulation PreparedPopulation::with_capacity(std::size_t count) {
    PreparedPopulation population;
    population.arrivals.reserve(count);
    population.capacity = count;
    return population;
}

RenderGroup RenderGroup::prepare(const std::vector<std::size_t>& counts) {
    RenderGroup group;
    for (std::size_t w = 0; w < counts.size(); ++w)
        if (counts[w] != 0) group.useful.push_back(w);
    group.roles.resize(counts.size());
    if (group.useful.empty()) return group;
    // Participant 0 is the coordinator; the useful workers follow in worker order.
    group.participants = group.useful.size() + 1;
    std::size_t next = 1;
    for (std::size_t w = 0; w < counts.size(); ++w)
        if (counts[w] != 0) group.roles[w] = RenderRole{true, next++};
    return group;
}

}  // namespace vantel::engine
