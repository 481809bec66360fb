#pragma once
// The engine as the headless render's source: the main thread takes the device callback's part,
// the whole render being one long callback, sub-block by sub-block.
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
    engine::Engine& engine_;
    bool begun_ = false;
};

}  // namespace vantel::engine_source
