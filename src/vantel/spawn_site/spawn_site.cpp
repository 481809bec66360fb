/*
 * Joins panel declarations, signal cords and the teleport map into a graph that Walk can traverse,
 * then ranks ports by what it finds. resolve hands a Walk this object, and the walk reads the
 * graph back through the public methods; site adds the module's kind to the result. landing walks
 * the new module's outputs but reads its inputs as declared, and keeps the port with the highest
 * key. PatchRoles holds references and caches nothing, so the maps and the store must outlive it.
 */
#include "vantel/spawn_site/spawn_site.hpp"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "vantel/cord/store.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::spawn_site {

using vantel_panel_decl::role::Band;
using vantel_panel_decl::role::Walk;

namespace {
const char* direction_word(Direction d) { return d == Direction::In ? "input" : "output"; }
}  // namespace

bool accepts(SignalKind receiving, SignalKind kind, std::optional<Band> band) noexcept {
    using K = SignalKind;
    // A missing band differs from both Event and Modulation, so it counts as neither: an unbanded
    // Waveform is accepted by Audio, Amount and Pan, while an unbanded Phase is refused by Audio,
    // which needs Modulation there.
    const bool not_event = band != Band::Event;
    const bool not_modulation = band != Band::Modulation;
    switch (receiving) {
        case K::Audio: return (kind == K::Waveform && not_event) || (kind == K::Phase && band == Band::Modulation);
        case K::Note:
        case K::Index:
        case K::Offset: return kind == K::Amount;
        case K::Gate:
        case K::Trigger:
        case K::Clock: return kind == K::Gate || kind == K::Trigger || kind == K::Clock;
        case K::Amount: return (kind == K::Waveform && not_modulation) || kind == K::Envelope || kind == K::Pan;
        case K::Pan: return (kind == K::Waveform && not_modulation) || kind == K::Amount;
        case K::Phase:
        case K::Waveform:
        case K::Envelope: return false;
    }
    return false;
}

PortRole PatchRoles::declared_role(ModuleId module, Direction d, std::uint64_t port) const {
    auto it = panels_.find(module);
    const layout::descriptor::PortDecl* p = it == panels_.end() ? nullptr : it->second.signal_port(d, port);
    // An unknown module and an unknown port end here too, as p is null for both. The dereference
    // below relies on fatal not returning.
    if (p == nullptr || !p->role)
        vantel_core::fatal(fmt::format("module {} {} {}, has no role; every signal port declares one", module.value,
                                       direction_word(d), port));
    return *p->role;
}

// An unknown module has no inputs here, whereas declared_role treats it as fatal.
std::vector<std::uint64_t> PatchRoles::signal_inputs(ModuleId module) const {
    auto it = panels_.find(module);
    if (it == panels_.end()) return {};
    return it->second.signal_ports(Direction::In);
}

std::vector<OutputAddr> PatchRoles::sources(const InputAddr& input) const {
    std::vector<OutputAddr> out;
    std::vector<vantel_core::ids::CordId> seen;
    for (const auto& id : cords_.signal_cords_for_module(input.module_id)) {
        // An id listed twice counts once, and the sources keep the order in which the store first
        // lists their cords.
        if (id.dst != input || std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        out.push_back(id.src);
    }
    return out;
}

std::optional<ModuleId> PatchRoles::transmitter_of(ModuleId receiver) const {
    return teleports_.transmitter_of(receiver);
}

std::optional<SignalRole> PatchRoles::resolve(ModuleId module, Direction d, std::uint64_t port) const {
    Walk<PatchRoles> walk(*this);
    return d == Direction::Out ? walk.output(module, port) : walk.input(module, port);
}

std::optional<vantel_dsp::recommend::SpawnSite> PatchRoles::site(ModuleId module, Direction d,
                                                                 std::uint64_t port) const {
    auto it = panels_.find(module);
    // Checked before resolve, whose walk may ask declared_role, where an unknown module is fatal.
    if (it == panels_.end() || !it->second.kind) return std::nullopt;
    auto role = resolve(module, d, port);
    if (!role) return std::nullopt;
    return vantel_dsp::recommend::SpawnSite{*it->second.kind, d, *role};
}

std::optional<std::uint64_t> PatchRoles::landing(ModuleId new_module, bool site_is_output,
                                                 const SignalRole& role) const {
    auto it = panels_.find(new_module);
    if (it == panels_.end() || !it->second.layout) return std::nullopt;
    const auto& panel = it->second;
    const Direction wanted = site_is_output ? Direction::In : Direction::Out;
    const auto trunk = panel.trunk(wanted);
    // (compatible, compatible and trunk, grade, trunk, lower index first)
    using Key = std::tuple<bool, bool, std::uint8_t, bool, std::uint64_t>;
    // The key compares left to right, so a compatible trunk graded Related, (1,1,1,1), beats an
    // Exact port off the trunk, (1,0,2,0). With nothing compatible the trunk still wins, and
    // without a trunk the lowest index does.
    std::optional<Key> best;
    std::uint64_t chosen = 0;
    for (std::uint64_t index : panel.signal_ports(wanted)) {
        Grade grade = Grade::Incompatible;
        // The site is an input here, so it is the receiver and the new output's resolved kind and
        // band are the signal. An output that does not resolve stays Incompatible but still
        // competes.
        if (wanted == Direction::Out) {
            Walk<PatchRoles> walk(*this);
            if (auto r = walk.output(new_module, index)) {
                if (r->kind == role.kind)
                    grade = Grade::Exact;
                else if (accepts(role.kind, r->kind, r->band))
                    grade = Grade::Related;
            }
        } else {
            // Here the new input is the receiver and the site's role is the signal, so the
            // arguments of accepts swap sides.
            const PortRole declared = declared_role(new_module, Direction::In, index);
            if (std::holds_alternative<PortRole::TakesAny>(declared.v)) {
                grade = Grade::Related;
            } else if (const auto* t = std::get_if<PortRole::Takes>(&declared.v)) {
                if (t->kind == role.kind)
                    grade = Grade::Exact;
                else if (accepts(t->kind, role.kind, role.band))
                    grade = Grade::Related;
            } else {
                vantel_core::fatal(fmt::format("input {} of module {} declares an output's role: {}", index,
                                               new_module.value, vantel_panel_decl::role::to_string(declared)));
            }
        }
        const bool compatible = grade != Grade::Incompatible;
        const bool is_trunk = trunk && *trunk == index;
        const Key key{compatible, compatible && is_trunk, static_cast<std::uint8_t>(grade), is_trunk,
                      ~index};  // the lower index wins among equals
        if (!best || key > *best) {
            best = key;
            chosen = index;
        }
    }
    // Empty only when the panel has no signal port in the wanted direction.
    if (!best) return std::nullopt;
    return chosen;
}

}  // namespace vantel::spawn_site
