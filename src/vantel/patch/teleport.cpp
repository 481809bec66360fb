/*
 * Resolves what is drawn through teleports to what really feeds it, for signal cords and for the
 * two kinds of side link. For signals, walk steps back from an output, and relay_chain,
 * effective_source and the engine cords are all built on its steps or its end. For side links,
 * walk_behind recurses over a receiver's feeding ends and may find several sources. Both remember
 * what they have passed, since tuning and cords together can form a ring. Nothing here but
 * TeleportCoupling::forget changes the patch's links.
 */
#include "vantel/patch/teleport.hpp"

#include <algorithm>
#include <cmath>

#include <string>

#include "vantel/cord/store.hpp"
#include "vantel/cord/wiring.hpp"
#include "vantel/patch/registry.hpp"
#include "vantel/patch/song_coupling.hpp"
#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::teleport {

namespace kinds = vantel_dsp::modules;
using kinds::ModuleDiscriminants;

void TeleportCoupling::forget(ModuleId module) {
    // The module may stand on either side of a link: the key lookup covers it as receiver, the
    // sweep below as transmitter.
    links_.erase(module);
    std::erase_if(links_, [&](const auto& link) { return link.second == module; });
}

std::vector<std::pair<ModuleId, ModuleId>> TeleportCoupling::links() const { return {links_.begin(), links_.end()}; }

namespace {

// How one walk step ended.
enum class Stop { TrueSource, Unregistered, Untuned, Loop, NoCord };

// The cord into exactly `input`, first in the module's list when there are several.
std::optional<CordId> cord_into(const cord::CordStore& cords, const InputAddr& input) {
    for (const CordId& id : cords.signal_cords_for_module(input.module_id))
        if (id.dst == input) return id;
    return std::nullopt;
}

// Walks back from `output`; `steps` gets every relay passed, `at` the output the walk stopped
// on.
Stop walk(const Patch& patch, OutputAddr output, std::vector<RelayStep>& steps, OutputAddr& at) {
    for (;;) {
        // Set before any return, so `at` names the output at which the walk ended, whatever the
        // reason.
        at = output;
        const auto kind = patch.registry.discriminant(output.module_id);
        if (!kind) return Stop::Unregistered;
        Relay relay;
        if (*kind == ModuleDiscriminants::TeleRx) {
            // A receiver's output takes the transmitter's input of the same index: output 2
            // continues from input 2.
            if (auto tx = patch.teleports.transmitter_of(output.module_id))
                relay.relay = Relay::Through{InputAddr{*tx, {output.port_idx.value}}};
            else
                relay.relay = Relay::Untuned{};
        } else if (auto input = kinds::relayed_input(*kind, output.port_idx.value)) {
            relay.relay = Relay::Through{InputAddr{output.module_id, {*input}}};
        } else {
            // The true source is not added to `steps`; the caller finds it in `at`.
            return Stop::TrueSource;
        }
        // No output enters `steps` twice, so a ring ends the walk. With a receiver whose own
        // output feeds its transmitter's matching input, the second round meets the first step
        // again.
        if (std::any_of(steps.begin(), steps.end(), [&](const RelayStep& s) { return s.output == output; }))
            return Stop::Loop;
        // Stored before the checks for tuning and cord, so the chain also holds the relay at which
        // the walk broke off.
        steps.push_back(RelayStep{output, relay});
        const auto* through = std::get_if<Relay::Through>(&relay.relay);
        if (through == nullptr) return Stop::Untuned;
        auto feeding = cord_into(patch.cords, through->input);
        if (!feeding) return Stop::NoCord;
        output = feeding->src;
    }
}

}  // namespace

std::vector<RelayStep> relay_chain(const Patch& patch, const OutputAddr& output) {
    std::vector<RelayStep> steps;
    OutputAddr at;
    walk(patch, output, steps, at);
    return steps;
}

std::optional<OutputAddr> effective_source(const Patch& patch, const OutputAddr& output) {
    std::vector<RelayStep> steps;
    OutputAddr at;
    // Any other stop leaves `at` on an output that makes no signal itself, so it must not be
    // handed out.
    if (walk(patch, output, steps, at) != Stop::TrueSource) return std::nullopt;
    return at;
}

bool signal_source(const registry::ModuleRegistry& registry, ModuleId module, std::uint64_t output) {
    const auto kind = registry.discriminant(module);
    if (!kind) return false;
    // Judged by kind alone: a receiver counts even while it is tuned to nothing.
    return *kind == ModuleDiscriminants::TeleRx || kinds::relayed_input(*kind, output).has_value();
}

// Looks for the cord's destination among the inputs its source already draws on. A receiver's
// output 0 drawn to its own transmitter's input 0 is found at the first step, before any such cord
// is stored, because walk records the input ahead of looking for its cord.
bool cord_would_loop(const Patch& patch, const CordId& cord) {
    for (const RelayStep& step : relay_chain(patch, cord.src))
        if (const auto* through = std::get_if<Relay::Through>(&step.relay.relay); through && through->input == cord.dst)
            return true;
    return false;
}

