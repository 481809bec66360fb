#pragma once
// The number naming one widget of one panel description: handed out in building order from 0,
// the backdrop first when the panel has one.
#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace vantel::layout::ids {

struct WidgetRef {
    std::uint16_t value = 0;
    static constexpr WidgetRef make(std::uint16_t n) noexcept { return WidgetRef{n}; }
    auto operator<=>(const WidgetRef&) const = default;
};

}  // namespace vantel::layout::ids

// "WidgetRef(3)"
template <>
struct fmt::formatter<vantel::layout::ids::WidgetRef> : fmt::formatter<fmt::string_view> {
    template <class Ctx>
    auto format(vantel::layout::ids::WidgetRef r, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "WidgetRef({})", r.value);
    }
};
