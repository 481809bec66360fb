/*
 * Converts a section placement to its U8 layout code and back, with 0 for closed and the edge
 * number plus one for open.
 */
#include "vantel_dsp/panel.hpp"

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::panel {

using vantel_core::param::ParamValue;

ParamValue read_section(const SectionPlacement& placement) {
    // LeadSide is edge 2 and reads as code 3.
    if (const auto* open = std::get_if<SectionPlacement::Open>(&placement.form))
        return ParamValue::U8{static_cast<std::uint8_t>(static_cast<std::uint8_t>(open->edge) + 1)};
    return ParamValue::U8{0};
}

void apply_section(SectionPlacement& placement, const ParamValue& value) {
    const auto* code = value.get_if<ParamValue::U8>();
    if (code == nullptr) vantel_core::fatal("a section placement is a U8 code, got " + debug_string(value));
    if (code->value >= 1 && code->value <= 4) {
        // The range check keeps the cast within the four edges: code 4 becomes edge 3, TrailSide.
        placement.form = SectionPlacement::Open{static_cast<Edge>(code->value - 1)};
    } else {
        placement.form = SectionPlacement::Closed{};
    }
}

}  // namespace vantel_dsp::panel
