#include "vantel/app/engine_source.hpp"

#include <chrono>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/audio/guard.hpp"
#include "vantel/engine/engine.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"

namespace vantel::engine_source {

EngineSource::EngineSource(engine::Engine& engine, MyWindowHandler& handler) : engine_(engine) {
    engine_.set_sample_rate(static_cast<float>(render::sample_rate));
    engine_.set_output_latency(std::chrono::nanoseconds{0});
    handler.settle();
    handler.drop_watches();
    engine_.show_views(false);
}

std::size_t EngineSource::fill(std::span<float> out, std::uint64_t frames_left) {
    if (!begun_) {
        engine_.begin_callback(std::chrono::steady_clock::now(), 0);
        begun_ = true;
    }
    // As many sub-blocks as the span holds, each as a callback of its own would take it: the
    // output guard and the hand-over to the writer then run once for them all, which had been
    // about a hundredth of a small song's render when taken sub-block by sub-block.
    std::size_t filled = 0;
    for (;;) {
        // A reconfiguration or suspension that ends the drain has nobody to act on it here.
        (void)engine_.handle_requests();
        const std::size_t next = engine_.next_sub_block_samples();
        // Not timed: the busy time of a block is told at a device callback's end, and a render
        // has none. Two clock reads a block had been a fiftieth of a small song's render.
        const auto outcome = engine_.process(frames_left <= next);
        VANTEL_ASSERT(!outcome, "the prepared operation completes");
        const std::size_t n = engine_.sub_block_samples();
        engine_.fill_output(out.subspan(filled * render::channels, n * render::channels), n);
        filled += n;
        // The render's last sub-block, or a stop asked for: the render loop takes it from here.
        if (frames_left <= n || render::interrupt_signal() != 0) break;
        frames_left -= n;
        if ((filled + engine_.next_sub_block_samples()) * render::channels > out.size()) break;
    }
    // The file keeps levels past full scale (it holds floats), never samples that are no numbers.
    audio::guard_output(out.first(filled * render::channels), false);
    for (const std::string& notice : audio::guard_notices()) VANTEL_WARN("vantel::render", "{}", notice);
    // Not metered either: the output's levels are taken only at a device callback's end, for the
    // title bar.
    return filled;
}

}  // namespace vantel::engine_source
