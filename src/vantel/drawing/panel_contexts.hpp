#pragma once
// What panel drawing needs of the window beyond the panels themselves, gathered once a frame.
// The record owns copies of all it holds, so it stays valid while the window changes during the
// frame.
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vantel/layout/panel_map.hpp"
#include "vantel/widgets/panel_context.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/layout_ctx.hpp"

namespace vantel::engine::ui_param_store {
class UiParamStore;
}

namespace vantel::drawing {

using vantel_core::ids::ModuleId;

struct PanelContexts {
    using ArrangerLabels = widgets::panel_context::ArrangerLabels;
    using Of = widgets::panel_context::PanelContext;

    widgets::panel_context::TrackerShare tracker{};
    // The module and widget whose name the open text entry edits.
    std::optional<std::pair<ModuleId, widgets::WidgetKey>> text_target{};
    std::unordered_set<ModuleId> selected;
    std::unordered_set<ModuleId> selected_trackers;
    std::unordered_map<ModuleId, widgets::panel_context::MatrixReads> matrix_reads;
    std::unordered_map<ModuleId, ArrangerLabels> arranger_labels;

    // One panel's share; empty for a module without entries.
    Of of(ModuleId module) const;
};

// The tracker editor as the gathering reads it.
struct TrackerSource {
    // The block's anchor and moving corner, each (row, lane), in either order.
    std::optional<std::pair<std::pair<std::uint16_t, std::uint8_t>, std::pair<std::uint16_t, std::uint8_t>>> block{};
    widgets::panel_context::TrackerCursor cursor{};
    widgets::panel_context::TrackerEntry entry{};
};

// What the gathering reads.
struct PanelContextSources {
    const layout::module_panel::PanelMap& panels;
    const std::unordered_set<ModuleId>& selection;
    // The song links, each consuming end with its providing ends in link order.
    const std::map<vantel_core::ids::CrossEnd, std::vector<vantel_core::ids::CrossEnd>>& song_links;
    const engine::ui_param_store::UiParamStore& params;
    const vantel_dsp::layout_ctx::SongDataRegistry& songs;
    // The song sources behind a teleport receiver's song-data end, followed back through the
    // receivers; none: a receiver's end reaches nothing further.
    std::function<std::vector<vantel_core::ids::CrossEnd>(const vantel_core::ids::CrossEnd&)> behind{};
    TrackerSource tracker{};
    std::span<const ModuleId> selected_trackers{};
    std::optional<std::pair<ModuleId, widgets::WidgetKey>> text_target{};
};

PanelContexts gather_panel_contexts(const PanelContextSources& from);

}  // namespace vantel::drawing
