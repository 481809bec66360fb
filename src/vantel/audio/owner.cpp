/*
 * Ties three pieces of audio ownership to object lifetime, so that leaving a scope does the
 * handover. One destructor posts the engine seat into a one-slot channel, one cancels a watchdog
 * thread and joins it, and one asks the audio thread to stop and waits for it. The audio thread
 * reports its end through two shared atomics, which poll reads without blocking; a stop request
 * must come before poll sees that end, or poll treats it as fatal.
 */
#include "vantel/audio/owner.hpp"

#include "vantel/audio/sdl.hpp"
#include "vantel/crash/crash.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/thread.hpp"

namespace vantel::audio {

namespace chan = vantel_core::chan;

std::pair<std::unique_ptr<CallbackOwner>, chan::OneReceiver<EngineSeat>> CallbackOwner::make(EngineSeat seat) {
    auto [tx, rx] = chan::bounded1<EngineSeat>();
    return {std::unique_ptr<CallbackOwner>(new CallbackOwner(std::move(seat), std::move(tx))), std::move(rx)};
}

CallbackOwner::~CallbackOwner() {
    VANTEL_ASSERT(state_.has_value(), "callback state returns once");
    EngineSeat seat = std::move(*state_);
    state_.reset();
    // Only this destructor sends, and it runs once, so the single slot is still empty. The seat
    // has to be in the channel before the destructor returns, because the runtime's reclaim reads
    // it without waiting.
    VANTEL_ASSERT(back_.try_send(std::move(seat)).ok(), "the audio owner retains its empty return slot");
}

ShutdownDeadline ShutdownDeadline::arm(std::chrono::nanoseconds limit) {
    auto [tx, rx] = chan::bounded1<vantel_core::Unit>();
    std::thread watchdog;
    try {
        watchdog = vantel_core::spawn_named("Audio shutdown deadline", [rx = std::move(rx), limit]() mutable {
            const auto now = chan::Clock::now();
            chan::Deadline until;
            // The limit is compared with the time left on the clock, since adding a huge limit to
            // now would overflow. Such a limit leaves the deadline unset, and the watchdog then
            // waits for the cancel alone.
            if (limit < chan::Clock::time_point::max() - now) until = now + limit;
            if (rx.recv(until).ok()) return;
            crash::fatal("audio callback or DSP owner did not return before the shutdown deadline");
        });
    } catch (const std::system_error&) {
        vantel_core::fatal("the audio shutdown deadline starts");
    }
    return ShutdownDeadline(std::move(tx), std::move(watchdog));
}

ShutdownDeadline::~ShutdownDeadline() {
    if (!cancel_) return;  // moved from
    VANTEL_ASSERT(cancel_->try_send(vantel_core::Unit{}).ok(),
                  "the shutdown deadline remains connected until cancelled");
    VANTEL_ASSERT(watchdog_.joinable(), "the shutdown deadline is joined once");
    watchdog_.join();
}

AudioOwner AudioOwner::start(std::unique_ptr<engine::port::RunningEngine> engine, engine::BufferFrames buffer,
                             runtime::UiSink ui, AudioOptions options) {
    auto [stop_tx, stop_rx] = chan::channel<vantel_core::Unit>();
    AudioOwner owner;
    owner.flags_ = std::make_shared<Flags>();
    try {
        owner.thread_ = vantel_core::spawn_named(
            "Audio", [engine = std::move(engine), stop = std::move(stop_rx), ui = std::move(ui),
                      options = std::move(options), flags = owner.flags_, buffer]() mutable {
                try {
                    runtime::DefaultBackend backend{options.host ? std::move(options.host) : sdl::default_host()};
                    runtime::run_backend(std::move(backend), EngineSeat{std::move(engine), {}}, std::move(stop),
                                         std::move(ui), options.nominal_rate, buffer,
                                         {options.shutdown_deadline, std::move(options.clock)});
                } catch (...) {
                    flags->failed.store(true);
                }
                // Set last, after any failure flag, with a release that pairs with the acquire in
                // poll: whoever sees finished also sees the final value of failed.
                flags->finished.store(true, std::memory_order_release);
            });
    } catch (const std::system_error&) {
        vantel_core::fatal("the audio owner starts");
    }
    owner.stop_.emplace(std::move(stop_tx));
    owner.state_ = State::Running;
    return owner;
}

AudioOwner::AudioOwner(AudioOwner&& o) noexcept
    : state_(std::exchange(o.state_, State::Finished)),
      stop_(std::move(o.stop_)),
      thread_(std::move(o.thread_)),
      flags_(std::move(o.flags_)) {
    // A moved-from optional still counts as filled, so the old handle's sender is emptied by hand.
    // Its Finished state already keeps its destructor from stopping or joining.
    o.stop_.reset();
}

void AudioOwner::join(const char* on_failure) {
    thread_.join();
    VANTEL_ASSERT(!flags_->failed.load(), on_failure);
}

void AudioOwner::poll() {
    if (state_ != State::Running && state_ != State::Stopping) return;
    if (!flags_->finished.load(std::memory_order_acquire)) return;
    const State was = std::exchange(state_, State::Finished);
    stop_.reset();
    // Nobody asked for this end, so both ways out are fatal: a normal return trips the assertion,
    // and a caught exception reaches the fatal call.
    if (was == State::Running) {
        thread_.join();
        VANTEL_ASSERT(flags_->failed.load(), "the audio owner returned without a shutdown request");
        vantel_core::fatal("the audio runtime failed before shutdown was requested");
    }
    join("the audio owner acknowledges normal shutdown");
}

void AudioOwner::request_stop() {
    if (state_ != State::Running) return;
    (void)stop_->send(vantel_core::Unit{});  // a runtime that has already ended is no error
    // Closing the channel keeps the stop in force: the runtime takes the unit once, and later
    // checks still read true from the disconnect.
    stop_.reset();
    state_ = State::Stopping;
}

AudioOwner::~AudioOwner() {
    request_stop();
    if (state_ == State::Stopping) {
        state_ = State::Finished;
        thread_.join();
        VANTEL_ASSERT(!flags_->failed.load(), "the audio owner acknowledges normal shutdown");
    }
}

}  // namespace vantel::audio
