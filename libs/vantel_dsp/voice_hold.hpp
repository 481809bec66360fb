#pragma once
// The side channel through which a voice-allocating module sees which of its voices still sound
// in the modules it drives. Writers OR their busy voices into `pending` during a sub-block; the
// engine moves `pending` into `held` between sub-blocks, while no worker runs.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantel_dsp::voice_hold {

// Bit v for voice v; voices 64 and above are not represented.
constexpr std::uint64_t voice_bit(std::uint64_t voice) noexcept { return voice < 64 ? std::uint64_t{1} << voice : 0; }

struct VoiceHoldCell {
    std::atomic<std::uint64_t> held{0};
    std::atomic<std::uint64_t> pending{0};

    void mark(std::uint64_t mask) noexcept {
        if (mask != 0) pending.fetch_or(mask, std::memory_order_relaxed);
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
};

struct VoiceHoldWriter {
    std::vector<std::shared_ptr<VoiceHoldCell>> cells;

    void clear() noexcept { cells.clear(); }
    void set_mask(std::shared_ptr<VoiceHoldCell> cell) {
        for (const auto& c : cells)
            if (c == cell) return;
        cells.push_back(std::move(cell));
    }
    void write(std::uint64_t mask) const noexcept {
        if (mask == 0) return;
        for (const auto& c : cells) c->mark(mask);
    }
};

}  // namespace vantel_dsp::voice_hold
