/*
 * Packs a choice of panel edges into a byte value that is cheap to copy, combine, compare and loop
 * over, all usable at compile time. An edge's enumerator value is its bit position: edge_bit
 * shifts by it, and the iterator casts the position back to an Edge. Combining operations return a
 * new set and leave the operands unchanged.
 */
#pragma once
// A set of panel edges as one byte of bits: Head 1, Tail 2, LeadSide 4, TrailSide 8.
#include <cstdint>

#include "vantel_panel_decl/orient.hpp"

namespace vantel_panel_decl::edge_set {

using orient::Edge;

constexpr std::uint8_t edge_bit(Edge e) noexcept { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(e)); }

struct EdgeSet {
    // Bits 4 to 7 must stay zero: empty() and == count them, while iteration stops after bit 3.
    std::uint8_t bits = 0;

    static constexpr EdgeSet of(Edge e) noexcept { return EdgeSet{edge_bit(e)}; }
    static constexpr EdgeSet all() noexcept { return EdgeSet{15}; }
    static constexpr EdgeSet sides() noexcept { return EdgeSet{12}; }

    constexpr bool contains(Edge e) const noexcept { return (bits & edge_bit(e)) != 0; }
    constexpr bool empty() const noexcept { return bits == 0; }
    // The | promotes to int, and braces reject narrowing, hence the cast.
    constexpr EdgeSet with(Edge e) const noexcept { return EdgeSet{static_cast<std::uint8_t>(bits | edge_bit(e))}; }
    constexpr EdgeSet operator|(EdgeSet o) const noexcept { return EdgeSet{static_cast<std::uint8_t>(bits | o.bits)}; }
    constexpr EdgeSet operator&(EdgeSet o) const noexcept { return EdgeSet{static_cast<std::uint8_t>(bits & o.bits)}; }
    constexpr bool operator==(const EdgeSet&) const = default;

    // The present edges in Edge order.
    class Iter {
    public:
        constexpr Iter(std::uint8_t bits, unsigned at) noexcept : bits_(bits), at_(at) { skip(); }
        constexpr Edge operator*() const noexcept { return static_cast<Edge>(at_); }
        constexpr Iter& operator++() noexcept {
            ++at_;
            skip();
            return *this;
        }
        constexpr bool operator==(const Iter& o) const noexcept { return at_ == o.at_; }

    private:
        // Stops on a set bit or at 4, which is end(); bits 0b1010 visit 1, then 3, then 4.
        constexpr void skip() noexcept {
            while (at_ < 4 && !(bits_ & (1u << at_))) ++at_;
        }
        // A copy, so the iterator outlives its set.
        std::uint8_t bits_;
        unsigned at_;
    };
    constexpr Iter begin() const noexcept { return Iter(bits, 0); }
    constexpr Iter end() const noexcept { return Iter(bits, 4); }
};

}  // namespace vantel_panel_decl::edge_set

namespace vantel_panel_decl::orient {
// The set seen through the flow: Reversed swaps the Head and Tail bits and keeps the side bits.
constexpr edge_set::EdgeSet edges(PortFlow flow, edge_set::EdgeSet set) noexcept {
    if (flow == PortFlow::Forward) return set;
    std::uint8_t b = set.bits;
    // Head with LeadSide, 5, gives 4 | 2 | 0 = 6, Tail with LeadSide; swapping again restores 5.
    std::uint8_t swapped = static_cast<std::uint8_t>((b & 0b1100) | ((b & 1) << 1) | ((b & 2) >> 1));
    return edge_set::EdgeSet{swapped};
}
}  // namespace vantel_panel_decl::orient

// "EdgeSet(5)": the byte in parentheses.
template <>
struct fmt::formatter<vantel_panel_decl::edge_set::EdgeSet> : fmt::formatter<fmt::string_view> {
    template <class Ctx>
    auto format(vantel_panel_decl::edge_set::EdgeSet s, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "EdgeSet({})", s.bits);
    }
};
