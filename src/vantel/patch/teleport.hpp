#pragma once
// Teleports and pass-through outputs never run in the engine. Which receiver listens to which
// transmitter is the coupling; the functions here follow a drawn cord's source back through
// receivers and relaying outputs to the output that really makes the signal, so the engine gets
// a cord straight from that output.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/cord/store.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/module/cordman.hpp"

namespace vantel::registry {
class ModuleRegistry;
}
namespace vantel::cord {
class CordStore;
}
namespace vantel::cord::wiring {
class Wiring;
}
namespace vantel_dsp::layout_ctx {
class TeleportMap;
struct ChannelSource;
}
namespace vantel::song_coupling {
class SongCoupling;
}

namespace vantel::teleport {

using cord::CrossKind;
using cord::CrossPair;
using vantel_core::ids::CordId;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using vantel_dsp::module::cordman::InputCord;

// Receiver to the transmitter it listens to; a receiver has at most one.
class TeleportCoupling {
public:
    void tune(ModuleId receiver, ModuleId transmitter) { links_.insert_or_assign(receiver, transmitter); }
    void untune(ModuleId receiver) { links_.erase(receiver); }
    // Drops the module as a receiver, and untunes every receiver that listened to it.
    void forget(ModuleId module);
    // (receiver, transmitter), ascending by receiver: the order the project saves them in.
    std::vector<std::pair<ModuleId, ModuleId>> links() const;
    const std::map<ModuleId, ModuleId>& map() const noexcept { return links_; }
    bool operator==(const TeleportCoupling&) const = default;

private:
    std::map<ModuleId, ModuleId> links_;
};

// How an output that hands a signal on gets it.
struct Relay {
    // From whatever arrives at this input.
    struct Through {
        InputAddr input;
        bool operator==(const Through&) const = default;
    };
    // A receiver tuned to nothing carries nothing.
    struct Untuned {
        bool operator==(const Untuned&) const = default;
    };
    std::variant<Through, Untuned> relay;
    bool operator==(const Relay&) const = default;
};

struct RelayStep {
    OutputAddr output;
    Relay relay;
    bool operator==(const RelayStep&) const = default;
};

// What the walks read: module kinds, each module's signal cords, and the receivers' tuning.
struct Patch {
    const registry::ModuleRegistry& registry;
    const cord::CordStore& cords;
    const vantel_dsp::layout_ctx::TeleportMap& teleports;
};

// The relays and receivers met walking back from `output`, without the true source at the end.
// A loop, an unregistered module or a relay input without a cord ends the walk quietly.
std::vector<RelayStep> relay_chain(const Patch& patch, const OutputAddr& output);
// The output that really produces what `output` carries; none when the walk meets an
// unregistered module, an untuned receiver, a relay input without a cord or a loop.
std::optional<OutputAddr> effective_source(const Patch& patch, const OutputAddr& output);
// Whether the output hands on a signal made elsewhere (a receiver, or a relaying output). Such
// an output owns no socket.
bool signal_source(const registry::ModuleRegistry& registry, ModuleId module, std::uint64_t output);
// Whether a cord like `cord` would feed a relay chain back into its own start.
bool cord_would_loop(const Patch& patch, const CordId& cord);
// The cord the engine sees for one drawn cord; none when it ends on a teleport or its source
// resolves to nothing.
std::optional<CordId> engine_cord_of(const Patch& patch, const CordId& drawn);
// One engine cord per drawn signal cord that reaches the engine, in drawn-cord order, each with
// the socket of its effective source and the drawn cord's gain.
std::vector<InputCord> engine_cords(const Patch& patch, const cord::wiring::Wiring& wiring);
// The same into `out`, which is emptied first and keeps its room.
void engine_cords(const Patch& patch, const cord::wiring::Wiring& wiring, std::vector<InputCord>& out);

// Makes the labels of one transmitter's signal channels unique: a label that several channels
// carry is followed by its count so far, in ascending channel order ("O", "L", "O" become "O1",
// "L", "O2"). The numbered labels are not compared again.
void number_collisions(std::map<std::uint8_t, vantel_dsp::layout_ctx::ChannelSource>& signals);

// How far the teleport stroke's new transmitter stands in from the median start `start` of the
// cords it crossed, towards their median end (the receiver as far back from the end): 140 canvas
// units along the line, or nothing when the two points are too close to give it a direction.
cord::Point teleport_offset(cord::Point start, cord::Point end);

// What the side-channel walks read: module kinds, the receivers' tuning, and the two kinds of
// side link.
struct SideLinks {
    const registry::ModuleRegistry& registry;
    const vantel_dsp::layout_ctx::TeleportMap& teleports;
    // (writer end, reader end) of every voice-hold link.
    const std::set<CrossPair>& voice_holds;
    const song_coupling::SongCoupling& songs;
};

// Appends to `found` the source ends behind `end` over side channel `kind`: the end itself, or,
// on a receiver, the ends feeding its transmitter's channel, followed through further receivers.
// `visited` holds the receiver ends passed, so a receiver feeding itself ends the walk.
void walk_behind(const SideLinks& links, const CrossEnd& end, CrossKind kind, std::vector<CrossEnd>& visited,
                 std::vector<CrossEnd>& found);
// The source ends that feed `end`, through any number of receivers, in the order found, each once.
std::vector<CrossEnd> behind(const SideLinks& links, const CrossEnd& end, CrossKind kind);
// The module that really provides the song behind a song-data end: the first source end's, or
// the end's own when nothing is behind it.
ModuleId resolve_provider(const SideLinks& links, const CrossEnd& end);

}  // namespace vantel::teleport
