#pragma once
// The side channel through which a voice-allocating module sees which of its voices still sound
// in the modules it drives. Writers OR their busy voices into `pending` during a sub-block; the
// engine moves `pending` into `held` between sub-blocks, while no worker runs.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::voice_hold {

// Bit v for voice v; voices 64 and above are not represented.
constexpr std::uint64_t voice_bit(std::uint64_t voice) noexcept { return voice < 64 ? std::uint64_t{1} << voice : 0; }

struct VoiceHoldCell {
    std::atomic<std::uint64_t> held{0};
    std::atomic<std::uint64_t> pending{0};

    void mark(std::uint64_t mask) noexcept {
        if (mask != 0) pending.fetch_or(mask);
    }
    // held = the old pending, pending = 0, in one exchange.
    void publish() noexcept { held.store(pending.exchange(0, std::memory_order_acq_rel), std::memory_order_relaxed); }
};

struct VoiceHoldReader {
    std::shared_ptr<VoiceHoldCell> cell = std::make_shared<VoiceHoldCell>();
    std::uint64_t current = 0;
    std::uint64_t seen = 0;
    bool coupled = false;

    void begin_block() noexcept {
        current = cell->held.load(std::memory_order_relaxed);
        seen |= current;
    }
    // Set when an assignment is installed; a reader no writer feeds forgets what it saw.
    void set_coupled(bool linked) noexcept {
        coupled = linked;
        if (!linked) seen = 0;
    }
};

using CellRef = std::shared_ptr<VoiceHoldCell>;

// The worker couples writers while it installs an assignment, so the list never grows or frees
// there: its room is reserved beforehand and released cells go to the caller's retirement path.
struct VoiceHoldWriter {
    std::vector<CellRef> cells;

    // Off the audio path.
    void reserve(std::size_t couplings) { cells.reserve(couplings); }
    std::size_t room() const noexcept { return cells.capacity(); }

    // Adopts a prepared list when it is roomier than the writer's own; the old empty block is
    // left in `spare`, to be retired with the assignment that brought it.
    void make_room(std::vector<CellRef>& spare) {
        VANTEL_ASSERT(cells.empty(), "a voice-hold writer is cleared before it takes new room");
        if (spare.empty() && spare.capacity() > cells.capacity()) cells.swap(spare);
    }

    // Every held cell goes to `retire` (a callable taking a CellRef&&): the writer may hold the
    // last reference to a cell whose reader is gone.
    template <class Retire>
    void clear(Retire&& retire) {
        for (auto& c : cells) retire(std::move(c));
        cells.clear();
    }

    void set_mask(CellRef cell) {
        for (const auto& c : cells)
            if (c == cell) return;  // the writer holds this cell, so dropping the copy frees nothing
        VANTEL_ASSERT(cells.size() < cells.capacity(), "voice-hold writer room covers its couplings");
        cells.push_back(std::move(cell));
    }

    void write(std::uint64_t mask) const noexcept {
        if (mask == 0) return;
        for (const auto& c : cells) c->mark(mask);
    }
};

}  // namespace vantel_dsp::voice_hold
