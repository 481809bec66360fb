#pragma once
// Where each logical socket lives in the sub-block arena. Sockets that must survive the whole
// sub-block or be seen by another worker keep a region of their own; the others reuse the
// regions of their own worker's sockets whose last reader has already run.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "vantel/engine/schedule/names.hpp"
#include "vantel/engine/schedule/tasks.hpp"

namespace vantel::engine {

enum class PinReason : std::uint8_t { ForeignReader, FeedbackGroup, MixdownSource, UnscheduledReader };

using SlotId = std::size_t;

struct PhysicalSlot {
    std::size_t offset = 0;
    std::size_t len = 0;
    bool operator==(const PhysicalSlot&) const = default;
};

// The reasons a socket keeps a region of its own, one bit each: a plain value, so that the
// layout's socket table moves and sorts without a node per pinned socket.
class PinSet {
public:
    PinSet() = default;
    static PinSet of_bits(std::uint8_t bits) {
        PinSet set;
        set.bits_ = bits;
        return set;
    }

    bool empty() const { return bits_ == 0; }
    std::size_t size() const { return static_cast<std::size_t>(std::popcount(bits_)); }
    std::size_t count(PinReason reason) const { return (bits_ & bit(reason)) != 0 ? 1 : 0; }
    void insert(PinReason reason) { bits_ = static_cast<std::uint8_t>(bits_ | bit(reason)); }

    bool operator==(const PinSet&) const = default;
    friend bool operator==(const PinSet& a, const std::set<PinReason>& b) {
        PinSet other;
        for (PinReason reason : b) other.insert(reason);
        return a == other;
    }

private:
    static constexpr std::uint8_t bit(PinReason reason) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(reason));
    }
    std::uint8_t bits_ = 0;
};

struct PlannedSocket {
    std::optional<PinSet> pins;  // present exactly when the socket is pinned
    SlotId slot = 0;
    std::size_t worker = 0;  // the producer's worker, which alone writes the socket's flags
};

struct BufferLayout {
    std::vector<PhysicalSlot> slots;
    FlatMap<RailSocket, PlannedSocket> sockets;
    SubBlockPreset preset = SubBlockPreset::Samples64;
    // `sockets` by index for the clearing lists, which ask once per module output.
    enum class ClearMark : std::uint8_t { Unplanned, Kept, Cleared };
    std::vector<ClearMark> clear_table;

    // `overwriters`, ascending: the modules whose every block writes each lane it publishes in
    // every row (`writes_whole_blocks`). Each of their local sockets keeps a region no other
    // socket takes, so that the region's last writer is the socket itself: nothing need be
    // cleared before it runs, its rows kept from the block before need not be written again, and
    // publishing clears only the lanes its own live count gave up. A region of theirs handed to
    // a plain writer would be cleared whole, and one handed to another overwriter would have the
    // lanes past that writer's live count cleared.
    static BufferLayout prepare(SubBlockPreset preset, const std::vector<const PreparedTasks*>& workers,
                                const TaskWiring& wiring, const std::vector<InputCord>& cords,
                                const std::vector<std::pair<RailSocket, StreamShape>>& shapes,
                                std::size_t logical_sockets, std::optional<RailSocket> mixdown,
                                std::span<const ModuleId> overwriters = {});
    // The same over an assignment's own cord list, without a copy of its cords.
    static BufferLayout prepare(SubBlockPreset preset, const std::vector<const PreparedTasks*>& workers,
                                const TaskWiring& wiring, const std::vector<CordOp>& cords,
                                const std::vector<std::pair<RailSocket, StreamShape>>& shapes,
                                std::size_t logical_sockets, std::optional<RailSocket> mixdown,
                                std::span<const ModuleId> overwriters = {});

    // The flags of each worker's sockets lie together, from a cache line of their own; sockets
    // no worker produces keep theirs after all workers'.
    BufferStorage storage(std::size_t logical_sockets,
                          const std::vector<std::pair<RailSocket, StreamShape>>& shapes) const;

    // Planned and not pinned: the producer's worker zeroes it before the producer runs.
    bool needs_clear(RailSocket socket) const;

    std::size_t arena_len() const { return slots.empty() ? 0 : slots.back().offset + slots.back().len; }
};

}  // namespace vantel::engine
