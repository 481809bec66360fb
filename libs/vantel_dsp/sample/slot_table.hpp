#pragma once
// The sample slots the slot-playing kinds hold: a flat table (one slot per instrument number)
// or a key-zone configuration, each shared whole by reference count.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vantel_dsp/sample/data.hpp"

namespace vantel_dsp::sample::slot_table {

using data::SharedSample;

struct Slot {
    std::string name;
    SharedSample sample;
    float volume = 1.0f;
    float pan = 0.0f;  // -1 left to +1 right, a balance
    std::optional<std::uint8_t> choke_group;
    bool muted = false;
    bool solo = false;

    // Left and right gains: full level on both sides at the centre.
    std::pair<float, float> gains() const noexcept {
        const float p = std::clamp(pan, -1.0f, 1.0f);
        return {volume * std::min(1.0f - p, 1.0f), volume * std::min(1.0f + p, 1.0f)};
    }
};

struct SlotTable {
    std::vector<Slot> slots;
    std::vector<std::uint8_t> choke_groups;

    // True when any slot is soloed: then only soloed slots sound.
    bool audibility() const noexcept {
        return std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return s.solo; });
    }
    static bool playable(const Slot& slot) noexcept { return slot.sample && slot.sample->frames() > 0; }
};

// The key-zone sampler's configuration: its slots (a slot may hold no sample); the key maps
// that place them on the keyboard belong to that kind.
struct KeyzoneConfig {
    std::vector<Slot> slots;
};

using SharedTable = std::shared_ptr<const SlotTable>;
using SharedKeyzone = std::shared_ptr<const KeyzoneConfig>;

struct SlotConfig {
    struct Table {
        SharedTable table;
    };
    struct Keyzone {
        SharedKeyzone config;
    };
    std::variant<Table, Keyzone> v;
};

}  // namespace vantel_dsp::sample::slot_table
