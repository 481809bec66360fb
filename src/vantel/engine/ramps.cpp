/*
 * Builds a worker's ramp storage for one preset and answers questions about it. The variant's
 * active alternative is the only record of the preset, so the index used in each method must
 * follow the order 64, 128, 256.
 */
#include "vantel/engine/ramps.hpp"

namespace vantel::engine {

using vantel_dsp::buffer::SubBlockPreset;
using vantel_dsp::smoother::RampStorage;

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
            // The record must exist before it can reserve, hence the assignment first.
            std::get<1>(set.storage)->reserve(count);
            break;
        case SubBlockPreset::Samples256:
            set.storage = std::make_unique<RampStorage<256>>();
            std::get<2>(set.storage)->reserve(count);
            break;
    }
    return set;
}

// Holds only while the enumerators are numbered like the alternatives: index 1 must be Samples128.
SubBlockPreset RampSet::preset() const { return static_cast<SubBlockPreset>(storage.index()); }

std::size_t RampSet::capacity() const {
    if (const auto* s = std::get_if<0>(&storage)) return s->capacity();
    // Moving a set away leaves its alternative active with a null pointer, so a moved-from set of
    // a longer preset must not be asked.
    if (const auto* s = std::get_if<1>(&storage)) return (*s)->capacity();
    return std::get<2>(storage)->capacity();
}

std::size_t RampSet::size() const {
    if (const auto* s = std::get_if<0>(&storage)) return s->size();
    if (const auto* s = std::get_if<1>(&storage)) return (*s)->size();
    return std::get<2>(storage)->size();
}

}  // namespace vantel::engine
