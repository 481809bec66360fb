#pragma once
// The section layout parameter of the kinds whose panel can open a display section (Clipper, AD,
// ADSR): where the section sits, and its U8 code as the panel's layout parameter.
#include <cstdint>
#include <string_view>
#include <variant>

#include "vantel_core/param.hpp"

namespace vantel_dsp::panel {

enum class Edge : std::uint8_t { Head, Tail, LeadSide, TrailSide };

struct SectionPlacement {
    struct Closed {
        static constexpr std::string_view variant_name = "Closed";
        bool operator==(const Closed&) const = default;
    };
    struct Open {
        static constexpr std::string_view variant_name = "Open";
        Edge edge = Edge::Head;
        template <class V>
        void items(V& v) {
            v(edge);
        }
        bool operator==(const Open&) const = default;
    };
    std::variant<Closed, Open> form{Closed{}};
    bool operator==(const SectionPlacement&) const = default;
};

// 0 closed, 1 to 4 open at Head, Tail, LeadSide, TrailSide.
vantel_core::param::ParamValue read_section(const SectionPlacement& placement);
// Codes 0 and 5 and above close the section. A value that is not a U8 breaks the panel's contract.
void apply_section(SectionPlacement& placement, const vantel_core::param::ParamValue& value);

}  // namespace vantel_dsp::panel
