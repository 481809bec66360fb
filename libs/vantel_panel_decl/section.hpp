#pragma once
// The section a panel can open on one of its edges, and its placement.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "vantel_core/fatal.hpp"
#include "vantel_core/param.hpp"
#include "vantel_panel_decl/edge_set.hpp"

namespace vantel_core::notation {
template <class T>
struct Codec;
class Writer;
class Reader;
template <class T>
void write_value(Writer& w, const T& v);
template <class T>
void read_value(Reader& r, T& v);
}  // namespace vantel_core::notation

namespace vantel_panel_decl::section {

using edge_set::EdgeSet;
using orient::Edge;

// Saved as Closed or Open(LeadSide).
struct SectionPlacement {
    struct Closed {
        static constexpr std::string_view variant_name = "Closed";
        constexpr bool operator==(const Closed&) const = default;
    };
    struct Open {
        static constexpr std::string_view variant_name = "Open";
        Edge edge;
        constexpr bool operator==(const Open&) const = default;
        template <class V>
        void items(V& v) {
            v(edge);
        }
    };
    std::variant<Closed, Open> v;

    constexpr SectionPlacement() : v(Closed{}) {}
    constexpr SectionPlacement(Closed c) : v(c) {}
    constexpr SectionPlacement(Open o) : v(o) {}

    constexpr bool is_open() const noexcept { return std::holds_alternative<Open>(v); }
    // The edge it is open on, none when closed.
    constexpr std::optional<Edge> edge() const noexcept {
        if (const auto* o = std::get_if<Open>(&v)) return o->edge;
        return std::nullopt;
    }
    constexpr bool operator==(const SectionPlacement&) const = default;
};

struct SectionDecl {
    vantel_core::param::LayoutParamId param{};  // holds the placement code
    std::uint16_t cells = 0;                    // what the open section adds
    EdgeSet edges{};                            // where it may open
    std::array<std::uint8_t, 5> reserved{};     // zero in every declaration

    // The same section allowed to open on the given edges.
    constexpr SectionDecl on(EdgeSet allowed) const {
        if (allowed.empty()) vantel_core::fatal("a section needs an edge to open on");
        SectionDecl out = *this;
        out.edges = allowed;
        return out;
    }
    constexpr bool operator==(const SectionDecl&) const = default;
};

// The edge a section opens on when nothing else is chosen: the first of LeadSide, Head, Tail,
// TrailSide present in the set.
Edge opens_at(EdgeSet edges);

// The layout-parameter code of a placement: 0 closed, 1 to 4 open on Head, Tail, LeadSide,
// TrailSide. Larger codes and a missing parameter read as closed; a value that is not a U8 breaks
// the kind's contract.
SectionPlacement placement_from_layout_value(const vantel_core::param::ParamValue* value);
std::uint8_t placement_code(SectionPlacement placement) noexcept;

}  // namespace vantel_panel_decl::section

template <>
struct fmt::formatter<vantel_panel_decl::section::SectionPlacement> : fmt::formatter<fmt::string_view> {
    template <class Ctx>
    auto format(const vantel_panel_decl::section::SectionPlacement& p, Ctx& ctx) const {
        if (auto e = p.edge()) return fmt::format_to(ctx.out(), "Open({})", *e);
        return fmt::format_to(ctx.out(), "Closed");
    }
};

template <>
struct vantel_core::notation::Codec<vantel_panel_decl::section::SectionPlacement> {
    static void write(Writer& w, const vantel_panel_decl::section::SectionPlacement& p) { write_value(w, p.v); }
    static void read(Reader& r, vantel_panel_decl::section::SectionPlacement& p) { read_value(r, p.v); }
};
