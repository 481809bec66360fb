/*
 * Rebuilds a panel in place from a fresh description and moves it across the canvas.
 * materialize_declarative builds the description for the panel's port flow, snapshots it and hands
 * it to apply_descriptor, which runs the layout passes first because widgets, ports and the
 * section face are placed from the resulting layout_cache. State that must outlive a rebuild sits
 * in panel.view and is matched by identity: port motions by handle, badges by cord id. Dragging
 * and landing change only panel.placement, and drag_to needs begin_drag before it.
 */
#include "vantel/layout/panel_build.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <unordered_set>

#include "vantel/layout/dispatch.hpp"
#include "vantel/layout/pass.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::layout::module_panel {

namespace {

namespace ph = vantel::widgets::port_handle;
using utils::butter_spring::Spring;
using vantel_panel_decl::orient::Edge;
using vantel_panel_decl::orient::PortFlow;

// Canvas units per grid cell: cell (3, 2) has its corner at (96, 64).
constexpr float kCellUnits = 32.0f;
// Below this on both axes, in distance and in speed, a glide has arrived.
constexpr float kAtRest = 0.05f;

graphics::Point cell_point(GridPos c) {
    return {static_cast<float>(c.x) * kCellUnits, static_cast<float>(c.y) * kCellUnits};
}

std::string debug_string(const PanelPlacement& p) {
    using P = PanelPlacement;
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // The last branch takes whatever is not named before it, so a new placement
            // alternative needs its own branch here or must have a target and a spring to compile.
            if constexpr (std::is_same_v<T, P::Unplaced>) {
                return "Unplaced";
            } else if constexpr (std::is_same_v<T, P::Settled>) {
                return fmt::format("Settled({}, {})", v.cell.x, v.cell.y);
            } else if constexpr (std::is_same_v<T, P::Dragging>) {
                return fmt::format("Dragging {{ target: ({}, {}), visual: ({}, {}) }}", v.target.x, v.target.y, v.x,
                                   v.y);
            } else {
                return fmt::format("Landing {{ target: ({}, {}), at: ({}, {}) }}", v.target.x, v.target.y,
                                   v.spring.x.value, v.spring.y.value);
            }
        },
        p.v);
}

// A body widget's key: the parameter or toggle it is bound to, else its cell and kind.
vantel::widgets::WidgetKey key_of(const widget_spec::WidgetSpec& spec, std::array<std::uint16_t, 2> cell,
                                  vantel::widgets::Discriminant kind) {
    namespace ws = widget_spec;
    // A bound widget is keyed by what it is bound to, so it keeps its key when its cell changes; a
    // second body widget bound to the same parameter trips the check at the end of build_widgets.
    if (const auto* k = spec.get_if<ws::KnobSpec>()) return {k->param};
    if (const auto* c = spec.get_if<ws::CycleSelectorSpec>()) return {c->param};
    if (const auto* f = spec.get_if<ws::FaderSpec>()) return {f->param};
    if (const auto* n = spec.get_if<ws::NumberSpinnerSpec>()) return {n->param};
    if (const auto* s = spec.get_if<ws::SliderSpec>()) return {s->param};
    // A range goes by its low parameter alone, so a lookup by its high parameter does not find it.
    if (const auto* r = spec.get_if<ws::RangeSpec>()) return {r->low};
    if (const auto* b = spec.get_if<ws::ButtonSpec>()) return {b->toggle};
    // Two unbound widgets may share a cell if they differ in kind or display; otherwise their keys
    // collide.
    return {vantel::widgets::SlotKey{cell[0], cell[1], kind.kind, kind.display}};
}

std::optional<vantel::widgets::widget::Hint> hint_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return vantel::widgets::widget::Hint{*text};
}

