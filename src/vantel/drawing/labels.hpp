#pragma once
// Texts and look-ups the frame drawing needs around the module panels: the labels of arranger
// tracks, and which panel a display reading is for.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "vantel_core/ids.hpp"
#include "vantel_dsp/layout_ctx.hpp"

namespace vantel::engine::ui_param_store {
class UiParamStore;
}

namespace vantel::drawing {

// The 0-based source channel of every lane of a song, in lane order.
std::vector<std::uint8_t> lane_channels(const vantel_dsp::song_data::SequencerPatternData& song);

// "Ch 2-5" for channels 1 to 4, "Ch 1" when all are 0, empty without channels.
std::string channel_label(std::span<const std::uint8_t> channels);

// One label per module: its track name (layout parameter 3) when not empty, else the channels of
// its song's lanes, else empty.
std::vector<std::string> arrangement_labels(std::span<const vantel_core::ids::ModuleId> modules,
                                            const engine::ui_param_store::UiParamStore& store,
                                            const vantel_dsp::layout_ctx::SongDataRegistry& songs);

// The panel a reading is for: only when the panel's module incarnation is the reading's.
template <class Panel, class Reading>
Panel* addressee(std::map<vantel_core::ids::ModuleId, Panel>& panels, const Reading& reading) {
    auto it = panels.find(reading.module);
    if (it == panels.end() || !(it->second.incarnation() == reading.incarnation)) return nullptr;
    return &it->second;
}

}  // namespace vantel::drawing
