/*
 * Sizes, retires and trades the buffer of raw samples behind a display tap. Sizing comes first,
 * then samples and an anchor gather until exchange takes both; reconfigure demands a closed tap.
 */
#include "vantel_dsp/modules/display/view_tap.hpp"

#include <vector>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp::modules::view_tap {

void ViewTap::size(const CallbackSize& size) { run = TradeBuffer::with_capacity(2 * size.samples); }

std::shared_ptr<const void> ViewTap::reconfigure(const CallbackSize& size) {
    if (!run.buf.empty()) vantel_core::fatal("old tap run is closed before reconfiguration");
    if (anchor) vantel_core::fatal("old tap anchor is closed");
    // The erased pointer still runs the vector's destructor when its last owner lets go.
    auto old = std::make_shared<std::vector<float>>(std::move(run.buf));
    run = TradeBuffer::with_capacity(2 * size.samples);
    return old;
}

std::optional<std::pair<Pooled<float>, Instant>> ViewTap::exchange(ViewSink& sink) {
    // The anchor is taken before the trade, so a failed trade still ends the run.
    const std::optional<Instant> at = anchor;
    anchor.reset();
    if (!at) return std::nullopt;
    auto lent = sink.trade(run);
    if (!lent) return std::nullopt;
    return std::pair<Pooled<float>, Instant>{std::move(*lent), *at};
}

}  // namespace vantel_dsp::modules::view_tap
