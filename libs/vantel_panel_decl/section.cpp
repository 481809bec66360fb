/*
 * Converts a section's placement to and from its layout-parameter code and picks the edge a
 * section opens on by default.
 */
#include "vantel_panel_decl/section.hpp"

#include "vantel_core/fatal.hpp"

namespace vantel_panel_decl::section {

Edge opens_at(EdgeSet edges) {
    for (Edge e : {Edge::LeadSide, Edge::Head, Edge::Tail, Edge::TrailSide})
        if (edges.contains(e)) return e;
    // Reached when the set holds none of the four edges, so callers need a non-empty set.
    vantel_core::fatal("a section has an edge to open on");
}

SectionPlacement placement_from_layout_value(const vantel_core::param::ParamValue* value) {
    using vantel_core::param::ParamValue;
    if (value == nullptr) return SectionPlacement::Closed{};
    const auto* code = value->get_if<ParamValue::U8>();
    if (code == nullptr)
        vantel_core::fatal("a section placement is a U8 code, got " + vantel_core::param::debug_string(*value));
    // Code 3 becomes edge 2, LeadSide, and placement_code turns that back into 3. The range check
    // keeps the cast within the four edges.
    if (code->value >= 1 && code->value <= 4) return SectionPlacement::Open{static_cast<Edge>(code->value - 1)};
    return SectionPlacement::Closed{};
}

std::uint8_t placement_code(SectionPlacement placement) noexcept {
    if (auto e = placement.edge()) return static_cast<std::uint8_t>(static_cast<unsigned>(*e) + 1);
    return 0;
}

}  // namespace vantel_panel_decl::section
