/*
 * Translates between a panel's declared ports, its drawn ports, and the handles and cord ids that
 * name them from outside. LayoutSnapshot::of builds the logical table in declaration order, so a
 * drawn port's logical_idx picks the same port in the table and in the descriptor. Searches over
 * drawn ports read their identity through that index, while signal_ports, trunk, signal_port and
 * signal_role scan the declarations directly. With no layout and no drawn ports, the searches come
 * back empty. The closing methods turn the panel's placement into a canvas position and rectangle.
 */
#include "vantel/layout/panel_map.hpp"

#include <fmt/format.h>

#include "vantel_core/fatal.hpp"

namespace vantel::layout::module_panel {
namespace {

namespace ph = vantel::widgets::port_handle;

// The number PortDecl::direction is compared with: 0 for an input, 1 for an output.
std::uint8_t code(Direction d) { return d == Direction::In ? 0 : 1; }
// Canvas units along one side of a grid cell.
constexpr float kCellUnits = 32.0f;

using Kind = LogicalPortMeta::Kind;

// Inputs and outputs both come out as Signal, so a matching kind says nothing about direction.
Kind kind_of(const vantel::widgets::port::VisualRole& role) {
    if (std::holds_alternative<ph::VoiceHold>(role)) return Kind::VoiceHold;
    if (std::holds_alternative<ph::SongData>(role)) return Kind::SongData;
    return Kind::Signal;
}

// The returned reference points into the caller's table. The range check must come before the
// indexing, and the kind check stops a port drawn as one kind from being read through the entry of
// another.
const LogicalPortMeta& logical_of(const VisualInstance& port, std::span<const LogicalPortMeta> logical) {
    VANTEL_ASSERT(port.logical_idx < logical.size(),
                  fmt::format("logical_idx {} out of range (logical_meta len = {})", port.logical_idx, logical.size()));
    const LogicalPortMeta& meta = logical[port.logical_idx];
    VANTEL_ASSERT(kind_of(port.role) == meta.kind,
                  fmt::format("VisualRole / LogicalPortMeta kind mismatch at logical_idx {}: {} vs {}",
                              port.logical_idx, vantel::widgets::port::debug_string(port.role), debug_string(meta)));
    return meta;
}

// The input a signal-in port stands for, or none for every other role.
const ph::SignalIn* signal_in(const VisualInstance& port) { return std::get_if<ph::SignalIn>(&port.role); }

}  // namespace

LogicalPortMeta LogicalPortMeta::of(const descriptor::PortDecl& decl) {
    LogicalPortMeta m;
    // Any kind code other than 1 or 2 is taken as Signal.
    m.kind = decl.kind == 1 ? Kind::VoiceHold : decl.kind == 2 ? Kind::SongData : Kind::Signal;
    m.port_idx = decl.index;
    // Other kinds keep the default glyph. A glyph code above 2 falls back to Circle before the
    // cast, so 7 gives Circle.
    if (m.kind == Kind::Signal) m.glyph = decl.glyph <= 2 ? static_cast<PortGlyph>(decl.glyph) : PortGlyph::Circle;
    return m;
}

std::string debug_string(const LogicalPortMeta& meta) {
    static constexpr const char* kGlyphs[] = {"Circle", "Square", "Diamond"};
    switch (meta.kind) {
        case Kind::VoiceHold: return "VoiceHold";
        case Kind::SongData: return "SongData";
        case Kind::Signal: break;
    }
    // The remainder keeps the index inside the three names whatever value the glyph holds.
    return fmt::format("Signal {{ port_idx: {}, glyph: {} }}", meta.port_idx,
                       kGlyphs[static_cast<std::size_t>(meta.glyph) % 3]);
}

LayoutSnapshot LayoutSnapshot::of(const descriptor::PanelDescriptor& d) {
    LayoutSnapshot s{d.clone(), {}, false};
    s.logical_ports.reserve(d.ports.size());
    // Ports of every kind get an entry; leaving one out would shift the logical_idx of all the
    // ports after it.
    for (const auto& p : d.ports) s.logical_ports.push_back(LogicalPortMeta::of(p));
    return s;
}

PortHandle handle_from_role(const VisualInstance& port, std::span<const LogicalPortMeta> logical, ModuleId module) {
    const LogicalPortMeta& meta = logical_of(port, logical);
    return std::visit(
        [&](const auto& r) -> PortHandle {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, ph::SignalIn>) {
                // The index comes from the table, the slot from the drawn port: several drawn
                // ports of one multi-slot input share the index, and the slot tells their handles
                // apart.
                return PortHandle{module, ph::SignalIn{meta.port_idx, r.slot}};
            } else if constexpr (std::is_same_v<T, ph::SignalOut>) {
                return PortHandle{module, ph::SignalOut{meta.port_idx}};
            } else {
                // Roles other than signals carry no table index into the handle, so they pass
                // through unchanged.
                return PortHandle{module, r};
            }
        },
        port.role);
}