// Steps 5 to 8: the belt widgets, the backdrop, the slot widgets, and the one-key check.
void build_widgets(ModulePanel& panel, const descriptor::PanelDescriptor& d, const BuildContext& ctx) {
    using vantel::widgets::widget::Widget;
    const cache::LayoutCache& c = panel.layout_cache;
    panel.belt_widgets.clear();
    // Stops at the shorter list, so a declaration without a laid-out rectangle is left out instead
    // of being read past the end.
    const std::size_t belt = std::min(d.belt.size(), c.belt_slots.size());
    for (std::size_t i = 0; i < belt; ++i) {
        const graphics::Rect& r = c.belt_slots[i].rect;
        // The key's index equals the widget's position in belt_widgets, which ModulePanel::widget
        // relies on when it indexes by the key.
        panel.belt_widgets.push_back(Widget{d.belt[i].widget.realize(0, r.w, r.h, ctx.fonts),
                                            std::nullopt,
                                            {r.x + r.w / 2.0f, r.y + r.h / 2.0f},
                                            0,
                                            {vantel::widgets::BeltSlotKey{static_cast<std::uint16_t>(i)}}});
    }
    panel.widgets.clear();
    if (d.backdrop) {
        // Without a section the backdrop covers the panel's whole outer size; with one it covers
        // the section's rectangle, and no backdrop is made if the layout holds none.
        std::optional<graphics::Rect> area;
        if (!d.section)
            area = graphics::Rect{0.0f, 0.0f, c.outer[0], c.outer[1]};
        else if (c.section)
            area = *c.section;
        // Added before the slots, so it comes first in widgets. It carries its area's corner as
        // position, where belt and slot widgets carry a centre.
        if (area)
            panel.widgets.push_back(
                Widget{d.backdrop->spec.realize(d.backdrop->size_variant, area->w, area->h, ctx.fonts),
                       hint_of(d.backdrop->hint),
                       {area->x, area->y},
                       d.backdrop->flag,
                       {vantel::widgets::NoKey{}}});
    }
    const std::size_t slots = std::min(d.slots.size(), c.widgets.size());
    for (std::size_t i = 0; i < slots; ++i) {
        const descriptor::SlotDecl& s = d.slots[i];
        const cache::WidgetLayout& l = c.widgets[i];
        vantel::widgets::widget::WidgetKind kind =
            s.widget.spec.realize(l.size_variant, l.visual[0], l.visual[1], ctx.fonts);
        // The key may need the realized kind's discriminant, so it is taken before the kind is
        // moved into the widget.
        const vantel::widgets::WidgetKey key = key_of(s.widget.spec, s.cell, kind.discriminant());
        panel.widgets.push_back(
            Widget{std::move(kind), hint_of(s.widget.hint), {l.centre[0], l.centre[1]}, s.widget.flag, key});
    }
    // widget() returns the first match, so a second widget under the same key could not be reached
    // through it. Belt widgets need no check, as their indices differ.
    std::unordered_set<vantel::widgets::WidgetKey> keys;
    for (const Widget& w : panel.widgets)
        VANTEL_ASSERT(keys.insert(w.key).second, fmt::format("two widgets on {}'s body go by one key",
                                                             vantel_core::ids::debug_string(panel.module)));
}

