#pragma once
// The raw input samples of a display module during one view run, handed to the UI as one
// pooled buffer stamped with the instant its first sample is heard. The run is swapped against
// an empty pooled buffer, never copied, so the audio path neither allocates nor frees.
#include <memory>
#include <optional>
#include <utility>

#include "vantel_dsp/view_buffer.hpp"

namespace vantel_dsp {
class ViewSink;
}

namespace vantel_dsp::modules::view_tap {

struct ViewTap {
    TradeBuffer run;
    std::optional<Instant> anchor;

    void push(float value) { run.buf.push_back(value); }
    // At a block's end: the first block that left samples anchors the run.
    void anchor_at(const ReadingSpan& span) {
        if (!anchor && !run.buf.empty()) anchor = span.start;
    }
    // Nobody watches: what was collected is dropped.
    void close() {
        run.buf.clear();
        anchor.reset();
    }
    // On the UI thread: room for two callbacks' worth of samples.
    void size(const CallbackSize& size);
    // While the engine is suspended; the old vector goes to the garbage thread.
    std::shared_ptr<const void> reconfigure(const CallbackSize& size);
    // The finished run and its anchor, a fresh pooled buffer taking its place; nothing when no
    // run is open, and nothing (the samples lost) when the pool is dry.
    std::optional<std::pair<Pooled<float>, Instant>> exchange(ViewSink& sink);
};

}  // namespace vantel_dsp::modules::view_tap
