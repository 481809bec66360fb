/*
 * Builds ramp storage for one of three sub-block lengths, reserves it in full and writes through
 * the reserved memory before handing it over. The variant's active alternative records the length,
 * and the size queries go through `visit` to reach it.
 */
#include "vantel/engine/schedule/ramp_set.hpp"

#include "vantel/engine/schedule/checks.hpp"

namespace vantel::engine {

using vantel_dsp::smoother::SmoothSlot;

namespace {

template <std::size_t N>
void touch(RampStorage<N>& storage) {
    VANTEL_ASSERT(storage.size() == 0, "touch only uninitialized ramp capacity");
    // Without this, the last-byte write below would index from a length of zero.
    if (storage.capacity() == 0) return;
    // The reserved slots are one block starting where the (empty) slot list starts.
    auto* bytes = reinterpret_cast<volatile unsigned char*>(storage.slots().data());
    const std::size_t len = storage.capacity() * sizeof(SmoothSlot<N>);
    // The stride is shorter than a memory page, so each page is written; volatile keeps the
    // compiler from dropping these stores.
    for (std::size_t at = 0; at < len; at += 64) bytes[at] = 0;
    bytes[len - 1] = 0;
}

}  // namespace

RampSet RampSet::with_capacity(SubBlockPreset preset, std::size_t count) {
    RampSet set;
    switch (preset) {
        case SubBlockPreset::Samples64: {
            RampStorage<64> storage;
            storage.reserve(count);
            set.storage = std::move(storage);
            break;
        }
        case SubBlockPreset::Samples128:
            set.storage = std::make_unique<RampStorage<128>>();
            std::get<1>(set.storage)->reserve(count);
            break;
        case SubBlockPreset::Samples256:
            set.storage = std::make_unique<RampStorage<256>>();
            std::get<2>(set.storage)->reserve(count);
            break;
    }
    set.visit([](auto& s) { touch(s); });
    return set;
}

// Casts the variant index, so the alternatives must keep the order of the enum's values.
SubBlockPreset RampSet::preset() const { return static_cast<SubBlockPreset>(storage.index()); }

std::size_t RampSet::capacity() const {
    return visit([](const auto& s) { return s.capacity(); });
}

std::size_t RampSet::size() const {
    return visit([](const auto& s) { return s.size(); });
}

}  // namespace vantel::engine
