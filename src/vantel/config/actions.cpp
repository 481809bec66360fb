/*
 * Changes single settings in place on behalf of keys and actions. Each function reaches the record
 * through `edit()`, computes the new value from the current one where it steps, and limits it
 * before it is stored. `perform` maps action tags onto these steps or flips a flag, and its answer
 * tells the caller whether the action was one of its own.
 */
#include "vantel/config/actions.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/keymap/action.hpp"

namespace vantel::config {

namespace {

// Rounding after each step keeps binary fractions from piling up over repeated steps.
float round2(float v) { return static_cast<float>(std::round(static_cast<double>(v) * 100.0) / 100.0); }

}  // namespace

void step_cord_opacity(saved::Saved<Config>& s, setting::Direction d) {
    float& o = s.edit().cords.opacity;
    o = std::clamp(round2(o + (d == setting::Direction::Up ? 0.1f : -0.1f)), 0.0f, 1.0f);
}

void step_lod_waveforms(saved::Saved<Config>& s, setting::Direction d) {
    float& lod = s.edit().debug.lod_waveforms;
    // Halving 0.25 gives 0.125, rounded to 0.13 and then lifted back to 0.25, so the lower end is
    // stable.
    lod = std::clamp(round2(d == setting::Direction::Up ? lod * 2.0f : lod / 2.0f), 0.25f, 8.0f);
}

// The sums are done in `int`, so stepping down from 0 gives -1 and clamps to 0 instead of wrapping
// to 255.
void step_octave(saved::Saved<Config>& s, setting::Direction d) {
    std::uint8_t& o = s.edit().tracker.octave;
    if (d == setting::Direction::Up)
        o = static_cast<std::uint8_t>(std::min(o + 1, 7));
    else
        o = static_cast<std::uint8_t>(std::clamp(o - 1, 0, 7));
}

void set_edit_step(saved::Saved<Config>& s, unsigned rows) {
    // Limited before narrowing: 300 becomes 64, not the 44 its low byte would give.
    s.edit().tracker.edit_step = static_cast<std::uint8_t>(std::min(rows, 64u));
}

void set_theme(saved::Saved<Config>& s, std::string name) { s.edit().look.theme = std::move(name); }

bool perform(saved::Saved<Config>& s, const keymap::action::Action& action) {
    using keymap::action::Tag;
    switch (action.tag()) {
        case Tag::ToggleDebug: s.edit().debug.stats = !s.value().debug.stats; return true;
        case Tag::ToggleCordDebug: s.edit().cords.debug = !s.value().cords.debug; return true;
        case Tag::ToggleLayoutDebug: s.edit().debug.layout = !s.value().debug.layout; return true;
        case Tag::ToggleJobsOverlay: s.edit().debug.show_jobs = !s.value().debug.show_jobs; return true;
        case Tag::CordOpacityUp: step_cord_opacity(s, setting::Direction::Up); return true;
        case Tag::CordOpacityDown: step_cord_opacity(s, setting::Direction::Down); return true;
        case Tag::LodWaveUp: step_lod_waveforms(s, setting::Direction::Up); return true;
        case Tag::LodWaveDown: step_lod_waveforms(s, setting::Direction::Down); return true;
        default: return false;
    }
}

}  // namespace vantel::config
