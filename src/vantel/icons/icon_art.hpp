#pragma once
// Icon art parsed from the catalogue on first use and kept for the life of the program.
#include <cstddef>
#include <span>

#include "vantel/graphics/art.hpp"
#include "vantel_icons/icon.hpp"

namespace vantel::icons {

// The parsed fills of a catalogue icon, in drawing order; the first request parses them.
struct IconExt {
    static const IconArt& art(vantel_icons::Icon icon);
};

// Parses fills into art; a carriage return ending a fill's text is dropped. Text that is not
// path data is a broken invariant ("catalogue path data failed to parse").
IconArt parse_fills(std::span<const vantel_icons::Fill> fills);

// How many icons have had their art parsed so far.
std::size_t parsed_icons();

}  // namespace vantel::icons