// Layout and placement stay unset, so pos() and the declaration look-ups answer none, while
// input_is_multi already works because it needs just the kind.
ModulePanel ModulePanel::for_module(vantel_dsp::modules::ModuleDiscriminants kind, ModuleId module,
                                    std::uint64_t incarnation) {
    ModulePanel p;
    p.view = vantel::widgets::panel_view::PanelView::of(kind);
    p.module = module;
    p.incarnation = incarnation;
    p.kind = kind;
    return p;
}

std::span<const LogicalPortMeta> ModulePanel::logical_ports() const {
    if (!layout) return {};
    return layout->logical_ports;
}

std::vector<std::uint64_t> ModulePanel::signal_ports(Direction d) const {
    std::vector<std::uint64_t> out;
    if (!layout) return out;
    for (const auto& p : layout->descriptor.ports)
        if (p.kind == 0 && p.direction == code(d)) out.push_back(p.index);
    return out;
}

std::optional<std::uint64_t> ModulePanel::trunk(Direction d) const {
    if (!layout) return std::nullopt;
    for (const auto& p : layout->descriptor.ports)
        if (p.kind == 0 && p.direction == code(d) && p.primary) return p.index;
    return std::nullopt;
}

// The pointer reaches into the stored descriptor, so it must not be kept once the layout is
// replaced.
const descriptor::PortDecl* ModulePanel::signal_port(Direction d, std::uint64_t index) const {
    if (!layout) return nullptr;
    for (const auto& p : layout->descriptor.ports)
        if (p.kind == 0 && p.direction == code(d) && p.index == index) return &p;
    return nullptr;
}

std::optional<vantel_panel_decl::role::PortRole> ModulePanel::signal_role(Direction d, std::uint64_t index) const {
    if (!layout) return std::nullopt;
    for (const auto& p : layout->descriptor.ports)
        if (p.kind == 0 && p.direction == code(d) && p.index == index && p.role) return p.role;
    return std::nullopt;
}

PortHandle ModulePanel::handle_for(const VisualInstance& port) const {
    return handle_from_role(port, logical_ports(), module);
}

// Rebuilds the handle of each drawn port and compares it whole, so a multi-slot input is matched
// by slot as well as index. get_port ignores the slot instead.
std::optional<FoundPort> ModulePanel::find_port(const PortHandle& handle) const {
    if (handle.module != module || ports.empty()) return std::nullopt;
    const auto logical = logical_ports();
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (handle_from_role(ports[i], logical, module) == handle) return FoundPort{i, &ports[i]};
    return std::nullopt;
}

std::optional<FoundPort> ModulePanel::get_port(Direction d, std::uint64_t index) const {
    if (!layout) return std::nullopt;
    const auto logical = logical_ports();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const VisualInstance& p = ports[i];
        const bool dir_ok = d == Direction::In ? std::holds_alternative<ph::SignalIn>(p.role)
                                               : std::holds_alternative<ph::SignalOut>(p.role);
        if (!dir_ok) continue;
        // Reached after the role has fixed the direction, since the table entry holds an index but
        // no direction: input 0 and output 0 look alike there.
        const LogicalPortMeta& meta = logical_of(p, logical);
        if (meta.port_idx == index) return FoundPort{i, &p};
    }
    return std::nullopt;
}

