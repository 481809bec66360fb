/*
 * Keeps a 64-bit lamp set and publishes one reading per block: read_block records what
 * accumulated, and service hands the rows to the sink as a lamps payload.
 */
#include "vantel_dsp/modules/display/led_tap.hpp"

#include <string>

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::modules::led_tap {

std::uint64_t LedTap::bit(std::uint64_t n) {
    // Shifting a 64-bit value by 64 or more is undefined, so the range ends at 63.
    if (n >= 64) vantel_core::fatal("lamp " + std::to_string(n) + " does not fit a mask");
    return std::uint64_t{1} << n;
}

LedTap LedTap::lighting(std::uint64_t n) {
    LedTap t;
    t.current = bit(n);
    t.accumulated = t.current;
    return t;
}

void LedTap::size(const CallbackSize& size) {
    readings.readings().clear();
    readings.reconfigure(size);
    readings.lend(1);
}

std::shared_ptr<ViewBufferPool<std::uint64_t>> LedTap::reconfigure(const CallbackSize& size) {
    return readings.reconfigure(size);
}

void LedTap::read_block(const ReadingSpan& span) {
    readings.record(span, std::span<const std::uint64_t>(&accumulated, 1));
    // Lamps still lit carry into the next block; flashes that ended drop out.
    accumulated = current;
}

void LedTap::service(ViewSink& sink) {
    readings.send(sink,
                  [](BlockRows<std::uint64_t>&& rows) { return ViewPayload{ViewPayload::Lamps{std::move(rows)}}; });
}

}  // namespace vantel_dsp::modules::led_tap
