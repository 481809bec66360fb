#pragma once
// The text of a pattern cell, column by column. Pure and allocation-free: the pattern widget
// calls these for every visible cell it draws.
#include <cstdint>

#include "vantel_dsp/formats/cell_text.hpp"
#include "vantel_dsp/formats/effect.hpp"

namespace vantel_dsp::formats::display {

using effect::EffectCode;
using effect::VolCmd;
using types::TrackerFormat;

CellText format_note(std::uint8_t note);
CellText format_instrument(std::uint8_t instrument);
// Decimal with at least two digits, upper-case hexadecimal in XM.
CellText format_volume(std::uint8_t volume, VolCmd cmd, std::uint8_t value, TrackerFormat format);
CellText format_effect(EffectCode code, std::uint8_t value, TrackerFormat format);
// The letter a volume command shows before its value; 0 for None.
char vol_cmd_letter(VolCmd cmd) noexcept;

}  // namespace vantel_dsp::formats::display
