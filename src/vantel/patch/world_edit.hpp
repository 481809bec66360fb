#pragma once
// Single edits of a standing world, as the row operations make them: a module taken out with
// everything that names it, a signal cord drawn, a module put in the place of another. None of
// them recomputes the graph; the caller does once its edits are done.
#include <cstdint>
#include <utility>
#include <vector>

#include "vantel/canvas/placement.hpp"
#include "vantel/config/collision_policy.hpp"
#include "vantel/patch/world.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/sample/slot_table.hpp"

namespace vantel::world {

using vantel_core::ids::InputAddr;

// Takes the module out: its cords, voice-hold and song-data links, teleport tuning, panel,
// parameters, sample consumers, slot configuration, song and registry entry. Its id is appended
// to `departed` for the engine to retire, unless it is a teleport end, which the engine never
// runs.
// `fonts` measures the teleport panels laid out again.
void remove_module(World& world, ModuleId module, std::vector<ModuleId>& departed, fonts::Fonts* fonts = nullptr);

// A panel whose cords changed lays itself out again (a multi-input grows or gives up a slot)
// before its ports are judged or drawn: at the next frame, or at the next recomputation.
void mark_stale(World& world, ModuleId module);

// Draws a signal cord with its gain. A cord into a transmitter changes what it carries.
void connect_signal(World& world, const OutputAddr& from, const InputAddr& to, float gain = 1.0f,
                    fonts::Fonts* fonts = nullptr);

// The transmitter's first channel input without a cord; none when every channel has one.
std::optional<std::uint64_t> free_transmitter_input(const World& world, ModuleId transmitter);

// Puts a new module of `kind` in the place of `module`, with the same id, cell and port flow:
// the old one is removed, the new one gets the carried parameters and the slot configuration
// (kept for it in the world too) and is introduced. The old module must have a placed panel.
void install_sampler(World& world, ModuleId module, vantel_dsp::modules::ModuleDiscriminants kind,
                     const vantel_dsp::sample::slot_table::SlotConfig& config,
                     const std::vector<std::pair<vantel_core::param::ParamId, vantel_core::param::ParamValue>>& carry,
                     std::vector<ModuleId>& departed, bool headless, fonts::Fonts* fonts = nullptr);

// Re-layout. A panel whose footprint changed is placed again under the collision policy the
// caller passes (the settings' in the window); it and every panel it pushes aside glide to
// their cells, so a headless edit leaves them landing there too.

// Lands every entry of the plan, the dropped panels first, then those moved out of the way.
void apply_drop(World& world, const canvas::placement::DropPlan& plan);
// Places the panel, at its current footprint size, at `cell`. A missing or unplaced panel:
// nothing. A dragged panel, this one or one in its way, is left where its drag holds it.
void resolve_footprint_change_at(World& world, ModuleId module, GridPos cell,
                                 config::placement::CollisionPolicy policy);
// Places the panel again at its current cell. A missing or unplaced panel: nothing.
void resolve_footprint_change(World& world, ModuleId module, config::placement::CollisionPolicy policy);
// Lays the panel out again from the store's values and the drawn cords, where it stands; its
// ports are placed again on the next frame. A missing panel, or one of no kind, is left alone.
void rebuild_panel(World& world, ModuleId module, fonts::Fonts* fonts = nullptr);
// Rebuilds the panel after an edit that may change its layout and, when its footprint changed,
// places it again at its cell.
void rematerialize(World& world, ModuleId module, config::placement::CollisionPolicy policy,
                   fonts::Fonts* fonts = nullptr);

}  // namespace vantel::world
