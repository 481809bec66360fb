#pragma once
// The engine as the headless render's source: the main thread takes the device callback's part,
// the whole render being one long callback, sub-block by sub-block.
#include <chrono>
#include <cstdint>
#include <span>

#include "vantel/render/render.hpp"

namespace vantel::engine {
class Engine;
}
namespace vantel {
class MyWindowHandler;
}

namespace vantel::engine_source {

class EngineSource final : public render::StereoSource {
public:
    // Sets the engine's device rate to 44,100 Hz, reports no output latency, lets the "Tasks"
    // thread finish its queued jobs and drops every watch, so that no worker records display
    // readings during the render.
    EngineSource(engine::Engine& engine, MyWindowHandler& handler);
    // As many whole sub-blocks as `out` holds, the render's last one flagged as final, each after
    // its pending requests; fewer once a stop is asked for.
    std::size_t fill(std::span<float> out, std::uint64_t frames_left) override;

private:
    // A render that may spread over its crew first clocks a second of song as a whole: only where
    // its sub-blocks take long enough for a thread to pay does it time every step for the next
    // second and hand what each module took to the handler, which may spread the patch by it. A
    // song's load often grows as its instruments come in: kept on one list, the render clocks
    // again after a second, then after two more, four more and so on, which bounds the timed
    // share of a long render while a song that grows heavy is spread once it pays.
    void calibrate(std::size_t frames);

    engine::Engine& engine_;
    MyWindowHandler& handler_;
    bool begun_ = false;
    enum class Calibration : std::uint8_t { Waiting, Clocking, Timing, Done };
    Calibration calibration_ = Calibration::Waiting;
    // The render's frames so far, where the next clocking begins, and the span under way.
    std::uint64_t played_ = 0;
    std::uint64_t next_clocking_ = 0;
    std::uint64_t clocking_gap_ = 0;
    std::uint64_t span_frames_ = 0;
    std::uint64_t span_blocks_ = 0;
    std::chrono::steady_clock::time_point span_start_;
};

}  // namespace vantel::engine_source
