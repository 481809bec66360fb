#pragma once
// Voice-hold and song-data cords made and taken out by their ends rather than by a dragged port.
// Each drawn cord and its link change in one step: a voice-hold cord with its entry in the world's
// voice-hold links, a song-data cord with its source in the song coupling, so a save, the graph and
// the canvas never disagree about which side links exist.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "vantel/cord/store.hpp"
#include "vantel/patch/world.hpp"
#include "vantel_core/ids.hpp"

namespace vantel::world {

using cord::CrossedCord;
using cord::CrossKind;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::Direction;
using vantel_core::ids::ModuleId;
using widgets::port_handle::PortHandle;

// A side port as drawn now: its handle and where a cord meets it, facing the port's way.
struct CrossPort {
    PortHandle handle;
    cord::CordPort end;
};

// The module's first drawn side port of that kind, direction and channel. An unplaced panel
// counts as standing at the canvas origin; no panel or no such port gives none.
std::optional<CrossPort> cross_port(const std::map<ModuleId, layout::module_panel::ModulePanel>& panels,
                                    ModuleId module, std::uint8_t channel, CrossKind kind, Direction direction);

// Both ports of a crossed cord and the cord drawn between them; none when either port is missing.
struct CrossAttach {
    PortHandle from;
    PortHandle to;
    cord::Cord cord;
};

// Connects by ends through the common attach, which judges the pair and stores the cord:
// `attach(from, to, cord)`. A missing panel or port is nothing to do.
template <class Attach>
void connect_cross(const World& world, const CrossEnd& from, const CrossEnd& to, CrossKind kind,
                   const cord::RouteTuning& tuning, Attach&& attach);
std::optional<CrossAttach> cross_attach(const World& world, const CrossEnd& from, const CrossEnd& to, CrossKind kind,
                                        const cord::RouteTuning& tuning);

// Couples by ends, for edits whose panels may only just have been built: the cord and its link
// are stored, or, when either side port is missing, both are taken back out and the miss logged.
// Neither panels nor the graph are rebuilt; the caller does both once after its batch. Answers
// whether the cord stayed. `tuning` shapes the route; without it the cord keeps its two ends.
bool couple_cross(World& world, const CrossEnd& from, const CrossEnd& to, CrossKind kind,
                  const cord::RouteTuning* tuning = nullptr, fonts::Fonts* fonts = nullptr);

// Stores a side cord together with its link: the voice-hold coupling or the song-data link.
void store_crossed(World& world, const CrossPair& ends, CrossKind kind, cord::Cord c);

// Takes the cords out, each with its link or socket claim; answers the modules they touched, whose
// panels and graph the caller rebuilds. A cord no longer stored only counts its ends.
std::set<ModuleId> remove_crossed(World& world, std::span<const CrossedCord> cords);

// The stored cord's drawn start and end (canvas units); none when it is not stored.
std::optional<std::pair<cord::Point, cord::Point>> crossed_ends(const cord::CordStore& store, const CrossedCord& c);

template <class Attach>
void connect_cross(const World& world, const CrossEnd& from, const CrossEnd& to, CrossKind kind,
                   const cord::RouteTuning& tuning, Attach&& attach) {
    if (auto made = cross_attach(world, from, to, kind, tuning)) attach(made->from, made->to, std::move(made->cord));
}

}  // namespace vantel::world
