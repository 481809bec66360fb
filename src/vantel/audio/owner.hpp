#pragma once
// The owners that keep the audio side orderly: the callback's hold on the engine, the watchdog
// around every runtime step that could hang, and the UI's handle on the "Audio" thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "vantel/audio/output.hpp"
#include "vantel/audio/runtime.hpp"
#include "vantel_core/chan/channel.hpp"

namespace vantel::audio {

inline constexpr std::chrono::milliseconds kShutdownDeadline{5000};

// Holds the engine inside the device callback and sends it back, once, when dropped.
class CallbackOwner {
public:
    static std::pair<std::unique_ptr<CallbackOwner>, vantel_core::chan::OneReceiver<EngineSeat>> make(EngineSeat seat);
    ~CallbackOwner();
    CallbackOwner(const CallbackOwner&) = delete;
    CallbackOwner& operator=(const CallbackOwner&) = delete;

    EngineSeat* seat() noexcept { return state_ ? &*state_ : nullptr; }

private:
    CallbackOwner(EngineSeat seat, vantel_core::chan::OneSender<EngineSeat> back)
        : state_(std::move(seat)), back_(std::move(back)) {}
    std::optional<EngineSeat> state_;
    vantel_core::chan::OneSender<EngineSeat> back_;
};

// While armed, a thread named "Audio shutdown deadline" ends the program with a crash report
// unless the guard is dropped within the limit.
class ShutdownDeadline {
public:
    static ShutdownDeadline arm(std::chrono::nanoseconds limit = kShutdownDeadline);
    ShutdownDeadline(ShutdownDeadline&&) noexcept = default;
    ShutdownDeadline& operator=(ShutdownDeadline&&) = delete;
    // Cancels the watchdog and joins it.
    ~ShutdownDeadline();

private:
    ShutdownDeadline(vantel_core::chan::OneSender<vantel_core::Unit> cancel, std::thread watchdog)
        : cancel_(std::move(cancel)), watchdog_(std::move(watchdog)) {}
    std::optional<vantel_core::chan::OneSender<vantel_core::Unit>> cancel_;
    std::thread watchdog_;
};

struct AudioOptions {
    // The audio layer; none means SDL2 audio.
    std::unique_ptr<device::Host> host;
    std::chrono::nanoseconds shutdown_deadline = kShutdownDeadline;
    std::uint32_t nominal_rate = 48000;
    // What the runtime's back-offs are measured on; none means the steady clock.
    std::shared_ptr<const vantel_core::Clock> clock;
};

// The UI's handle on the "Audio" thread.
class AudioOwner {
public:
    static AudioOwner start(std::unique_ptr<engine::port::RunningEngine> engine, engine::BufferFrames buffer,
                            runtime::UiSink ui, AudioOptions options = {});
    // No audio thread: the headless renderer keeps the engine itself.
    static AudioOwner idle() { return AudioOwner(); }

    AudioOwner(AudioOwner&&) noexcept;
    AudioOwner& operator=(AudioOwner&&) = delete;
    ~AudioOwner();

    // Never blocks; joins a thread that has ended. An end nobody asked for is fatal.
    void poll();
    void request_stop();

    bool is_stopping() const noexcept { return state_ == State::Stopping; }
    bool is_finished() const noexcept { return state_ == State::Finished; }
    bool is_idle() const noexcept { return state_ == State::Idle; }

private:
    enum class State : std::uint8_t { Running, Idle, Stopping, Finished };
    struct Flags {
        std::atomic<bool> finished{false};
        std::atomic<bool> failed{false};
    };
    AudioOwner() = default;
    void join(const char* on_failure);

    State state_ = State::Idle;
    std::optional<vantel_core::chan::Sender<vantel_core::Unit>> stop_;
    std::thread thread_;
    std::shared_ptr<Flags> flags_;
};

}  // namespace vantel::audio
