#pragma once
// What the device callback and the audio runtime need of the engine. The engine object
// implements these two faces: `RunningEngine` while a device callback (or the headless renderer)
// drives it, `SuspendedEngine` while the "Audio" thread holds it between streams. The engine
// passes between them whole, by ownership.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "vantel/engine/buffer_frames.hpp"
#include "vantel/engine/run/realtime.hpp"
#include "vantel/engine/schedule/barrier.hpp"
#include "vantel/engine/stream_request.hpp"

namespace vantel::engine {

// Whether a device-rate change kept the 2x decimator's history or replaced it by a zeroed one.
enum class DecimatorHistory : std::uint8_t { Retained, Reset };

}  // namespace vantel::engine

namespace vantel::engine::port {

// The view buffer pool and callback size the engine made for a device buffer size; the runtime
// only hands it on to the UI.
struct ViewConfiguration {
    std::shared_ptr<void> pool;
    std::uint32_t callback_frames = 0;
};

// What a crew change hands to the UI (the new workers' endpoints); the runtime only moves it.
class CrewReceipt {
public:
    virtual ~CrewReceipt() = default;
};

// The worker threads' side of a stream: installs the stream's setup before it plays.
class OutputOwners {
public:
    virtual ~OutputOwners() = default;
    // None once every worker took the setup, else the run's end.
    virtual barrier::Outcome install(const realtime::RealtimeSetup& setup) = 0;
};

class SuspendedEngine;

class RunningEngine {
public:
    virtual ~RunningEngine() = default;

    virtual void set_output_latency(std::chrono::nanoseconds latency) = 0;
    virtual void begin_callback(std::chrono::steady_clock::time_point now, std::uint64_t carried) = 0;
    virtual std::optional<StreamRequest> handle_requests() = 0;
    virtual std::size_t next_sub_block_samples() = 0;
    // The installed sub-block length.
    virtual std::size_t sub_block_samples() = 0;
    virtual void dsp_start() = 0;
    virtual void dsp_end() = 0;
    virtual barrier::Outcome process(bool closing) = 0;
    // Writes exactly `frames` (the installed length) stereo frames.
    virtual void fill_output(std::span<float> stereo, std::size_t frames) = 0;
    virtual void account_output(std::size_t start, std::size_t end) = 0;
    virtual void end_callback(std::uint64_t frames) = 0;

    virtual float device_rate() = 0;
    virtual void set_sample_rate(float device_rate) = 0;
    virtual std::unique_ptr<OutputOwners> output_setup() = 0;
    virtual std::shared_ptr<barrier::RunState> run_state() = 0;

    // Takes the crew back. The running face is left empty; the caller drops it.
    virtual std::variant<std::unique_ptr<SuspendedEngine>, barrier::Termination> suspend() = 0;
};

// The answer of a drain while suspended.
struct Stopped {};
using SuspendedDrain = std::variant<std::monostate, Stopped, StreamRequest>;

class SuspendedEngine {
public:
    virtual ~SuspendedEngine() = default;

    // Serves requests until the queue is empty, a stream request ends the drain, or `stopped`
    // answers true (asked before every request).
    virtual SuspendedDrain handle_requests_until(const std::function<bool()>& stopped) = 0;
    virtual DecimatorHistory reconfigure_rate(std::uint32_t rate) = 0;
    virtual ViewConfiguration reconfigure_views(BufferFrames frames) = 0;
    virtual std::unique_ptr<CrewReceipt> reconfigure_workers() = 0;
    // `period`: one device buffer in seconds. The suspended face is left empty.
    virtual std::unique_ptr<RunningEngine> resume(double period) = 0;
};

}  // namespace vantel::engine::port
