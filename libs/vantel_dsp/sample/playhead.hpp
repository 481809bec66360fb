#pragma once
// Where a slot voice plays, as panels show it: how far through its sample (0 to 1) and the
// serial of the note or loop pass it belongs to. Light on purpose: view events carry it.
#include <cstdint>

namespace vantel_dsp::sample::slot_table {

struct Playhead {
    float progress = 0.0f;
    std::uint32_t serial = 0;
    bool operator==(const Playhead&) const = default;
};

}  // namespace vantel_dsp::sample::slot_table
