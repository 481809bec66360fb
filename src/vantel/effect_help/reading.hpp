#pragma once
// The effect column of one pattern cell in plain words: what the cell does, what the part under
// the pointer means, and whether the command acts at all. A pure function of the cell, the
// song's format and the character pointed at; the effect hint asks it every frame it shows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantel/effect_help/catalog.hpp"
#include "vantel/tracker_edit/sub_col.hpp"

namespace vantel::effect_help::reading {

using catalog::Mark;
using catalog::TrackerFormat;

enum class ReadingState : std::uint8_t {
    Plain,
    Recall,     // the empty parameter reuses the channel's last one
    Inert,      // the parameter has no effect
    NotPlayed,  // the catalogue notes that the engine does not act on it
};

struct Reading {
    std::string title;
    std::string phrase;
    std::string_view focus_label;                 // "x digit", "y digit" or "parameter"
    std::uint8_t focus_start = 1, focus_end = 3;  // characters of the cell text
    ReadingState state = ReadingState::Plain;
    bool operator==(const Reading&) const = default;
};

// None when the cell has no command, the catalogue does not know it or the format cannot spell it.
std::optional<Reading> read(std::uint8_t command, std::uint8_t param, TrackerFormat format, tracker_edit::SubCol sub);

// The first character lowered, the rest as it stands.
std::string lower_first(std::string_view text);
std::string fine_slide_legend(std::uint8_t param, Mark focus, int amount);
// "1 beat a minute", "3 beats a minute".
std::string beats(unsigned n);
// The selector digits of the command's lines for the format and focus, in line order.
std::vector<std::string> selectors(const catalog::Command& command, TrackerFormat format, Mark focus);

}  // namespace vantel::effect_help::reading
