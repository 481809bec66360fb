/*
 * Reads arrangement settings out of the parameter store and sends changes as layout writes to the
 * parameter router, so nothing here holds state of its own. Reads tolerate a missing or wrongly
 * typed value by falling back to 0 or an empty text, except the loop switch, whose absence is
 * fatal. The section functions build on each other: the stored text is fetched, parsed into marks,
 * and for matrices compared with the song length.
 */
#include "vantel/arranger_ui/arranger_ui.hpp"

#include "vantel/engine/params/router.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::arranger_ui {

namespace {

using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamValue;

constexpr LayoutParamId kLoopStart{2};
constexpr LayoutParamId kLoopEnd{3};
constexpr LayoutParamId kSections{6};
constexpr vantel_core::param::ToggleId kLooping{0};

std::uint16_t position(const UiParamStore& store, ModuleId module, LayoutParamId id) {
    const auto value = store.get_layout_param(module, id);
    const auto* u = value ? value->get_if<ParamValue::U16>() : nullptr;
    return u ? u->value : 0;
}

}  // namespace

std::string sections_wire(const UiParamStore& store, ModuleId module) {
    const auto value = store.get_layout_param(module, kSections);
    const auto* text = value ? value->get_if<ParamValue::Str>() : nullptr;
    return text ? text->value : std::string{};
}

// A module without a panel counts as not an Arranger, so callers may pass any id.
bool is_arranger(const layout::module_panel::PanelMap& panels, ModuleId module) {
    const auto seat = panels.find(module);
    return seat != panels.end() && seat->second.kind == vantel_dsp::modules::ModuleDiscriminants::Arranger;
}

std::optional<Sections> sections(const layout::module_panel::PanelMap& panels, const UiParamStore& store,
                                 ModuleId module) {
    if (!is_arranger(panels, module)) return std::nullopt;
    return Sections::from_wire(sections_wire(store, module));
}

void write_sections(engine::router::ParamRouter& router, ModuleId module, const Sections& sections) {
    router.layout(module, kSections, ParamValue::Str{sections.to_wire()});
}

LoopRange loop_ends(const UiParamStore& store, ModuleId module) {
    return LoopRange{position(store, module, kLoopStart), position(store, module, kLoopEnd)};
}

// Both ends are passed on as given; their order is not checked here.
void write_loop_ends(engine::router::ParamRouter& router, ModuleId module, std::uint16_t start, std::uint16_t end) {
    router.layout(module, kLoopStart, ParamValue::U16{start});
    router.layout(module, kLoopEnd, ParamValue::U16{end});
}

bool loop_switch(const UiParamStore& store, ModuleId module) {
    const auto on = store.get_toggle(engine::ui_param_store::ToggleAddress{module, kLooping});
    // No default is assumed for a missing switch; the fatal stop also guards the dereference
    // below.
    if (!on) vantel_core::fatal("an Arranger's store holds its loop switch");
    return *on;
}

// Only collects the trimmed copies: store and router stay untouched, so the caller has to send
// each result on, for instance with write_sections.
std::vector<std::pair<ModuleId, Sections>> overlong_sections(const layout::module_panel::PanelMap& panels,
                                                             const UiParamStore& store) {
    std::vector<std::pair<ModuleId, Sections>> out;
    for (const auto& [module, panel] : panels) {
        if (!panel.view.matrix || !panel.arrangement_matrix()) continue;
        const std::uint16_t positions = panel.view.matrix->total_positions();
        // A matrix with no positions gives no length to trim to, so its sections are left alone.
        if (positions == 0) continue;
        auto marks = sections(panels, store, module);
        // Positions count from 0, so the last mark must lie below the total. With 16 positions a
        // last mark at 15 is skipped, while one at 16 gets the sections trimmed and reported.
        if (!marks || marks->marks().empty() || marks->marks().rbegin()->first < positions) continue;
        marks->clamp_to(positions);
        out.emplace_back(module, std::move(*marks));
    }
    return out;
}

}  // namespace vantel::arranger_ui
