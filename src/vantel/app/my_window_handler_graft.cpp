// The window handler's graft: while one panel is dragged, where it would be wired into the patch
// (found again on every move and every change of the modifiers, the port shown hovered and a
// preview cord drawn), and the wiring done when it is dropped.
#include <variant>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/canvas/cord_target.hpp"
#include "vantel/patch/graft.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel {

namespace {

namespace target = canvas::cord_target;
using Graft = Dragging::GraftTarget;
using vantel_core::ids::Direction;
using vantel_core::ids::ModuleId;

// The single dragged module of a panel drag; none for a drag of several.
std::optional<ModuleId> graft_candidate_module(const Dragging::Panels& drag) {
    if (drag.origins.size() != 1) return std::nullopt;
    return drag.origins.begin()->first;
}

// The two ends of the preview cord of a candidate, as the ports are drawn now.
std::optional<std::pair<cord::CordPort, cord::CordPort>> preview_ends(const layout::module_panel::PanelMap& panels,
                                                                      ModuleId module, const Graft& graft) {
    const auto seat = panels.find(module);
    if (seat == panels.end()) return std::nullopt;
    const graft::GraftPorts ports = graft::graft_ports(seat->second);
    std::optional<cord::CordPort> from, to;
    std::visit(vantel_core::Overload{
                   [](const Graft::None&) {},
                   [&](const Graft::OntoCord& c) {
                       from = target::port_end(panels, c.cord.src.module_id, c.cord.src.port_idx.value, Direction::Out);
                       if (ports.in) to = target::port_end(panels, module, *ports.in, Direction::In);
                   },
                   [&](const Graft::AfterOutput& o) {
                       from = target::port_end(panels, o.output.module_id, o.output.port_idx.value, Direction::Out);
                       if (ports.in) to = target::port_end(panels, module, *ports.in, Direction::In);
                   },
                   [&](const Graft::BeforeInput& i) {
                       if (ports.out) from = target::port_end(panels, module, *ports.out, Direction::Out);
                       to = target::port_end(panels, i.input.module_id, i.input.port_idx.value, Direction::In);
                   }},
               graft.v);
    if (!from || !to) return std::nullopt;
    return std::pair{*from, *to};
}

}  // namespace

void MyWindowHandler::resolve_graft() {
    auto* drag = dragging_ ? std::get_if<Dragging::Panels>(&dragging_->v) : nullptr;
    if (drag == nullptr) return;
    const auto module = graft_candidate_module(*drag);
    if (!module) return;
    const graft::Resolved found = graft::resolve_graft(world_, *module, modifiers.shift,
                                                       {view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y});
    drag->graft = found.target;
    using H = canvas::hover::Hover;
    hover = found.hovered
                ? H{H::PanelItem{canvas::hover::HoveredWidget{canvas::hover::HoveredWidget::Port{*found.hovered}},
                                 found.hovered->module}}
                : H{};
    refresh_graft_preview();
}

void MyWindowHandler::refresh_graft_preview() {
    const auto* drag = dragging_ ? std::get_if<Dragging::Panels>(&dragging_->v) : nullptr;
    const auto module = drag ? graft_candidate_module(*drag) : std::nullopt;
    const auto ends = module ? preview_ends(world_.panels, *module, drag->graft) : std::nullopt;
    if (!ends) {
        graft_preview_.reset();
        return;
    }
    // A preview already drawn keeps its swing and only has its ends moved.
    if (graft_preview_) {
        graft_preview_->start = ends->first;
        graft_preview_->end = ends->second;
    } else {
        graft_preview_ = cord::Cord::make(ends->first, ends->second, files_.cord_tuning.value());
    }
}

cord::Cord* MyWindowHandler::graft_preview() {
    if (!dragging_ || !std::holds_alternative<Dragging::Panels>(dragging_->v) || !graft_preview_) return nullptr;
    return &*graft_preview_;
}

void MyWindowHandler::apply_graft(ModuleId module, const Graft& graft) {
    graft_preview_.reset();
    const auto seat = world_.panels.find(module);
    if (seat == world_.panels.end()) return;
    const graft::GraftPorts ports = graft::graft_ports(seat->second);
    // An input of one cord gives its cord up to the graft; a multi-input keeps its others.
    const auto free_input = [&](ModuleId k, std::uint64_t i) {
        const auto panel = world_.panels.find(k);
        if (panel == world_.panels.end()) return;
        const auto kind = panel->second.kind;
        if (kind && vantel_dsp::modules::input_policy(*kind, i).max_cords >= 2) return;
        if (const auto handle = target::signal_port(panel->second, i, Direction::In)) detach_cords(*handle);
    };
    std::visit(vantel_core::Overload{
                   [](const Graft::None&) {},
                   [&](const Graft::AfterOutput& o) {
                       if (!ports.in) return;
                       free_input(module, *ports.in);
                       (void)connect_signal(o.output.module_id, o.output.port_idx.value, module, *ports.in);
                   },
                   [&](const Graft::BeforeInput& i) {
                       if (!ports.out) return;
                       free_input(i.input.module_id, i.input.port_idx.value);
                       (void)connect_signal(module, *ports.out, i.input.module_id, i.input.port_idx.value);
                   },
                   [&](const Graft::OntoCord& c) {
                       if (!ports.in || !ports.out) return;
                       // The cut cord's gain goes on downstream; the upstream half starts at the
                       // default of the module's input.
                       const float gain = world_.wiring.coef_of(c.cord);
                       world_.positions_dirty = true;
                       cord::CordsManipulator(world_.cords, world_.wiring).remove_signal(c.cord);
                       rematerialize(c.cord.src.module_id);
                       rematerialize(c.cord.dst.module_id);
                       free_input(module, *ports.in);
                       (void)connect_signal(c.cord.src.module_id, c.cord.src.port_idx.value, module, *ports.in);
                       (void)connect_signal(module, *ports.out, c.cord.dst.module_id, c.cord.dst.port_idx.value, gain);
                   }},
               graft.v);
}

}  // namespace vantel
