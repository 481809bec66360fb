#pragma once
// What a tracker-instrument envelope module carries for the panels: its shapes, the shape each
// sampler slot uses, and what the envelope drives.
#include <cstdint>
#include <vector>

namespace vantel_dsp::modules::retro_mseg {

// One breakpoint shape; its points belong to the envelope kind.
struct EnvelopeData {
    template <class V>
    void fields(V&) {}
    bool operator==(const EnvelopeData&) const = default;
};

struct EnvelopeBank {
    std::vector<EnvelopeData> shapes;
    std::vector<std::uint16_t> slot_map;
    template <class V>
    void fields(V& v) {
        v("shapes", shapes);
        v("slot_map", slot_map);
    }
    bool operator==(const EnvelopeBank&) const = default;
};

enum class EnvelopeRole : std::uint8_t { Level = 0, Position = 1 };

struct CarriedEnvelope {
    EnvelopeBank bank;
    EnvelopeRole role = EnvelopeRole::Level;
    bool operator==(const CarriedEnvelope&) const = default;
};

}  // namespace vantel_dsp::modules::retro_mseg