// Reads the destination's port index but not its module, so the caller must pass a cord that ends
// on this panel. If input 2 is drawn with slots for sources A and B, a cord from B finds the
// second port, and one from C falls back to the first.
std::optional<FoundPort> ModulePanel::port_for_cord(const CordId& cord) const {
    if (!layout || ports.empty()) return std::nullopt;
    const auto logical = logical_ports();
    const std::uint64_t input = cord.dst.port_idx.value;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const auto* in = signal_in(ports[i]);
        if (!in) continue;
        const auto* slot = std::get_if<ph::MultiSlot>(&in->slot);
        if (slot && slot->source == cord.src && logical_of(ports[i], logical).port_idx == input)
            return FoundPort{i, &ports[i]};
    }
    // This pass must follow the exact one: run first, it would return the input's first port even
    // when a later slot belongs to the cord.
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (signal_in(ports[i]) && logical_of(ports[i], logical).port_idx == input) return FoundPort{i, &ports[i]};
    return std::nullopt;
}

// The result carries no direction; an input and an output may both answer 0.
std::optional<std::uint64_t> ModulePanel::signal_idx_of(const VisualInstance& port) const {
    const auto logical = logical_ports();
    VANTEL_ASSERT(port.logical_idx < logical.size(),
                  fmt::format("logical_idx {} out of range (logical_meta len = {})", port.logical_idx, logical.size()));
    const LogicalPortMeta& meta = logical[port.logical_idx];
    if (meta.kind != Kind::Signal) return std::nullopt;
    return meta.port_idx;
}

bool ModulePanel::input_is_multi(std::uint64_t input) const {
    if (!kind) return false;
    return vantel_dsp::modules::input_policy(*kind, input).is_multi_cord();
}

std::optional<PortFacts> ModulePanel::port_facts(const PortHandle& handle) const {
    const auto found = find_port(handle);
    if (!found || !layout) return std::nullopt;
    const auto& decls = layout->descriptor.ports;
    if (found->port->logical_idx >= decls.size()) return std::nullopt;
    // The logical index can be used on the declarations because table and descriptor share one
    // order.
    const descriptor::PortDecl& d = decls[found->port->logical_idx];
    PortFacts f{d.label, d.hint, PortGlyph::Circle};
    if (d.kind == 0) f.glyph = LogicalPortMeta::of(d).glyph;
    return f;
}

const vantel::widgets::atten::AttenWidget* ModulePanel::atten_for(const VisualInstance& port) const {
    const auto* in = signal_in(port);
    if (!in) return nullptr;
    const auto* slot = std::get_if<ph::MultiSlot>(&in->slot);
    if (!slot) return nullptr;
    const auto logical = logical_ports();
    VANTEL_ASSERT(port.logical_idx < logical.size(),
                  fmt::format("logical_idx {} out of range (logical_meta len = {})", port.logical_idx, logical.size()));
    const LogicalPortMeta& meta = logical[port.logical_idx];
    if (meta.kind != Kind::Signal) return nullptr;
    // Badges are keyed by full cord id, so the key is put together from the slot's source and this
    // module's input index.
    const CordId cord{slot->source, vantel_core::ids::InputAddr{module, {meta.port_idx}}};
    const auto it = view.attens.find(cord);
    return it == view.attens.end() ? nullptr : &it->second;
}

// Kept motion wins over the drawn place. Otherwise position and target are set equal, which leaves
// the port with no distance to travel.
PortMotion ModulePanel::motion_for(const PortHandle& handle) const {
    if (const PortMotion* m = view.motions.get(handle)) return *m;
    PortMotion rest;
    if (const auto found = find_port(handle)) {
        rest.position = rest.target = found->port->rest;
        rest.normal = found->port->rest_normal;
    }
    return rest;
}

// A settled cell is scaled to canvas units, so cell (3, 2) gives (96, 64); the dragged and landing
// positions are used as they are.
std::optional<graphics::Point> ModulePanel::pos() const {
    using P = PanelPlacement;
    if (const auto* s = std::get_if<P::Settled>(&placement.v))
        return graphics::Point{static_cast<float>(s->cell.x) * kCellUnits, static_cast<float>(s->cell.y) * kCellUnits};
    if (const auto* d = std::get_if<P::Dragging>(&placement.v)) return graphics::Point{d->x, d->y};
    if (const auto* l = std::get_if<P::Landing>(&placement.v))
        return graphics::Point{l->spring.x.value, l->spring.y.value};
    return std::nullopt;
}

std::optional<graphics::Rect> ModulePanel::rect() const {
    const auto p = pos();
    if (!p) return std::nullopt;
    return graphics::Rect{p->x, p->y, layout_cache.outer[0], layout_cache.outer[1]};
}

}  // namespace vantel::layout::module_panel
