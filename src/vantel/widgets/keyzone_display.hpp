#pragma once
// The key-zone sampler's strip: the selected map's zones side by side over the keys they cover,
// each named after its slot, lit while its slot sounds. The zones are copied in when the panel
// is built; what sounds lives in the view, fed by the module's sets of sounding slots.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vantel/fonts/fonts.hpp"
#include "vantel/widgets/display_ctx.hpp"
#include "vantel/widgets/display_info.hpp"

namespace vantel::widgets::keyzone_sampler {

// The keys a map's zones cover, from the lowest first key to the highest last key.
struct KeyRange {
    std::uint8_t lowest = 0;
    std::uint8_t highest = 0;
    float span = 1.0f;  // keys across the strip, at least 1
    bool operator==(const KeyRange&) const = default;
};

// None for a map with no zones.
std::optional<KeyRange> key_range(std::span<const KeyzoneDisplayInfo> zones);

// What sounds: the slot sets the module sent, gathered between two frames.
struct KeyzoneView {
    std::uint64_t latest = 0;
    std::uint64_t accumulated = 0;
    std::uint64_t shown = 0;
    std::uint16_t map = 0;

    void receive(std::uint64_t slots, std::uint16_t map_index);
    void service();
};

struct KeyzoneSamplerDisplay {
    float width = 0.0f;
    float height = 0.0f;
    std::vector<std::vector<KeyzoneDisplayInfo>> maps;  // per key map
    fonts::TextCache caption{};
    // One a zone position, as many as the largest map has zones.
    std::vector<fonts::TextCache> labels{};

    static KeyzoneSamplerDisplay build(std::vector<std::vector<KeyzoneDisplayInfo>> maps, float width, float height);
    void draw(const display::DisplayDrawCtx& ctx);
};

}  // namespace vantel::widgets::keyzone_sampler