// Step 9: the drawn ports, one per declaration, one per cord of an input that takes several
// (sorted by source), or its one empty slot. Attenuated inputs keep a badge per cord.
void build_ports(ModulePanel& panel, const descriptor::PanelDescriptor& d,
                 std::span<const std::vector<PanelCord>> cords,
                 std::span<const vantel_dsp::module::InputPolicy> policies) {
    panel.ports.clear();
    const std::size_t n = std::min(d.ports.size(), panel.layout_cache.ports.size());
    // One flag decides for the whole panel: its ports are either all labelled or all bare.
    const bool labelled = !panel.layout_cache.labels_cramped;
    for (std::size_t i = 0; i < n; ++i) {
        const descriptor::PortDecl& decl = d.ports[i];
        const cache::PortLayout& l = panel.layout_cache.ports[i];
        // Each call adds another instance of the current declaration, so three cords on one input
        // give three instances with the same logical_idx and rest point, told apart by their role.
        const auto make = [&](vantel::widgets::port::VisualRole role) {
            VisualInstance p;
            p.role = std::move(role);
            p.name = decl.label;
            p.rest = {l.calm_position[0], l.calm_position[1]};
            p.rest_normal = {l.normal[0], l.normal[1]};
            // An empty ranking has no first edge to read, so the port falls back to the head edge.
            p.rest_edge = l.ranking.count() > 0 ? l.ranking.first() : Edge::Head;
            p.logical_idx = static_cast<std::uint16_t>(i);
            p.labelled = labelled;
            panel.ports.push_back(std::move(p));
        };
        // Direction 0 is an input; any other value counts as an output.
        const Direction dir = decl.direction == 0 ? Direction::In : Direction::Out;
        const auto channel = static_cast<std::uint8_t>(decl.index);
        // Kinds 1 and 2 are handled before the policy lookup: they draw one instance in either
        // direction, and their index is not held against the policies.
        if (decl.kind == 1) {
            make(ph::VoiceHold{dir, channel});
            continue;
        }
        if (decl.kind == 2) {
            make(ph::SongData{dir, channel});
            continue;
        }
        if (dir == Direction::Out) {
            make(ph::SignalOut{});
            continue;
        }
        // Only signal inputs get this far. Their index selects a policy, so with 4 policies 0 to 3
        // pass and 4 is fatal.
        VANTEL_ASSERT(decl.index < policies.size(),
                      fmt::format("the input {} of {}'s panel is past its {} inputs", decl.index,
                                  vantel_core::ids::debug_string(panel.module), policies.size()));
        const vantel_dsp::module::InputPolicy& policy = policies[decl.index];
        // A single-cord input draws the same one instance whether or not a cord arrives.
        if (!policy.is_multi_cord()) {
            make(ph::SignalIn{0, ph::SingleSource{}});
            continue;
        }
        // Copied because the caller's lists are read-only and this one is sorted below. An input
        // past the end of cords counts as having none.
        std::vector<PanelCord> here = decl.index < cords.size() ? cords[decl.index] : std::vector<PanelCord>{};
        if (here.empty()) {
            make(ph::SignalIn{0, ph::Vacancy{}});
            continue;
        }
        // Comparing module id, then output port, makes the slot order independent of the order the
        // cords are listed in: sources (2, 1), (1, 3), (2, 0) come out as (1, 3), (2, 0), (2, 1).
        std::stable_sort(here.begin(), here.end(), [](const PanelCord& a, const PanelCord& b) {
            return std::pair(a.id.src.module_id, a.id.src.port_idx.value) <
                   std::pair(b.id.src.module_id, b.id.src.port_idx.value);
        });
        const bool attenuated = policy.atten != vantel_dsp::module::AttenKind::Absent;
        for (const PanelCord& c : here) {
            make(ph::SignalIn{0, ph::MultiSlot{c.id.src}});
            if (!attenuated) continue;
            // A badge is inserted with the cord's coefficient only when its id is new; otherwise
            // the existing badge stays and the coefficient is ignored.
            auto [it, fresh] =
                panel.view.attens.try_emplace(c.id, vantel::widgets::atten::AttenWidget::of(policy, c.coef));
            // A kept badge keeps the value it shows: it was nudged since, and the module's own
            // record of the cords may not have heard of it yet.
            if (!fresh) it->second.refresh(policy, it->second.value);
        }
    }
}

}  // namespace

// Keeps one list per input, empty ones included, so that a list's position is the input's number,
// as build_ports expects. A lone cord on the last of three inputs gives lists of 0, 0 and 1 cords,
// its id naming input 2.
std::vector<std::vector<PanelCord>> panel_cords(
    ModuleId id,
    const std::vector<std::vector<std::tuple<vantel_core::ids::OutputAddr, vantel_dsp::rail::RailSocket, float>>>&
        data) {
    std::vector<std::vector<PanelCord>> out(data.size());
    for (std::size_t input = 0; input < data.size(); ++input)
        for (const auto& [src, socket, coef] : data[input])
            out[input].push_back(PanelCord{CordId{src, vantel_core::ids::InputAddr{id, {input}}}, coef});
    return out;
}

std::vector<std::vector<PanelCord>> input_cords_of(const vantel_dsp::modules::Module& module) {
    return panel_cords(module.id(), module.get_input_cord_data());
}

// Position i holds the policy of input i; build_ports indexes the result by a port's declared
// index.
std::vector<vantel_dsp::module::InputPolicy> input_policies_of(vantel_dsp::modules::ModuleDiscriminants kind) {
    std::vector<vantel_dsp::module::InputPolicy> out;
    const std::uint64_t n = vantel_dsp::modules::input_count(kind);
    out.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) out.push_back(vantel_dsp::modules::input_policy(kind, i));
    return out;
}

