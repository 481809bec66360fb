#pragma once
// The room a Machine's kit needs, apart from the kind itself: the engine's request types carry it
// from the UI to the worker, and they should not have to compile the Machine to do so.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vantel_dsp/sample/slot_table.hpp"

namespace vantel_dsp::modules::machine {

// The lists a kit of some pad count needs, made off the audio path so that installing the kit
// on a worker only moves and copies.
struct KitRoom {
    std::vector<sample::slot_table::SlotVoice> voices;
    std::vector<std::uint64_t> pad_frames;
    std::vector<std::optional<float>> row;

    static KitRoom for_pads(std::size_t pads);
    bool fits(std::size_t pads) const noexcept {
        return voices.capacity() >= pads && pad_frames.capacity() >= pads && row.capacity() >= pads;
    }
};

}  // namespace vantel_dsp::modules::machine
