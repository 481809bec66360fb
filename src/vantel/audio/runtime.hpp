#pragma once
// The "Audio" thread's body: it owns the engine whenever no stream runs, opens the default
// output device, builds a stream whose data callback drives the engine, watches it, and takes
// the engine back on a stream request, a device fault or a failure to open, telling the UI what
// happened. Failures that may pass are retried after 100, 200 and 400 ms.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "vantel/audio/device.hpp"
#include "vantel/audio/output.hpp"
#include "vantel/engine/buffer_frames.hpp"
#include "vantel/engine/port.hpp"
#include "vantel/engine/stream_request.hpp"
#include "vantel_core/chan/channel.hpp"
#include "vantel_core/chan/ring.hpp"
#include "vantel_core/clock.hpp"

namespace vantel::audio {
class CallbackOwner;
}

namespace vantel::audio::runtime {

struct ClientConfiguration {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    bool operator==(const ClientConfiguration&) const = default;
};
// "ClientConfiguration { sample_rate: 48000, channels: 2 }"
std::string to_string(const ClientConfiguration& c);

// Timing is the workers taking the stream's timing; a failure there ends the run instead, so no
// suspension names it yet.
enum class BackendOperation : std::uint8_t { Select, Build, Timing, Play, Pause, Callback };
std::string_view name(BackendOperation op) noexcept;

struct OutputTiming {
    engine::realtime::RealtimeSetup native;
};

struct AudioOutcome {
    struct Resumed {
        engine::BufferFrames buffer;
        engine::DecimatorHistory decimator;
        engine::StreamId stream;
        OutputTiming timing;
        std::optional<engine::port::ViewConfiguration> views;
        ClientConfiguration client;
        std::unique_ptr<engine::port::CrewReceipt> crew;
        std::optional<engine::TransitionId> transition;
    };
    struct Suspended {
        device::ErrorKind kind;
        engine::BufferFrames buffer;
        BackendOperation operation;
        engine::DecimatorHistory decimator;
        engine::StreamId stream;
        std::uint64_t undelivered = 0;
        std::optional<ClientConfiguration> client;
        std::optional<engine::port::ViewConfiguration> views;
        std::unique_ptr<engine::port::CrewReceipt> crew;
        engine::TransitionId transition;
    };
    struct Notice {
        device::ErrorKind kind;
        engine::StreamId stream;
    };
    std::variant<Resumed, Suspended, Notice> value;
};

// Hands one outcome to the UI (as `UiMsg::Audio`); a UI that is gone drops it.
using UiSink = std::function<void(AudioOutcome)>;

inline constexpr std::size_t kNotices = 32;

// A fixed-size lock-free queue: the callbacks push, the runtime pops.
template <class T>
struct FixedQueue {
    explicit FixedQueue(std::size_t capacity) : FixedQueue(vantel_core::chan::ring<T>(capacity)) {}
    vantel_core::chan::Producer<T> tx;
    vantel_core::chan::Consumer<T> rx;

private:
    explicit FixedQueue(std::pair<vantel_core::chan::Producer<T>, vantel_core::chan::Consumer<T>> ends)
        : tx(std::move(ends.first)), rx(std::move(ends.second)) {}
};

// Rung by a callback after each push, so that the runtime sleeps until there is something to
// read rather than looking every few milliseconds. Ringing never blocks, allocates or locks: a
// ring while one is pending does nothing, and only a ring that finds the runtime asleep makes a
// system call.
struct Bell {
    Bell() : Bell(vantel_core::chan::bounded1<vantel_core::Unit>()) {}
    void ring() noexcept { (void)tx.try_send(vantel_core::Unit{}); }
    vantel_core::chan::OneSender<vantel_core::Unit> tx;
    vantel_core::chan::OneReceiver<vantel_core::Unit> rx;

private:
    explicit Bell(
        std::pair<vantel_core::chan::OneSender<vantel_core::Unit>, vantel_core::chan::OneReceiver<vantel_core::Unit>>
            ends)
        : tx(std::move(ends.first)), rx(std::move(ends.second)) {}
};

// What the runtime shares with the two callbacks of one stream attempt.
struct StreamMailbox {
    FixedQueue<engine::StreamRequest> boundary{1};  // the BoundaryQueue
    FixedQueue<device::ErrorKind> faults{1};
    FixedQueue<device::ErrorKind> notices{kNotices};
    Bell bell;  // rung after a push to any of the three
};

// The callbacks' handle on the mailbox.
struct StreamEvents {
    std::shared_ptr<StreamMailbox> mailbox;
    // Notices (real-time refused, xruns) and faults go to their own queues; a full one drops.
    void error(device::ErrorKind kind) noexcept;
    void boundary(const engine::StreamRequest& request);
};

// Everything the data callback owns.
struct StreamCallback {
    std::unique_ptr<CallbackOwner> owner;
    std::shared_ptr<StreamMailbox> mailbox;
    engine::StreamId stream;
    std::optional<engine::StreamRequest> published;
    std::shared_ptr<engine::barrier::RunState> run;

    StreamCallback(std::unique_ptr<CallbackOwner> owner, std::shared_ptr<StreamMailbox> mailbox,
                   engine::StreamId stream, std::shared_ptr<engine::barrier::RunState> run);
    StreamCallback(StreamCallback&&) noexcept;
    ~StreamCallback();
};

// One device callback: fills the whole buffer of `out.size()` samples. Never throws: a fatal
// assertion inside ends the run as failed and the rest of the buffer is silent.
template <class S>
void write_data(StreamCallback& callback, std::span<S> out, const device::CallbackInfo& info) noexcept;

// True when a stop message waits (it is taken) or the stop channel is closed.
bool stopped(vantel_core::chan::Receiver<vantel_core::Unit>& stop);

// Builds a stream for one sample format whose data callback runs `write_data` of that format.
vantel_core::Result<std::unique_ptr<device::Stream>, device::DeviceError> build_stream(
    device::Device& device, device::SampleFormat format, const device::StreamConfig& config, StreamCallback callback);

struct RuntimeSettings {
    std::chrono::nanoseconds shutdown_deadline = std::chrono::milliseconds(5000);
    // What the back-offs and the calm second are measured on; none means the steady clock.
    std::shared_ptr<const vantel_core::Clock> clock;
};

struct DefaultBackend {
    std::unique_ptr<device::Host> host;
};

// Runs until a stop; returns normally only then.
void run_backend(DefaultBackend backend, EngineSeat seat, vantel_core::chan::Receiver<vantel_core::Unit> stop,
                 UiSink ui, std::uint32_t nominal_rate, engine::BufferFrames buffer, RuntimeSettings settings = {});

}  // namespace vantel::audio::runtime
