/*
 * Works out where a module held over the canvas would be grafted: onto a cord its panel crosses,
 * before another module's input, or after another module's output. resolve_graft tries the cord
 * first, and only with shift held; otherwise it searches the panels under the pointer for a port.
 * The world is only read: the result is a target and, for ports, the handle to show as hovered,
 * and an empty result means there is no target.
 */
#include "vantel/patch/graft.hpp"

#include <algorithm>
#include <set>
#include <variant>

#include "vantel/canvas/hover.hpp"
#include "vantel/cord/crossing.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::graft {

namespace {

namespace ph = widgets::port_handle;
using layout::module_panel::ModulePanel;
using vantel_core::ids::Direction;
using vantel_core::ids::InputAddr;
using vantel_core::ids::OutputAddr;
using Target = Dragging::GraftTarget;

// All four edges count as inside: a rect from x 10 to 30 holds both 10 and 30.
bool holds_closed(const graphics::Rect& r, graphics::Point p) {
    return p.x >= r.x && p.x <= r.right() && p.y >= r.y && p.y <= r.bottom();
}

// Unlike plain <, this is a total order: -0.0 sorts before +0.0 and NaN has a place too, so depths
// always compare one way or the other.
bool less(float a, float b) { return std::strong_order(a, b) < 0; }

// Whether input `input` of `module` takes one more cord from a graft: an input of one cord always
// does (the graft replaces its cord), a multi-input while it is not full.
bool takes_one_more(const world::World& world, const InputAddr& input) {
    const auto kind = world.registry.discriminant(input.module_id);
    VANTEL_ASSERT(kind.has_value(), "a panel on the canvas belongs to a module");
    const std::uint32_t limit = vantel_dsp::modules::input_policy(*kind, input.port_idx.value).max_cords;
    if (limit < 2) return true;
    // Being a set, it counts a cord once even if the store lists it twice. With a limit of 4,
    // three distinct cords leave room and four do not.
    std::set<CordId> into;
    for (const CordId& c : world.cords.signal_cords_for_module(input.module_id))
        if (c.dst == input) into.insert(c);
    return into.size() < limit;
}

// The first shown signal port of the panel the pointer (panel-local) hits as a cord drop would.
std::optional<ph::PortHandle> port_hit(const ModulePanel& panel, graphics::Point local) {
    for (const auto& port : panel.ports) {
        if (!port.shown) continue;
        if (!std::holds_alternative<ph::SignalIn>(port.role) && !std::holds_alternative<ph::SignalOut>(port.role))
            continue;
        const ph::PortHandle handle = panel.handle_for(port);
        const widgets::port_dynamic::PortMotion at = panel.motion_for(handle);
        if (canvas::hover::port_part_at(port, {at.position, at.normal}, panel.atten_for(port) != nullptr, local))
            return handle;
    }
    return std::nullopt;
}

// The hovered form of a port candidate: the panel's first drawn port of that number.
std::optional<ph::PortHandle> shown_handle(const world::World& world, ModuleId module, Direction d,
                                           std::uint64_t index) {
    // An empty answer does not cancel the graft; resolve_graft still returns its target, just with
    // no hovered port.
    const auto seat = world.panels.find(module);
    if (seat == world.panels.end()) return std::nullopt;
    const auto found = seat->second.get_port(d, index);
    if (!found) return std::nullopt;
    return seat->second.handle_for(*found->port);
}

}  // namespace

// The first signal port on each side stands for the module in a graft. A side without ports stays
// unset, which resolve_graft reads as a kind of graft the module cannot take part in.
GraftPorts graft_ports(const ModulePanel& panel) {
    GraftPorts ports;
    const auto ins = panel.signal_ports(Direction::In);
    const auto outs = panel.signal_ports(Direction::Out);
    if (!ins.empty()) ports.in = ins.front();
    if (!outs.empty()) ports.out = outs.front();
    return ports;
}

std::optional<CordId> spliced_cord(const cord::CordStore& cords, ModuleId module, graphics::Rect rect) {
    const graphics::Point min{rect.x, rect.y}, max{rect.right(), rect.bottom()};
    std::optional<CordId> chosen;
    float nearest = 0.0f;
    cords.for_each_signal([&](const CordId& id) {
        // The module's own cords are passed over, since a module cannot be spliced into a cord it
        // already ends.
        if (id.src.module_id == module || id.dst.module_id == module) return;
        const cord::Cord* c = cords.signal_get(id);
        if (c == nullptr) return;
        const cord::Curve& route = c->anim.current.points;
        if (!cord::box_overlaps(route, min, max)) return;
        const auto depth = cord::crossing_depth(route, min, max);
        // `nearest` means nothing until `chosen` is set, hence the check on it. Only a strictly
        // smaller depth wins, so ties keep the cord visited first: depths 5, 3, 3 choose the
        // second.
        if (!depth || (chosen && !less(*depth, nearest))) return;
        nearest = *depth;
        chosen = id;
    });
    return chosen;
}

Resolved resolve_graft(const world::World& world, ModuleId module, bool shift, graphics::Point pointer) {
    const auto own = world.panels.find(module);
    if (own == world.panels.end()) return {};
    const GraftPorts ports = graft_ports(own->second);
    // A splice needs a port on both sides. If no cord is crossed, control goes on to the port
    // search even with shift held.
    if (shift && ports.in && ports.out)
        if (const auto rect = own->second.rect())
            if (const auto cut = spliced_cord(world.cords, module, *rect))
                return {Target{Target::OntoCord{*cut}}, std::nullopt};
    if (!ports.in && !ports.out) return {};
    // Walked from the back so that upper panels are tried before those beneath them.
    for (auto it = world.panels.rbegin(); it != world.panels.rend(); ++it) {
        if (it->first == module) continue;
        const ModulePanel& panel = it->second;
        const auto rect = panel.rect();
        if (!rect || !holds_closed(*rect, pointer)) continue;
        // Ports are tested in panel coordinates: a pointer at (120, 50) over a panel at (100, 40)
        // becomes (20, 10). A miss does not end the search, so a port beneath can still be found.
        const auto hit = port_hit(panel, {pointer.x - rect->x, pointer.y - rect->y});
        if (!hit) continue;
        // The first port hit decides for its panel; one that does not qualify sends the search on
        // to the panels beneath.
        if (const auto* in = std::get_if<ph::SignalIn>(&hit->role)) {
            const InputAddr input{it->first, {in->port}};
            // The graft feeds this input from the module's output, so the module must have one;
            // the output case below needs an input instead.
            if (!ports.out || !takes_one_more(world, input)) continue;
            return {Target{Target::BeforeInput{input}}, shown_handle(world, it->first, Direction::In, in->port)};
        }
        if (const auto* out = std::get_if<ph::SignalOut>(&hit->role)) {
            if (!ports.in) continue;
            return {Target{Target::AfterOutput{OutputAddr{it->first, {out->port}}}},
                    shown_handle(world, it->first, Direction::Out, out->port)};
        }
    }
    return {};
}

}  // namespace vantel::graft
