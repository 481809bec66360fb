#pragma once
// The colours tracker cell spans are drawn in, resolved from the theme on every draw. Each ink
// taken from the sixteen palette colours is guarded for contrast against the pattern surface, so
// that no theme makes a span unreadable, and the two inks of one effect class stay apart.
#include <array>
#include <cstddef>

#include "vantel/theme/colors.hpp"

namespace vantel::widgets::tracker_ink {

using graphics::Color;

// The weakest contrast an ink may have against the surface.
inline constexpr float kReadable = 2.6f;

struct TrackerInks {
    static constexpr std::size_t kCount = 22;
    Color pitch, pitch_digits, volume, volume_digits, panning, panning_digits, playback, playback_digits, timing,
        timing_digits, transport, transport_digits;
    Color note, note_off, instrument, empty, plain, midtone, recall, inert, unplayed, marked;

    static TrackerInks resolve(const theme::Colors& colors);
    // The ink at position `i` of the field order above.
    const Color& at(std::size_t i) const;
    // The inks of an effect class's command letter and of its value digits, by the class's
    // place (pitch, volume, panning, transport, playback, timing); past the last, timing's.
    const Color& command(std::size_t cls) const;
    const Color& value(std::size_t cls) const;
    bool operator==(const TrackerInks&) const = default;
};

// The WCAG 2.0 contrast ratio of two colours, alpha ignored: at least 1.
float contrast(Color a, Color b);
// `ink` when it reads against `background`; else the first of 25 steps from the better of ink
// and fallback toward `target` that does, else `target`.
Color guarded(Color ink, Color fallback, Color background, Color target);

}  // namespace vantel::widgets::tracker_ink
