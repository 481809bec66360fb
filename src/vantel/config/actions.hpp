#pragma once
// The settings that keymap actions and editor keys write directly, beside their rows. Each
// writes into the open settings and marks the file changed.
#include <string>

#include "vantel/config/config.hpp"
#include "vantel/config/setting.hpp"
#include "vantel/files/saved.hpp"

namespace vantel::keymap::action {
class Action;
}

namespace vantel::config {

// Cord opacity up or down by 0.1, rounded to 2 decimals, kept within 0..1.
void step_cord_opacity(saved::Saved<Config>& s, setting::Direction d);
// Waveform level of detail doubled or halved, rounded to 2 decimals, kept within 0.25..8.
void step_lod_waveforms(saved::Saved<Config>& s, setting::Direction d);
// The tracker editor's octave keys (0..7) and edit-step keys (0..64).
void step_octave(saved::Saved<Config>& s, setting::Direction d);
void set_edit_step(saved::Saved<Config>& s, unsigned rows);
// The theme the theme actions moved to.
void set_theme(saved::Saved<Config>& s, std::string name);

// The bare settings actions (debug, cord-debug, layout-debug and jobs overlays, cord opacity,
// waveform detail): performs one and answers true, or answers false for any other action.
bool perform(saved::Saved<Config>& s, const keymap::action::Action& action);

}  // namespace vantel::config
