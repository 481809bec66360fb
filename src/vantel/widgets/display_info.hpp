#pragma once
// What a panel's display is told about its module's slots when the panel is built: one entry per
// key zone, per roller slot and per machine pad. Sample data is shared with the slot table, never
// copied.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantel_dsp::sample::data {
struct SampleData;
}

namespace vantel::widgets::keyzone_sampler {

struct KeyzoneDisplayInfo {
    std::string name;
    bool has_sample = false;
    std::uint8_t low = 0;   // the zone's lowest key
    std::uint8_t high = 0;  // its highest, inclusive
    // The slot the zone plays: the module reports sounding slots, and a band lights by its own.
    std::uint8_t slot = 0;
    bool operator==(const KeyzoneDisplayInfo&) const = default;
};

}  // namespace vantel::widgets::keyzone_sampler

namespace vantel::widgets::roller {

struct SlotDisplayInfo {
    std::string name;
    std::shared_ptr<const vantel_dsp::sample::data::SampleData> sample{};
    bool operator==(const SlotDisplayInfo&) const = default;
};

}  // namespace vantel::widgets::roller

namespace vantel::widgets::machine {

struct PadDisplayInfo {
    std::string name;
    // Absent also for a sample of no frames: such a pad draws as empty.
    std::shared_ptr<const vantel_dsp::sample::data::SampleData> sample{};
    float level = 1.0f;
    float pan = 0.0f;
    std::optional<std::uint8_t> choke{};
    bool muted = false;
    bool soloed = false;
    bool operator==(const PadDisplayInfo&) const = default;
};

}  // namespace vantel::widgets::machine
