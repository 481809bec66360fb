#include "vantel/engine/seams.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vantel/engine/checks.hpp"

namespace vantel::engine {

std::size_t StreamShape::lanes() const {
    const std::size_t s = spatial == 0 ? 1 : spatial;
    const std::size_t v = voices == 0 ? 1 : voices;
    const std::size_t u = unison == 0 ? 1 : unison;
    return std::min<std::size_t>(s * v * u, 16384);
}

std::size_t StreamShape::map_lane(const StreamShape& from, const StreamShape& into,
                                  std::size_t lane) {
    auto count = [](std::size_t c) { return c == 0 ? std::size_t{1} : c; };
    const std::size_t fu = count(from.unison), fv = count(from.voices);
    const std::size_t iu = count(into.unison), iv = count(into.voices), is = count(into.spatial);
    const std::size_t unison = (lane % fu) % iu;
    const std::size_t voice = ((lane / fu) % fv) % iv;
    const std::size_t spatial = (lane / (fu * fv)) % is;
    return (spatial * iv + voice) * iu + unison;
}

std::size_t preset_samples(SubBlockPreset preset) {
    switch (preset) {
        case SubBlockPreset::Samples64: return 64;
        case SubBlockPreset::Samples128: return 128;
        case SubBlockPreset::Samples256: return 256;
    }
    vantel_core::fatal("sub-block presets are 64, 128 or 256 samples");
}

SubBlockPreset preset_from_byte(std::uint8_t byte) {
    VANTEL_ASSERT(byte <= 2, "sub-block preset bytes are 0, 1 or 2");
    return static_cast<SubBlockPreset>(byte);
}

PolicyScratch PolicyScratch::for_input_capacities(const std::vector<std::size_t>& lane_capacities,
                                                  SubBlockPreset preset) {
    PolicyScratch scratch;
    scratch.ports.resize(lane_capacities.size());
    for (std::size_t i = 0; i < lane_capacities.size(); ++i)
        scratch.ports[i].reserve(preset_samples(preset) * lane_capacities[i]);
    return scratch;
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

BufferStorage BufferStorage::for_preset(SubBlockPreset preset, std::size_t arena_len,
                                        std::vector<std::optional<SocketStorage>> table) {
    const std::size_t samples = preset_samples(preset);
    for (const auto& socket : table) {
        if (!socket) continue;
        const std::size_t size = samples * socket->shape.lanes();
        VANTEL_ASSERT(socket->offset <= arena_len && size <= arena_len - socket->offset,
                      "socket storage lies inside the arena");
    }
    BufferStorage storage;
    storage.preset = preset;
    storage.arena.assign(arena_len, 0.0f);
    storage.table = std::move(table);
    return storage;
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