// The description is taken by value so that its resize and menu can be moved into the panel. The
// order of the steps matters: everything placed reads the cache filled by step 1, and steps 10 and
// 11 match kept state against the ports and badges made in step 9.
void apply_descriptor(ModulePanel& panel, descriptor::PanelDescriptor d, const BuildContext& ctx,
                      std::span<const std::vector<PanelCord>> cords,
                      std::span<const vantel_dsp::module::InputPolicy> policies) {
    // 1. Geometry.
    pass::run_all_passes(d, panel.layout_cache, ctx.fonts);
    // 2. Section.
    panel.section = d.section;
    // Reset first, so that a section that is no longer open leaves no face behind.
    panel.section_face.reset();
    // A face needs both an open edge, for its normal, and a laid-out rectangle.
    if (const auto open = d.open_section(); open && panel.layout_cache.section) {
        const auto n = cache::outward_normal(*open);
        panel.section_face = SectionFace{*panel.layout_cache.section, {n[0], n[1]}};
    }
    // 3. Resize: a descriptor without one leaves the panel's.
    if (d.resize) panel.resize = std::move(d.resize);
    // 4. Lamps: belt slots first, then the body's; a lamp declared before keeps its state.
    for (const auto& belt : d.belt)
        if (const auto* led = belt.widget.get_if<widget_spec::LedSpec>()) panel.view.leds.declare(led->led, led->first);
    for (const auto& slot : d.slots)
        if (const auto* led = slot.widget.spec.get_if<widget_spec::LedSpec>())
            panel.view.leds.declare(led->led, led->first);
    // 5 to 8. Widgets.
    build_widgets(panel, d, ctx);
    // 9. Drawn ports and badges.
    build_ports(panel, d, cords, policies);
    panel.view.motions.ports_rebuilt();
    // 10. Port motions: kept for the ports that survive, a resting one for each new port.
    std::unordered_set<PortHandle> live;
    const auto logical = panel.logical_ports();
    // Goes over the drawn instances, not the declarations, so each slot of a multi-cord input has
    // a motion under its own handle.
    for (const VisualInstance& p : panel.ports) {
        const PortHandle h = handle_from_role(p, logical, panel.module);
        // A port that already has a motion is not touched, so its present position survives the
        // rebuild; only a new one starts at its rest point.
        if (!panel.view.motions.get(h)) {
            PortMotion rest = PortMotion::resting(p.rest, p.rest_edge);
            rest.normal = p.rest_normal;
            panel.view.motions.insert(h, rest);
        }
        live.insert(h);
    }
    // Has to follow the loop: before it, live would lack ports that are still drawn and their
    // motions would be lost.
    panel.view.motions.retain(live);
    // 11. Badges of cords that no longer arrive go.
    std::unordered_set<CordId> live_cords;
    // An id names both the source and the input, so a cord moved to another input counts as a new
    // one and its old badge goes.
    for (const auto& input : cords)
        for (const PanelCord& c : input) live_cords.insert(c.id);
    std::erase_if(panel.view.attens, [&](const auto& entry) { return !live_cords.contains(entry.first); });
    // 12, 13. Menu, keyboard flag, size.
    panel.menu = std::move(d.menu);
    panel.keyboard_listener = d.keyboard;
    // The size is the extent the layout arrived at, while the footprint is counted in grid cells.
    panel.size = panel.layout_cache.outer;
    panel.footprint = {d.main_cells, d.cross_cells};
}

// Sets the feel of a landing only; land copies this template for each axis and fills in value,
// velocity and target.
Spring landing_spring() {
    Spring s;
    s.stiffness = 322.27286f;
    s.damping = 30.518332f;
    return s;
}

// The snapshot must be taken before the description is moved into apply_descriptor. The cords are
// expected by input number, as panel_cords lays them out.
void PanelManipulator::materialize_declarative(const dispatch::Source& source,
                                               std::span<const std::vector<PanelCord>> cords,
                                               const vantel_dsp::layout_ctx::UiConcepts& concepts,
                                               const BuildContext& ctx, const dispatch::KindHooks& hooks) {
    descriptor::PanelDescriptor d = dispatch::dispatch_build(panel_->port_flow, source, concepts, hooks);
    panel_->layout = LayoutSnapshot::of(d);
    const auto policies = input_policies_of(source.kind);
    apply_descriptor(*panel_, std::move(d), ctx, cords, policies);
}

