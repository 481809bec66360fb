#pragma once
// Where a port may be placed: the edges it may use, and the widget it should sit close to.
#include <optional>

#include <fmt/format.h>

#include "vantel/layout/ids.hpp"
#include "vantel_panel_decl/edge_set.hpp"

namespace vantel::layout::region {

struct Region {
    std::optional<ids::WidgetRef> near{};
    vantel_panel_decl::edge_set::EdgeSet edges{};
    bool operator==(const Region&) const = default;
};

}  // namespace vantel::layout::region

// "Region { near: Some(WidgetRef(0)), edges: EdgeSet(12) }"
template <>
struct fmt::formatter<vantel::layout::region::Region> : fmt::formatter<fmt::string_view> {
    template <class Ctx>
    auto format(const vantel::layout::region::Region& r, Ctx& ctx) const {
        if (r.near) return fmt::format_to(ctx.out(), "Region {{ near: Some({}), edges: {} }}", *r.near, r.edges);
        return fmt::format_to(ctx.out(), "Region {{ near: None, edges: {} }}", r.edges);
    }
};
