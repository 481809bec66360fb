#pragma once
// Which of up to 64 panel lamps are lit, sent once per block as one 64-bit set. A lamp that
// flashes inside a block is still seen: the block's reading is every lamp lit at some moment.
#include <cstdint>
#include <memory>

#include "vantel_dsp/block_readings.hpp"

namespace vantel_dsp::modules::led_tap {

class LedTap {
public:
    // A tap with lamp n lit, an empty pool and the default callback size.
    static LedTap lighting(std::uint64_t n);
    // A tap with no lamp lit.
    static LedTap dark() { return LedTap{}; }
    // The set holding lamp n alone.
    static std::uint64_t bit(std::uint64_t n);

    // On the UI thread, before the module reaches the engine.
    void size(const CallbackSize& size);
    // On the audio side while the engine is suspended: the replaced pool, for the garbage thread.
    std::shared_ptr<ViewBufferPool<std::uint64_t>> reconfigure(const CallbackSize& size);
    void read_block(const ReadingSpan& span);
    void service(ViewSink& sink);
    void set_watch(bool unwatched) { readings.set_watch(unwatched); }

    OwnReadings<std::uint64_t> readings;
    std::uint64_t current = 0;
    std::uint64_t accumulated = 0;
};

}  // namespace vantel_dsp::modules::led_tap
