/*
 * Answers look-ups in per-module ordered maps and evaluates a panel's layout context. The teleport
 * queries for counts, sources and channel lists all pass through one resolving step that turns a
 * receiver into the transmitter it listens to. Absence normally comes back as null, zero or
 * nullopt, while a few paths that cannot go on without a value end in fatal. Several look-ups
 * return pointers into the maps, so a result lasts only as long as its entry.
 */
#include "vantel_dsp/layout_ctx.hpp"

#include "vantel_panel_decl/section.hpp"

namespace vantel_dsp::layout_ctx {

using sample::slot_table::SharedKeyzone;
using sample::slot_table::SharedTable;
using sample::slot_table::SlotConfig;

// The pointer aims into the map: a later set for the same id overwrites what it points at, and
// remove leaves it dangling.
const SlotConfig* SlotConfigRegistry::get(ModuleId id) const {
    auto it = configs_.find(id);
    return it == configs_.end() ? nullptr : &it->second;
}

SharedTable SlotConfigRegistry::flat(ModuleId id) const {
    const SlotConfig* c = get(id);
    if (c == nullptr) return nullptr;
    // get_if yields null for the other alternative, so a caller cannot tell a missing
    // configuration from one of another kind.
    const auto* t = std::get_if<SlotConfig::Flat>(&c->v);
    return t ? t->table : nullptr;
}

SharedKeyzone SlotConfigRegistry::keyzone(ModuleId id) const {
    const SlotConfig* c = get(id);
    if (c == nullptr) return nullptr;
    const auto* k = std::get_if<SlotConfig::Keyzone>(&c->v);
    return k ? k->config : nullptr;
}

void SlotConfigRegistry::set(ModuleId id, SlotConfig config) { configs_.insert_or_assign(id, std::move(config)); }

void SlotConfigRegistry::remove(ModuleId id) { configs_.erase(id); }

std::string ChannelSource::hint_text() const {
    // Without a module name the label is dropped too. Module "A", label "B" and detail "C" give
    // "A: B", a line break, then "C".
    if (module.empty()) return detail;
    if (detail.empty()) return module + ": " + label;
    return module + ": " + label + "\n" + detail;
}

std::optional<ModuleId> TeleportMap::transmitter_of(ModuleId receiver) const {
    auto it = listens_.find(receiver);
    if (it == listens_.end()) return std::nullopt;
    return it->second;
}

const Carrying* TeleportMap::carrying(ModuleId id) const {
    // An id that listens to nothing is looked up as itself, so transmitters can be asked directly.
    // Only one hop is followed.
    auto it = carried_.find(transmitter_of(id).value_or(id));
    return it == carried_.end() ? nullptr : &it->second;
}

std::uint64_t TeleportMap::count(ModuleId id, PortKind kind) const {
    const Carrying* c = carrying(id);
    if (c == nullptr) return 0;
    switch (kind) {
        // Signal channels may have gaps, so this is not a bound for source: with channels 0 and 5
        // carried the count is 2, yet channel 1 has no source.
        case PortKind::Signal: return c->signals.size();
        case PortKind::VoiceHold: return c->voice_holds.size();
        case PortKind::SongData: return c->song_data.size();
    }
    return 0;
}

const ChannelSource* TeleportMap::source(ModuleId id, PortKind kind, std::uint64_t channel) const {
    const Carrying* c = carrying(id);
    if (c == nullptr) return nullptr;
    auto at = [channel](const std::vector<ChannelSource>& list) {
        return channel < list.size() ? &list[channel] : nullptr;
    };
    switch (kind) {
        case PortKind::Signal: {
            // The map's key has eight bits; without this test channel 256 would narrow to 0 and
            // answer with channel 0's source.
            if (channel > 0xff) return nullptr;
            auto it = c->signals.find(static_cast<std::uint8_t>(channel));
            return it == c->signals.end() ? nullptr : &it->second;
        }
        case PortKind::VoiceHold: return at(c->voice_holds);
        case PortKind::SongData: return at(c->song_data);
    }
    return nullptr;
}

std::vector<std::uint8_t> TeleportMap::channels(ModuleId id) const {
    std::vector<std::uint8_t> out;
    if (const Carrying* c = carrying(id))
        for (const auto& [channel, src] : c->signals) out.push_back(channel);
    return out;
}

void TeleportMap::replace(std::vector<ModuleId> transmitters, std::map<ModuleId, Carrying> carried,
                          std::map<ModuleId, ModuleId> listens) {
    // Nothing is merged: ids absent from the new maps are gone, and pointers got earlier from
    // carrying or source no longer hold.
    transmitters_ = std::move(transmitters);
    carried_ = std::move(carried);
    listens_ = std::move(listens);
}

// Never returns, which lets the reference-returning accessor that calls it end without a value.
void missing_pool_rule(ModuleId id) { vantel_core::fatal(vantel_core::ids::debug_string(id) + " plays no song"); }

void missing_arrival(ModuleId id) {
    vantel_core::fatal(vantel_core::ids::debug_string(id) + " was never read on its way in");
}

}  // namespace vantel_dsp::layout_ctx

namespace vantel_panel_decl::decl {

using vantel_core::param::ParamValue;

const ParamValue* LayoutCtx::layout_param(LayoutParamId id) const noexcept {
    // A linear scan; if an id were listed twice, the first entry would win.
    for (const auto& [key, value] : layout_params)
        if (key == id) return &value;
    return nullptr;
}

const ParamValue& LayoutCtx::param(ParamId id) const {
    for (const auto& [key, value] : params)
        if (key == id) return value;
    vantel_core::fatal(vantel_core::param::debug_string(id) + " is not among the params this panel is shaped by");
}

std::uint16_t LayoutCtx::cells(const Cells& spec) const {
    if (const auto* f = std::get_if<Cells::Fixed>(&spec.v)) return f->n;
    if (const auto* p = std::get_if<Cells::FromParam>(&spec.v))
        return vantel_panel_decl::decl::cells_from_value(*p, layout_param(p->param));
    // With the other two alternatives ruled out above, this get succeeds; the routine receives the
    // whole context, so it can read other parameters too.
    const auto& computed = std::get<Cells::Computed>(spec.v);
    VANTEL_ASSERT(computed.f != nullptr, "a computed cell count has its routine");
    return computed.f(*this);
}

std::optional<orient::Edge> LayoutCtx::section(LayoutParamId id) const {
    return vantel_panel_decl::section::placement_from_layout_value(layout_param(id)).edge();
}

}  // namespace vantel_panel_decl::decl
