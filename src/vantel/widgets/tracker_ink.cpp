/*
 * Derives the full set of tracker inks from a theme's colours by measuring contrast and mixing
 * toward the foreground where it falls short. Each effect class gets a command ink and a digit
 * ink, with the second pushed away when both come out nearly alike. Lookups by class go through a
 * table of field positions, so the field order, the pointer list in at and kCommandInk have to
 * agree.
 */
#include "vantel/widgets/tracker_ink.hpp"

#include <algorithm>
#include <cmath>

namespace vantel::widgets::tracker_ink {

namespace {

// Inks closer than this in every channel read as one.
constexpr float kApart = 8.0f / 255.0f;

// Undoes the sRGB transfer curve, because luminance weights apply to linear light; near black the
// curve is a straight line.
float linear(float c) { return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float relative_luminance(Color c) { return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b); }

// One channel that differs by 8/255 or more is enough to tell two inks apart; alpha does not
// count.
bool close(Color a, Color b) {
    return std::fabs(a.r - b.r) < kApart && std::fabs(a.g - b.g) < kApart && std::fabs(a.b - b.b) < kApart;
}

// The two inks of one effect class: commands and their digits.
std::array<Color, 2> class_pair(Color primary, Color secondary, const theme::Colors& c) {
    // Each ink has the other as its fallback, so both can end up as the same colour when only one
    // of them reads.
    const Color first = guarded(primary, secondary, c.surface, c.foreground);
    Color second = guarded(secondary, primary, c.surface, c.foreground);
    if (close(first, second)) {
        const Color pushed = theme::mix(first, c.foreground, 0.45f);
        // Passing the pushed colour as its own fallback keeps the other palette colour from coming
        // back in.
        second = guarded(pushed, pushed, c.surface, c.foreground);
    }
    return {first, second};
}

}  // namespace

float contrast(Color a, Color b) {
    const float la = relative_luminance(a);
    const float lb = relative_luminance(b);
    // The 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    const float ratio = (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
    return std::max(ratio, 1.0f);
}

Color guarded(Color ink, Color fallback, Color background, Color target) {
    const float own = contrast(ink, background);
    if (own >= kReadable) return ink;
    // On a tie the ink itself is kept as the start.
    const Color start = contrast(fallback, background) > own ? fallback : ink;
    // Step 0 is the start unmixed, so a fallback that already reads is returned as it is; step 24
    // is the target.
    for (int i = 0; i <= 24; ++i) {
        const Color step = theme::mix(start, target, static_cast<float>(i) / 24.0f);
        if (contrast(step, background) >= kReadable) return step;
    }
    // The target is returned even if it misses kReadable too.
    return target;
}

TrackerInks TrackerInks::resolve(const theme::Colors& c) {
    TrackerInks k{};
    const auto pair = [&](Color& command, Color& digits, Color p, Color s) {
        const auto [a, b] = class_pair(p, s, c);
        command = a;
        digits = b;
    };
    // color_NN of the palette is at(NN - 1).
    pair(k.pitch, k.pitch_digits, c.at(2), c.at(10));
    pair(k.volume, k.volume_digits, c.at(4), c.at(12));
    pair(k.panning, k.panning_digits, c.at(3), c.at(11));
    pair(k.playback, k.playback_digits, c.at(6), c.at(14));
    pair(k.timing, k.timing_digits, c.at(5), c.at(13));
    pair(k.transport, k.transport_digits, c.at(1), c.at(9));
    k.note = c.foreground;
    k.note_off = c.muted;
    k.instrument = guarded(c.at(7), c.at(15), c.surface, c.foreground);
    k.empty = c.surface_low;
    k.plain = c.surface_low;
    k.midtone = c.muted;
    k.recall = c.surface_high;
    // A quarter of the way from the surface to the palette colour, with no contrast guard applied.
    k.inert = theme::mix(c.surface, c.at(7), 0.25f);
    k.unplayed = guarded(c.at(9), c.at(1), c.surface, c.foreground);
    k.marked = guarded(c.at(15), c.at(7), c.surface, c.foreground);
    return k;
}

// The list must follow the declaration order, digits right after their command. An index of 22 or
// more throws std::out_of_range.
const Color& TrackerInks::at(std::size_t i) const {
    static constexpr std::array<Color TrackerInks::*, kCount> fields{
        &TrackerInks::pitch,    &TrackerInks::pitch_digits,   &TrackerInks::volume,     &TrackerInks::volume_digits,
        &TrackerInks::panning,  &TrackerInks::panning_digits, &TrackerInks::playback,   &TrackerInks::playback_digits,
        &TrackerInks::timing,   &TrackerInks::timing_digits,  &TrackerInks::transport,  &TrackerInks::transport_digits,
        &TrackerInks::note,     &TrackerInks::note_off,       &TrackerInks::instrument, &TrackerInks::empty,
        &TrackerInks::plain,    &TrackerInks::midtone,        &TrackerInks::recall,     &TrackerInks::inert,
        &TrackerInks::unplayed, &TrackerInks::marked};
    return this->*fields.at(i);
}

namespace {
// The field order keeps each class's pair together, but not in the classes' order.
constexpr std::array<std::size_t, 6> kCommandInk{0, 2, 4, 10, 6, 8};
}  // namespace

// Class 3, transport, maps to position 10; class 9 is clamped to 5 and gets timing at 8.
const Color& TrackerInks::command(std::size_t cls) const { return at(kCommandInk[std::min<std::size_t>(cls, 5)]); }

// The digits sit one position after the command: class 3 gives 11, transport_digits.
const Color& TrackerInks::value(std::size_t cls) const { return at(kCommandInk[std::min<std::size_t>(cls, 5)] + 1); }

}  // namespace vantel::widgets::tracker_ink
