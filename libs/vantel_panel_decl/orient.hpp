/*
 * Turns panel edges and port directions into names and back, for printing through fmt and for
 * saving through EnumNames. The name functions are the shared source: edge_from_name searches with
 * edge_name and the formatters print what the name functions return. The variants arrays and
 * port_flow_from_name spell the same names again, so a renamed value has to be changed in each
 * place.
 */
#pragma once
// The four edges of a panel and the direction its ports run. Head and Tail end the main axis
// (ports flow from head to tail), LeadSide and TrailSide the cross axis.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace vantel_core::notation {
template <class E>
struct EnumNames;
}

namespace vantel_panel_decl::orient {

// The numbers matter outside this enum: a section's placement code is the edge's value plus one,
// so LeadSide gives 3. Renumbering would make existing codes mean other edges.
enum class Edge : std::uint8_t { Head = 0, Tail = 1, LeadSide = 2, TrailSide = 3 };
enum class PortFlow : std::uint8_t { Forward = 0, Reversed = 1 };

// edge_from_name tries just the edges listed here, so a new edge has to be added or its name will
// not read back.
inline constexpr Edge kAllEdges[] = {Edge::Head, Edge::Tail, Edge::LeadSide, Edge::TrailSide};

constexpr std::string_view edge_name(Edge e) noexcept {
    switch (e) {
        case Edge::Head: return "Head";
        case Edge::Tail: return "Tail";
        case Edge::LeadSide: return "LeadSide";
        case Edge::TrailSide: return "TrailSide";
    }
    // Reached only by a value cast from outside the four enumerators; edge_from_name does not
    // accept this text.
    return "?";
}
constexpr std::string_view port_flow_name(PortFlow f) noexcept {
    return f == PortFlow::Forward ? "Forward" : "Reversed";
}
// Exact, case-sensitive names, as saved.
constexpr std::optional<Edge> edge_from_name(std::string_view name) noexcept {
    for (Edge e : kAllEdges)
        if (edge_name(e) == name) return e;
    return std::nullopt;
}
constexpr std::optional<PortFlow> port_flow_from_name(std::string_view name) noexcept {
    if (name == "Forward") return PortFlow::Forward;
    if (name == "Reversed") return PortFlow::Reversed;
    return std::nullopt;
}

}  // namespace vantel_panel_decl::orient

template <>
struct fmt::formatter<vantel_panel_decl::orient::Edge> : fmt::formatter<fmt::string_view> {
    template <class Ctx>
    auto format(vantel_panel_decl::orient::Edge e, Ctx& ctx) const {
        auto n = vantel_panel_decl::orient::edge_name(e);
        // The inherited string formatter handles the format spec, so {:>10} pads Head with six
        // spaces in front.
        return fmt::formatter<fmt::string_view>::format(fmt::string_view(n.data(), n.size()), ctx);
    }
};
template <>
struct fmt::formatter<vantel_panel_decl::orient::PortFlow> : fmt::formatter<fmt::string_view> {
    template <class Ctx>
    auto format(vantel_panel_decl::orient::PortFlow f, Ctx& ctx) const {
        auto n = vantel_panel_decl::orient::port_flow_name(f);
        return fmt::formatter<fmt::string_view>::format(fmt::string_view(n.data(), n.size()), ctx);
    }
};

// Saved by variant name.
template <>
struct vantel_core::notation::EnumNames<vantel_panel_decl::orient::Edge> {
    static constexpr std::string_view name = "Edge";
    // The order follows the enumerators' values: index 2 is LeadSide.
    static constexpr std::array<std::string_view, 4> variants{"Head", "Tail", "LeadSide", "TrailSide"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_panel_decl::orient::PortFlow> {
    static constexpr std::string_view name = "PortFlow";
    static constexpr std::array<std::string_view, 2> variants{"Forward", "Reversed"};
};
