#pragma once
// Putting an imported tracker song into an emptied world: its samples and slot configurations
// registered, its modules at their exact cells, teleports, cords and crossed links, and an output
// beside the master section's attenuator.
#include "vantel/patch/world.hpp"
#include "vantel_dsp/formats/imported_patch.hpp"

namespace vantel::world {

// The patch emptied: every cord, link, teleport and module goes, and with the modules their
// sample consumers and slot configurations, so that a save keeps only what replaces them. The
// removed ids are appended to `departed` in ascending order.
void empty_patch(World& world, std::vector<ModuleId>& departed);

// Installs the patch into `world` (emptied first by the caller), its panels laid out with
// `fonts` when given, or none built with `Panels::None`. Answers the id of the `Out` it added
// beside the first attenuator, if any.
std::optional<ModuleId> install_imported(World& world, vantel_dsp::formats::import::ImportedPatch patch, bool headless,
                                         fonts::Fonts* fonts = nullptr, Panels panels = Panels::LaidOut);

}  // namespace vantel::world
