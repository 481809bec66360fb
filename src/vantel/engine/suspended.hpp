#pragma once
// The engine while no stream runs: owned by the "Audio" thread, with the workers' owners taken
// back from their threads. It keeps serving requests, takes a new device rate, buffer size or
// worker count, and resumes into an engine that a new stream can own.
#include <cstdint>
#include <functional>
#include <memory>

#include "vantel/engine/engine.hpp"
#include "vantel/engine/port.hpp"
#include "vantel/engine/run/crew.hpp"

namespace vantel::engine {

class SuspendedEngine final : public port::SuspendedEngine {
public:
    SuspendedEngine(std::unique_ptr<Engine::State> engine, RetainedCrew retained);
    ~SuspendedEngine() override;

    port::SuspendedDrain handle_requests_until(const std::function<bool()>& stopped) override;
    DecimatorHistory reconfigure_rate(std::uint32_t rate) override;
    port::ViewConfiguration reconfigure_views(BufferFrames frames) override;
    std::unique_ptr<port::CrewReceipt> reconfigure_workers() override;
    std::unique_ptr<port::RunningEngine> resume(double period) override;

    // The crew change itself; the receipt wraps its configuration for the runtime.
    CrewConfiguration change_crew();

    RetainedCrew& retained() { return retained_; }
    Engine::State& engine() { return *engine_; }

private:
    std::unique_ptr<Engine::State> engine_;
    RetainedCrew retained_;
};

// What the runtime hands to the UI after a crew change.
class CrewReceiptOf final : public port::CrewReceipt {
public:
    explicit CrewReceiptOf(CrewConfiguration c) : configuration(std::move(c)) {}
    CrewConfiguration configuration;
};

}  // namespace vantel::engine
