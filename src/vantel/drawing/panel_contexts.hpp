#pragma once
// What panel drawing needs of the window beyond the panels themselves, gathered once a frame.
// The record owns copies of all it holds, so it stays valid while the window changes during the
// frame.
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vantel/layout/panel_map.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/layout_ctx.hpp"

namespace vantel::engine::ui_param_store {
class UiParamStore;
}

namespace vantel::drawing {

using vantel_core::ids::ModuleId;

struct PanelContexts {
    // Each arranger's track labels, in link order, and its sections in their text form.
    struct ArrangerLabels {
        std::vector<std::string> labels;
        std::string sections;
        bool operator==(const ArrangerLabels&) const = default;
    };
    std::unordered_set<ModuleId> selected;
    std::unordered_map<ModuleId, ArrangerLabels> arranger_labels;

    // One panel's share.
    struct Of {
        const ArrangerLabels& arranger;
        bool selected = false;
    };
    Of of(ModuleId module) const;
};

// What the gathering reads.
struct PanelContextSources {
    const layout::module_panel::PanelMap& panels;
    const std::unordered_set<ModuleId>& selection;
    // The song links, each consuming end with its providing ends in link order.
    const std::map<vantel_core::ids::CrossEnd, std::vector<vantel_core::ids::CrossEnd>>& song_links;
    const engine::ui_param_store::UiParamStore& params;
    const vantel_dsp::layout_ctx::SongDataRegistry& songs;
};

PanelContexts gather_panel_contexts(const PanelContextSources& from);

}  // namespace vantel::drawing