std::optional<CordId> engine_cord_of(const Patch& patch, const CordId& drawn) {
    // A cord ending on a UI-resident module has no engine input to reach.
    if (patch.registry.is_ui_resident(drawn.dst.module_id)) return std::nullopt;
    auto source = effective_source(patch, drawn.src);
    if (!source) return std::nullopt;
    return CordId{*source, drawn.dst};
}

std::vector<InputCord> engine_cords(const Patch& patch, const cord::wiring::Wiring& wiring) {
    std::vector<InputCord> out;
    engine_cords(patch, wiring, out);
    return out;
}

void engine_cords(const Patch& patch, const cord::wiring::Wiring& wiring, std::vector<InputCord>& out) {
    out.clear();
    out.reserve(patch.cords.signal_count());
    // The drawn cords come in id order, so their sources (mostly their own) and their gains are
    // asked for in the wiring's order.
    cord::wiring::Wiring::Reader read{wiring};
    patch.cords.for_each_signal([&](const CordId& drawn) {
        if (patch.registry.is_ui_resident(drawn.dst.module_id)) return;
        auto source = effective_source(patch, drawn.src);
        if (!source) return;
        auto socket = read.socket_of(*source);
        if (!socket) return;
        // The gain is asked for by the drawn cord and the socket by the source, so two cords
        // leaving one receiver share a socket but keep their own gains.
        out.push_back(InputCord{vantel_core::ids::DrawnCord{drawn}, *source, *socket, read.coef_of(drawn)});
    });
}

void number_collisions(std::map<std::uint8_t, vantel_dsp::layout_ctx::ChannelSource>& signals) {
    std::map<std::string, std::size_t> carried;
    // Counted in full before any label changes, since the first of several equal labels needs its
    // number too.
    for (const auto& [channel, source] : signals) ++carried[source.label];
    std::map<std::string, std::size_t> counted;
    for (auto& [channel, source] : signals) {
        if (carried[source.label] < 2) continue;
        // Taken while the label is still the original; once the number is appended it would count
        // under another key.
        const std::size_t n = ++counted[source.label];
        source.label += std::to_string(n);
    }
}

cord::Point teleport_offset(cord::Point start, cord::Point end) {
    constexpr float kInset = 140.0f;
    const float dx = end.x - start.x, dy = end.y - start.y;
    const float inverse = 1.0f / std::sqrt(dx * dx + dy * dy);
    // Equal points give an infinite inverse, and a length that overflows gives zero; both yield no
    // offset. From (0, 0) to (30, 40) the length is 50 and the offset (84, 112).
    if (!std::isfinite(inverse) || !(inverse > 0.0f)) return {0.0f, 0.0f};
    return {dx * inverse * kInset, dy * inverse * kInset};
}

void walk_behind(const SideLinks& links, const CrossEnd& end, CrossKind kind, std::vector<CrossEnd>& visited,
                 std::vector<CrossEnd>& found) {
    if (!links.registry.is(end.module, ModuleDiscriminants::TeleRx)) {
        // Two receivers can lead to the same source, which must be listed once.
        if (std::find(found.begin(), found.end(), end) == found.end()) found.push_back(end);
        return;
    }
    // Besides ending a ring, this skips a receiver reached by a second path, whose sources the
    // first visit already covers.
    if (std::find(visited.begin(), visited.end(), end) != visited.end()) return;
    visited.push_back(end);
    // An untuned receiver has nothing behind it.
    const auto tx = links.teleports.transmitter_of(end.module);
    if (!tx) return;
    // The channel passes through unchanged: a receiver's channel 1 is fed by what arrives at the
    // transmitter's channel 1.
    const CrossEnd fed{*tx, end.channel};
    if (kind == CrossKind::SongData) {
        // Followed in link order, which decides the source that resolve_provider takes as first.
        for (const CrossEnd& from : links.songs.tracks(fed)) walk_behind(links, from, kind, visited, found);
        return;
    }
    for (const auto& [from, to] : links.voice_holds)
        if (to == fed) walk_behind(links, from, kind, visited, found);
}

std::vector<CrossEnd> behind(const SideLinks& links, const CrossEnd& end, CrossKind kind) {
    std::vector<CrossEnd> visited, found;
    walk_behind(links, end, kind, visited, found);
    return found;
}

ModuleId resolve_provider(const SideLinks& links, const CrossEnd& end) {
    const std::vector<CrossEnd> found = behind(links, end, CrossKind::SongData);
    // An untuned receiver, or one whose transmitter has no song link on that channel, finds
    // nothing and so answers with its own id.
    return found.empty() ? end.module : found.front().module;
}

}  // namespace vantel::teleport
