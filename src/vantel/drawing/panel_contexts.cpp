#include "vantel/drawing/panel_contexts.hpp"

#include <algorithm>

#include "vantel/drawing/labels.hpp"
#include "vantel/engine/params/ui_param_store.hpp"

namespace vantel::drawing {

namespace {

// An arranger's sections, written as a text in its layout parameter 6.
constexpr vantel_core::param::LayoutParamId kSections{6};

const PanelContexts::ArrangerLabels& no_labels() {
    static const PanelContexts::ArrangerLabels none;
    return none;
}

}  // namespace

PanelContexts::Of PanelContexts::of(ModuleId module) const {
    const auto labels = arranger_labels.find(module);
    const auto reads = matrix_reads.find(module);
    Of out{.arranger = labels == arranger_labels.end() ? no_labels() : labels->second,
           .selected = selected.contains(module)};
    if (text_target && text_target->first == module) out.text_target = text_target->second;
    if (selected_trackers.contains(module)) out.tracker = &tracker;
    if (reads != matrix_reads.end()) out.matrix = &reads->second;
    return out;
}

PanelContexts gather_panel_contexts(const PanelContextSources& from) {
    PanelContexts out;
    out.selected = from.selection;
    out.selected_trackers.insert(from.selected_trackers.begin(), from.selected_trackers.end());
    if (from.tracker.block) {
        const auto& [a, b] = *from.tracker.block;
        out.tracker.block =
            widgets::panel_context::TrackerBlock{std::min(a.first, b.first), std::max(a.first, b.first),
                                                 std::min(a.second, b.second), std::max(a.second, b.second)};
    }
    out.tracker.cursor = from.tracker.cursor;
    out.tracker.entry = from.tracker.entry;
    out.text_target = from.text_target;
    for (const auto& [module, panel] : from.panels) {
        if (panel.kind != vantel_dsp::modules::ModuleDiscriminants::Arranger) continue;
        // The ends the arranger's song reaches, in the coupling's order. Until ends can be
        // followed back through what feeds them, each end is labelled by its own module.
        const vantel_core::ids::CrossEnd from_end{module, 0};
        std::vector<ModuleId> reached;
        for (const auto& [consumer, sources] : from.song_links)
            for (const auto& source : sources)
                if (source == from_end) reached.push_back(consumer.module);
        PanelContexts::ArrangerLabels entry;
        entry.labels = arrangement_labels(reached, from.params, from.songs);
        if (auto value = from.params.get_layout_param(module, kSections))
            if (const auto* text = value->get_if<vantel_core::param::ParamValue::Str>()) entry.sections = text->value;
        out.arranger_labels.emplace(module, std::move(entry));
    }
    return out;
}

}  // namespace vantel::drawing
