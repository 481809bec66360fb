/*
 * Builds one label per module for an arrangement. arrangement_labels prefers a non-empty name and
 * otherwise reduces the song's lanes to a channel range through lane_channels and channel_label.
 * The result stays parallel to the modules passed in, so an index means the same module in both.
 */
#include "vantel/drawing/labels.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel::drawing {

std::vector<std::uint8_t> lane_channels(const vantel_dsp::song_data::SequencerPatternData& song) {
    std::vector<std::uint8_t> out;
    out.reserve(song.lanes.size());
    // A tracker file has at most 64 channels; a larger number cannot come from one.
    for (const auto& lane : song.lanes)
        out.push_back(static_cast<std::uint8_t>(std::min<std::uint64_t>(lane.source_channel, 255)));
    return out;
}

std::string channel_label(std::span<const std::uint8_t> channels) {
    if (channels.empty()) return {};
    // Order, duplicates and gaps have no effect: channels 3, 0, 3 give "Ch 1-4".
    const auto [lo, hi] = std::minmax_element(channels.begin(), channels.end());
    // Adding 1 promotes to int, so 255 prints as 256 instead of wrapping to 0.
    if (*lo < *hi) return fmt::format("Ch {}-{}", *lo + 1, *hi + 1);
    return fmt::format("Ch {}", *lo + 1);
}

std::vector<std::string> arrangement_labels(std::span<const vantel_core::ids::ModuleId> modules,
                                            const engine::ui_param_store::UiParamStore& store,
                                            const vantel_dsp::layout_ctx::SongDataRegistry& songs) {
    using vantel_core::param::LayoutParamId;
    using vantel_core::param::ParamValue;
    std::vector<std::string> out;
    out.reserve(modules.size());
    for (const auto& id : modules) {
        if (auto v = store.get_layout_param(id, LayoutParamId{3})) {
            if (const auto* text = v->get_if<ParamValue::Str>(); text && !text->value.empty()) {
                out.push_back(text->value);
                continue;
            }
        }
        // A name that is unset, empty or not a string ends up here; without a song an empty label
        // still holds the module's place.
        auto song = songs.get(id);
        out.push_back(song ? channel_label(lane_channels(*song)) : std::string{});
    }
    return out;
}

}  // namespace vantel::drawing
