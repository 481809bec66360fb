#pragma once
// The two colours the sequencer editors use beyond the theme's own: a quiet panel fill and a
// translucent outline. Defined here once so the pattern editor and the matrix agree.
#include "vantel/theme/colors.hpp"

namespace vantel::widgets::editor_palette {

// Entry 24: the strip's background and its cells' base.
inline graphics::Color entry_24(const theme::Colors& c) { return c.surface_mid; }
// Entry 25: selections and the steady cue mark.
inline graphics::Color entry_25(const theme::Colors& c) { return c.foreground.times_alpha(0.3f); }

}  // namespace vantel::widgets::editor_palette
