#include "vantel/app/engine_source.hpp"

#include <chrono>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/audio/guard.hpp"
#include "vantel/engine/engine.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"

namespace vantel::engine_source {

EngineSource::EngineSource(engine::Engine& engine, MyWindowHandler& handler) : engine_(engine), handler_(handler) {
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
        if (calibration_ != Calibration::Done) [[unlikely]]
            calibrate(n);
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

void EngineSource::calibrate(std::size_t frames) {
    played_ += frames;
    const auto wait_again = [&] {
        clocking_gap_ = clocking_gap_ == 0 ? engine::kOfflineCalibrationFrames : 2 * clocking_gap_;
        next_clocking_ = played_ + clocking_gap_;
        calibration_ = Calibration::Waiting;
    };
    const auto begin_span = [&](Calibration next) {
        calibration_ = next;
        span_frames_ = 0;
        span_blocks_ = 0;
        span_start_ = std::chrono::steady_clock::now();
    };
    switch (calibration_) {
        case Calibration::Waiting:
            // Not from the first sub-block: it installs the render's graph, which binds the steps
            // anew and lends the crew's workers to this thread.
            if (played_ == frames && !handler_.may_spread()) calibration_ = Calibration::Done;
            if (played_ > frames && played_ >= next_clocking_) begin_span(Calibration::Clocking);
            return;
        case Calibration::Clocking: {
            ++span_blocks_;
            span_frames_ += frames;
            if (span_frames_ < engine::kOfflineCalibrationFrames) return;
            const auto took =
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - span_start_);
            const auto serial = static_cast<std::uint64_t>(took.count()) / span_blocks_;
            if (!engine::offline_threads_fit(serial, 1)) {
                wait_again();
            } else if (engine_.time_steps(true)) {
                begin_span(Calibration::Timing);
            } else {
                calibration_ = Calibration::Done;
            }
            return;
        }
        case Calibration::Timing: {
            ++span_blocks_;
            span_frames_ += frames;
            if (span_frames_ < engine::kOfflineCalibrationFrames) return;
            const engine::ModuleCosts costs = engine_.step_costs();
            engine_.time_steps(false);
            if (handler_.spread_measured(costs, span_blocks_))
                calibration_ = Calibration::Done;
            else
                wait_again();
            return;
        }
        case Calibration::Done: return;
    }
}

}  // namespace vantel::engine_source
