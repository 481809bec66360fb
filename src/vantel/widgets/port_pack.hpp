#pragma once
// Where along the four edges of one panel its drawn ports sit. Pure computation in panel-local
// canvas units (origin at the top-left corner, y down): one item per drawn port in, one placement
// per item out. Nothing is kept from one call to the next but the buffers, so that re-packing
// every panel on every landing frame allocates nothing once they have grown.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/port_dynamic.hpp"
#include "vantel_panel_decl/orient.hpp"

namespace vantel::widgets::port_pack {

using port_dynamic::Interval;
using vantel_panel_decl::orient::Edge;

inline constexpr std::uint32_t kExplicitFootprint = 1;  // size mode
inline constexpr std::uint32_t kNoRegion = 2;           // region kind
// Anchors: where in its allowed range a port prefers to sit; any other code is the middle.
inline constexpr std::uint32_t kAnchorStart = 0, kAnchorMiddle = 1, kAnchorEnd = 2, kAnchorFraction = 3;

// One drawn port to seat.
struct PackItem {
    std::uint32_t size_mode = 0;
    float footprint = 0.0f;  // along the edge, with size mode kExplicitFootprint only
    std::uint32_t region_kind = kNoRegion;
    graphics::Rect region{};  // panel-local; the port wants to sit within its extent along the edge
    std::uint32_t anchor = kAnchorMiddle;
    float fraction = 0.0f;  // with kAnchorFraction, clamped to 0..1
    std::array<Edge, 4> edges{};
    std::uint32_t edge_count = 1;  // 1 to 4, best first
    bool has_atten = false;
};

// One item being packed on one edge: its centre may range over [lo, hi].
struct Slot {
    std::size_t item = 0;
    float footprint = 0.0f;
    float preferred = 0.0f;
    float lo = 0.0f, hi = 0.0f;
};

inline constexpr std::uint8_t kUnplaced = 255;

// The centre of a port along its edge.
struct Placement {
    float offset = 0.0f;
    std::uint8_t edge = kUnplaced;
    Edge side() const noexcept { return static_cast<Edge>(edge); }
    bool operator==(const Placement&) const = default;
};

// Blocked stretches of each edge, indexed by Edge; they may overlap and need not be sorted.
using Blocked = std::array<std::vector<Interval>, 4>;

// Packs one panel at a time and keeps its buffers from call to call.
class Packer {
public:
    // One placement per item. An item no edge of its ranking has room for (a project may hold
    // more cords on a multi-input than its edge seats) is put on its first-ranked edge at its
    // preferred place clamped to that edge, over the others, and listed in `unseated`; it is left
    // out of every other port's corner clearance, so the ports that fit pack as they would alone.
    // The result stays valid until the next call.
    std::span<const Placement> pack(std::span<const PackItem> items, const Blocked& blocked, float width, float height,
                                    bool compact);
    // The items the last call could not seat, ascending.
    std::span<const std::size_t> unseated() const noexcept { return unseated_; }

private:
    struct Block {
        std::size_t n;
        float sum, low, high;
        float value() const;
    };
    struct Ranked {
        float distance;
        std::size_t stretch;
    };
    struct Geometry {
        float width, height;
        bool compact;
    };

    // Packs `members` (item indices) onto `edge` into trial_; false when they do not fit.
    bool pack_edge(Edge edge, std::span<const std::size_t> members, std::span<const PackItem> items,
                   const Blocked& blocked, Geometry g);
    // Centres the chain of slots (indices into slots_, in preferred order) given to the free
    // stretch `free`, into trial_; false when they do not fit.
    bool settle(std::span<const std::size_t> chain, Interval free, Edge edge);
    // The slot of an item on `edge` without corner clearance: footprint, range, region, anchor.
    Slot slot_for(std::size_t index, const PackItem& item, Edge edge, float length) const;

    std::vector<Placement> placements_;
    std::array<std::vector<std::size_t>, 4> members_;
    std::vector<std::size_t> candidate_;
    std::vector<Placement> trial_;  // by item index; only the trial's members are meaningful
    std::vector<Slot> slots_;
    std::vector<std::size_t> order_;
    std::vector<Interval> free_, scratch_;
    std::vector<Ranked> ranked_;
    std::vector<float> used_;
    std::vector<std::size_t> home_;  // the stretch each slot went to, by position in order_
    std::vector<std::size_t> chain_;
    std::vector<Block> blocks_;
    std::vector<std::size_t> unseated_;
};

// The sentence the one warning of a panel build gives for a port no edge has room for, with the
// kind, the ranking and the port each in its debug form.
std::string no_room_text(std::string_view kind, std::string_view ranking, std::string_view port);

}  // namespace vantel::widgets::port_pack
