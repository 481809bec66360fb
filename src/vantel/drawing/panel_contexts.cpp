/*
 * Gathers what panels need from the rest of the window into one record, then hands each panel its
 * share. gather_panel_contexts copies the selection, tracker and text entry state, and for each
 * arranger follows the song links to collect labels, sections and loop settings. PanelContexts::of
 * then only looks things up by module. Gathering has to come first, and its record must outlive
 * the shares, which point into it.
 */
#include "vantel/drawing/panel_contexts.hpp"

#include <algorithm>

#include "vantel/drawing/labels.hpp"
#include "vantel/engine/params/ui_param_store.hpp"

namespace vantel::drawing {

namespace {

// An arranger's sections, written as a text in its layout parameter 6.
constexpr vantel_core::param::LayoutParamId kSections{6};

using Kind = vantel_dsp::modules::ModuleDiscriminants;

// An unknown module gives an empty optional, which equals no kind, so it counts as neither a
// teleport receiver nor a transmitter.
std::optional<Kind> kind_of(const layout::module_panel::PanelMap& panels, ModuleId module) {
    const auto panel = panels.find(module);
    return panel == panels.end() ? std::nullopt : panel->second.kind;
}

// One static empty entry, so the returned reference stays valid after the call.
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
    // The optional parts stay unset unless they concern this module. The tracker and matrix parts
    // are pointers into this record, so the record must not be changed or destroyed while a share
    // is in use.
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
        // The corners come in either order and are sorted per axis: (12, 3) and (4, 5) become rows
        // 4 to 12 and lanes 3 to 5.
        out.tracker.block =
            widgets::panel_context::TrackerBlock{std::min(a.first, b.first), std::max(a.first, b.first),
                                                 std::min(a.second, b.second), std::max(a.second, b.second)};
    }
    out.tracker.cursor = from.tracker.cursor;
    out.tracker.entry = from.tracker.entry;
    out.text_target = from.text_target;
    for (const auto& [module, panel] : from.panels) {
        if (panel.kind != vantel_dsp::modules::ModuleDiscriminants::Arranger) continue;
        // The consumers the arranger's song reaches, in the coupling's order, directly or through
        // teleports; a transmitter on the way hands the song on and is no consumer itself.
        const vantel_core::ids::CrossEnd from_end{module, 0};
        // True for the arranger's own end, or for a receiver whose sources include it. The whole
        // end is compared, so only end 0 of the arranger counts.
        const auto reaches = [&](const vantel_core::ids::CrossEnd& source) {
            if (source == from_end) return true;
            if (!from.behind || kind_of(from.panels, source.module) != Kind::TeleRx) return false;
            const std::vector<vantel_core::ids::CrossEnd> ends = from.behind(source);
            return std::find(ends.begin(), ends.end(), from_end) != ends.end();
        };
        std::vector<ModuleId> reached;
        for (const auto& [consumer, sources] : from.song_links) {
            if (kind_of(from.panels, consumer.module) == Kind::TeleTx) continue;
            // One entry is added per consuming end, so a module with two reached ends is listed,
            // and labelled, twice.
            if (std::any_of(sources.begin(), sources.end(), reaches)) reached.push_back(consumer.module);
        }
        PanelContexts::ArrangerLabels entry;
        entry.labels = arrangement_labels(reached, from.params, from.songs);
        if (auto value = from.params.get_layout_param(module, kSections))
            if (const auto* text = value->get_if<vantel_core::param::ParamValue::Str>()) entry.sections = text->value;
        out.arranger_labels.emplace(module, std::move(entry));
        // What its matrix draws and presses against: the loop range and the loop switch.
        widgets::panel_context::MatrixReads reads;
        // Unset parameters and those of another type read as 0. The type matters: number 3 is a
        // position on an arranger, while arrangement_labels reads number 3 of the consumers as a
        // name.
        const auto position = [&](std::uint64_t id) -> std::uint16_t {
            const auto v = from.params.get_layout_param(module, vantel_core::param::LayoutParamId{id});
            const auto* u = v ? v->get_if<vantel_core::param::ParamValue::U16>() : nullptr;
            return u ? u->value : 0;
        };
        reads.loop_start = position(2);
        reads.loop_end = position(3);
        // A switch with no stored value counts as off.
        reads.loop_switch =
            from.params.get_toggle(engine::ui_param_store::ToggleAddress{module, vantel_core::param::ToggleId{0}})
                .value_or(false);
        out.matrix_reads.emplace(module, reads);
    }
    return out;
}

}  // namespace vantel::drawing