// The settings object and the cord lists are borrowed for the length of the call, and default
// hooks are used.
void PanelManipulator::materialize_declarative(const vantel_dsp::modules::Module& module,
                                               const vantel_dsp::layout_ctx::UiConcepts& concepts,
                                               const BuildContext& ctx) {
    const dispatch::LiveSettings settings(module);
    materialize_declarative(dispatch::source_of(module, settings), input_cords_of(module), concepts, ctx, {});
}

// Starts from the corner of the claimed cell. A panel caught in mid-landing therefore starts from
// the cell it was heading for, not from where the springs had it.
void PanelManipulator::begin_drag() {
    const std::optional<GridPos> cell = panel_->placement.claimed_cell();
    VANTEL_ASSERT(cell, "begin_drag on an unplaced panel");
    const graphics::Point at = cell_point(*cell);
    panel_->placement.v = PanelPlacement::Dragging{*cell, at.x, at.y};
}

// The visual position and the target cell are stored as given, and nothing here derives one from
// the other. The new target is what the panel claims from now on.
void PanelManipulator::drag_to(float x, float y, std::int32_t cell_x, std::int32_t cell_y) {
    auto* d = std::get_if<PanelPlacement::Dragging>(&panel_->placement.v);
    VANTEL_ASSERT(d, "drag_to on a panel that is not being dragged: " + debug_string(panel_->placement));
    d->x = x;
    d->y = y;
    d->target = GridPos{cell_x, cell_y};
}

void PanelManipulator::land(std::int32_t cell_x, std::int32_t cell_y, const Spring& tmpl) {
    const std::optional<graphics::Point> at = panel_->pos();
    VANTEL_ASSERT(at, "land on an unplaced panel");
    const GridPos target{cell_x, cell_y};
    const graphics::Point goal = cell_point(target);
    // A panel already gliding is only given a new goal: its springs keep their value and velocity,
    // so the motion bends without a jump, and tmpl is not used.
    if (auto* l = std::get_if<PanelPlacement::Landing>(&panel_->placement.v)) {
        l->target = target;
        l->spring.x.target = goal.x;
        l->spring.y.target = goal.y;
        return;
    }
    PanelPlacement::Landing l{target, {}};
    // A fresh landing starts at the panel's present position with no speed, whatever value,
    // velocity or target the template carries.
    const auto from = [&](float value, float to) {
        Spring s = tmpl;
        s.value = value;
        s.velocity = 0.0f;
        s.target = to;
        return s;
    };
    l.spring.x = from(at->x, goal.x);
    l.spring.y = from(at->y, goal.y);
    panel_->placement.v = l;
}

// Answers how far the panel moved in this step, or nothing when it is not landing.
std::optional<graphics::Point> PanelManipulator::advance_landing(float dt) {
    auto* l = std::get_if<PanelPlacement::Landing>(&panel_->placement.v);
    if (!l) return std::nullopt;
    const graphics::Point before{l->spring.x.value, l->spring.y.value};
    l->spring.update(dt);
    const auto resting = [](const Spring& s) {
        return std::fabs(s.value - s.target) < kAtRest && std::fabs(s.velocity) < kAtRest;
    };
    graphics::Point now{l->spring.x.value, l->spring.y.value};
    // Both axes must be at rest, in distance and in speed; an axis that only passes through its
    // goal at speed keeps the glide going.
    if (resting(l->spring.x) && resting(l->spring.y)) {
        // Copied out first, because assigning Settled destroys the Landing that l points to.
        const GridPos cell = l->target;
        panel_->placement.v = PanelPlacement::Settled{cell};
        // Snapping to the exact corner is counted in the answer: going from x 95.97 to 96 in the
        // last step reports 0.03, so the steps add up to the whole way.
        now = cell_point(cell);
    }
    return graphics::Point{now.x - before.x, now.y - before.y};
}

// Only flips the flow, which the next materialize_declarative reads. Clearing the motions makes
// that rebuild put each port at rest in its new place instead of keeping its position from the old
// flow.
void PanelManipulator::reverse_ports() {
    panel_->port_flow = panel_->port_flow == PortFlow::Forward ? PortFlow::Reversed : PortFlow::Forward;
    panel_->view.motions.clear();
}

}  // namespace vantel::layout::module_panel
