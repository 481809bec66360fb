/*
 * Runs stream attempts in a loop, moving the engine round a circle: held running, lent to a
 * callback, taken back, suspended, perhaps reconfigured, resumed. A device failure does not cut a
 * pass short; it is recorded, and after the handover and suspension it decides between resuming at
 * once and waiting. Stop is tested between steps, and the engine must be back in the runtime's
 * hands before it is dropped and Ended is thrown. Steps that call the device or destroy the engine
 * run under a shutdown deadline, while playing and waiting do not.
 */
#include "vantel/audio/runtime.hpp"

#include <fmt/format.h>

#include <atomic>
#include <limits>
#include <thread>

#include "vantel/audio/owner.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::audio::runtime {

namespace chan = vantel_core::chan;
using device::ErrorKind;
using engine::DecimatorHistory;
using engine::barrier::Termination;

std::string to_string(const ClientConfiguration& c) {
    return fmt::format("ClientConfiguration {{ sample_rate: {}, channels: {} }}", c.sample_rate, c.channels);
}

std::string_view name(BackendOperation op) noexcept {
    switch (op) {
        case BackendOperation::Select: return "Select";
        case BackendOperation::Build: return "Build";
        case BackendOperation::Timing: return "Timing";
        case BackendOperation::Play: return "Play";
        case BackendOperation::Pause: return "Pause";
        case BackendOperation::Callback: break;
    }
    return "Callback";
}

bool stopped(chan::Receiver<vantel_core::Unit>& stop) {
    // Reading takes the waiting unit, so a second call is true only if another unit waits or the
    // sender is gone.
    auto got = stop.try_recv();
    return got.ok() || got.error() == chan::RecvError::Disconnected;
}

namespace {

// Indexed by retry_; the test against 3 in suspend_and_wait keeps the index inside, so the two
// must change together.
constexpr std::chrono::milliseconds kBackoff[] = {std::chrono::milliseconds(100), std::chrono::milliseconds(200),
                                                  std::chrono::milliseconds(400)};
constexpr auto kPoll = std::chrono::milliseconds(10);
// A full queue of 32 empties in one round, yet a callback that keeps pushing cannot hold the loop
// back from the fault and stop checks.
constexpr std::size_t kNoticesPerPoll = kNotices;

struct Selection {
    std::unique_ptr<device::Device> device;
    ClientConfiguration client;
    device::SampleFormat format;
};

struct Failure {
    BackendOperation operation;
    ErrorKind kind;
    std::optional<std::string> message;
};

// The runtime ends normally by throwing this past every step that holds something.
struct Ended {};

class Runtime {
public:
    Runtime(DefaultBackend backend, EngineSeat seat, chan::Receiver<vantel_core::Unit> stop, UiSink ui,
            std::uint32_t nominal, engine::BufferFrames buffer, RuntimeSettings settings)
        : backend_(std::move(backend)),
          engine_(std::move(seat.engine)),
          adapter_(std::move(seat.adapter)),
          stop_(std::move(stop)),
          ui_(std::move(ui)),
          rate_(nominal),
          buffer_(buffer),
          settings_(settings) {}

    void run() {
        // follow_device compares the engine's rate with rate_, so an engine that has none takes
        // the nominal rate first. One with a different non-zero rate is left alone here and
        // reconfigured there once a device is found.
        if (engine_->device_rate() == 0.0f) engine_->set_sample_rate(float(rate_));
        try {
            for (;;) pass();
        } catch (const Ended&) {}
    }

private:
    vantel_core::Clock::time_point now() const {
        return settings_.clock ? settings_.clock->now() : vantel_core::steady_clock().now();
    }
    // The result must be kept in a named local: a discarded guard would cancel its watchdog on the
    // spot.
    ShutdownDeadline arm() const { return ShutdownDeadline::arm(settings_.shutdown_deadline); }
    bool is_stopped() { return stopped(stop_); }

    // Drops whatever engine face is held, under the deadline, and ends.
    [[noreturn]] void end() {
        {
            auto guard = arm();
            engine_.reset();
            suspended_.reset();
        }
        throw Ended{};
    }
    // For use only while the runtime itself holds the engine. When a callback has it, end would
    // find both pointers null and drop nothing, which is why those places go through reclaim
    // first.
    void stop_check() {
        if (is_stopped()) end();
    }
    void send(AudioOutcome outcome) {
        if (ui_) ui_(std::move(outcome));
    }
    // Seconds per buffer: 256 frames at 48000 Hz give about 0.0053. Both fields must hold their
    // new values before resume_engine runs.
    double period() const { return double(frames(buffer_)) / double(rate_); }

    void suspend_engine() {
        auto got = engine_->suspend();
        VANTEL_ASSERT(std::holds_alternative<std::unique_ptr<engine::port::SuspendedEngine>>(got),
                      "failed DSP is terminal, never a resumable checkpoint");
        suspended_ = std::move(std::get<std::unique_ptr<engine::port::SuspendedEngine>>(got));
        engine_.reset();
    }
    void resume_engine() {
        engine_ = suspended_->resume(period());
        suspended_.reset();
    }

    std::optional<Selection> select(std::optional<Failure>& failure) {
        auto guard = arm();
        auto dev = backend_.host->default_output_device();
        if (!dev) {
            failure = Failure{BackendOperation::Select, ErrorKind::DeviceNotAvailable, {}};
            return std::nullopt;
        }
        auto cfg = dev->default_output_config();
        if (!cfg.ok()) {
            const auto& e = cfg.error();
            failure = Failure{BackendOperation::Select, e.kind, e.message};
            return std::nullopt;
        }
        if (cfg->sample_rate == 0 || cfg->channels == 0) {
            failure = Failure{BackendOperation::Select, ErrorKind::InvalidInput, {}};
            return std::nullopt;
        }
        if (cfg->format == device::SampleFormat::I24 || cfg->format == device::SampleFormat::U24) {
            failure = Failure{BackendOperation::Select, ErrorKind::UnsupportedConfig, {}};
            return std::nullopt;
        }
        return Selection{std::move(dev), {cfg->sample_rate, cfg->channels}, cfg->format};
    }

    // What a pass holds from the moment it lends the engine to a callback until it takes it back.
    struct Lent {
        std::unique_ptr<engine::port::OutputOwners> setup;
        std::shared_ptr<engine::barrier::RunState> run;
        chan::OneReceiver<EngineSeat> back;
        std::shared_ptr<StreamMailbox> mailbox;
        engine::StreamId id;
        // Declared last so that it is destroyed first: the callback inside it sends the seat back,
        // and the receiver above must still be there.
        std::unique_ptr<device::Stream> stream;
    };

    // One life of a stream: pick the device, follow its rate, lend the engine to a callback,
    // build and start the stream, play until something asks for a change, take the engine back
    // and suspend it.
    void pass() {
        stop_check();
        VANTEL_ASSERT(streams_ != std::numeric_limits<std::uint64_t>::max(), "stream identity fits u64");
        std::optional<Failure> failure;
        std::optional<Selection> selection = select(failure);

        stop_check();
        if (selection) follow_device(*selection);

        stop_check();
        // Done even when no device was selected: build then drops the callback and the seat comes
        // back, so such an attempt still gets a stream id and ends through the same two steps as
        // the others.
        auto [lent, callback] = lend_engine();
        build(lent, selection, std::move(callback), failure);
        if (lent.stream) start(lent, failure);

        std::optional<engine::StreamRequest> request;
        if (!failure) {
            VANTEL_ASSERT(selection.has_value(), "built stream has a selected client");
            request = play(lent, selection->client, failure);
        }
        stop_stream(lent, request, failure);
        suspend_and_wait(failure, request, selection, lent.id);
    }

    // The engine runs at the device's rate and the output matches its channels.
    void follow_device(const Selection& selection) {
        const OutputLayout layout = OutputLayout::of(selection.client.channels);
        const std::uint32_t device_rate = selection.client.sample_rate;
        // With rate_ at 48000 and a device at 44100 the first test holds; the second catches an
        // engine that is not at rate_ even though the device is. When all three agree, the engine
        // keeps running untouched.
        if (device_rate != rate_ || engine_->device_rate() != float(rate_)) {
            auto guard = arm();
            VANTEL_ASSERT(adapter_.fully_delivered(), "normal suspension delivers all rendered carry");
            suspend_engine();
            decimator_ = suspended_->reconfigure_rate(device_rate);
            views_ = suspended_->reconfigure_views(buffer_);
            stop_check();
            rate_ = device_rate;
            resume_engine();
        }
        adapter_.layout = layout;
    }

    std::pair<Lent, StreamCallback> lend_engine() {
        // Both handles come from the engine, so they are fetched before make moves it away. From
        // then on engine_ stays null until reclaim.
        auto setup = engine_->output_setup();
        auto run = engine_->run_state();
        auto [owner, back] = CallbackOwner::make(EngineSeat{std::move(engine_), std::move(adapter_)});
        auto mailbox = std::make_shared<StreamMailbox>();
        // The count rises first, so the first stream is 1 and no id repeats; pass checks the upper
        // bound beforehand.
        const engine::StreamId id{++streams_};
        StreamCallback callback(std::move(owner), mailbox, id, run);
        return {Lent{std::move(setup), std::move(run), std::move(back), std::move(mailbox), id, nullptr},
                std::move(callback)};
    }

    // Builds the stream around the callback; without a device the callback is dropped at once,
    // which sends the engine back.
    void build(Lent& lent, std::optional<Selection>& selection, StreamCallback callback,
               std::optional<Failure>& failure) {
        {
            auto guard = arm();
            if (!selection) {
                StreamCallback dropped(std::move(callback));
            } else {
                const device::StreamConfig config{selection->client.channels, rate_, frames(buffer_)};
                auto built = build_stream(*selection->device, selection->format, config, std::move(callback));
                selection->device.reset();
                if (built.ok()) {
                    lent.stream = std::move(built).value();
                } else {
                    const auto& e = built.error();
                    failure = Failure{BackendOperation::Build, e.kind, e.message};
                }
            }
        }
        // Kept because reclaim empties the stream before it picks the text of its assertion.
        stream_was_built_ = lent.stream != nullptr;
    }

    // Takes the engine back from a stream, or from a callback that was never built into one.
    void reclaim(Lent& lent) {
        // Order matters: destroying the stream destroys the callback, whose owner posts the seat,
        // and the receive after it does not wait. A callback that outlived its stream would fail
        // the assertion. The adapter comes back as the callback left it, with its carry and any
        // pending request.
        lent.stream.reset();
        auto got = lent.back.try_recv();
        VANTEL_ASSERT(got.ok(), stream_was_built_ ? "closure destruction returns exclusive callback ownership"
                                                  : "a failed build releases its callback");
        EngineSeat seat = std::move(got).value();
        engine_ = std::move(seat.engine);
        adapter_ = std::move(seat.adapter);
    }
    [[noreturn]] void reclaim_and_end(Lent& lent) {
        {
            auto guard = arm();
            reclaim(lent);
        }
        end();
    }
    [[noreturn]] void reclaim_and_fail(Lent& lent) {
        {
            auto guard = arm();
            reclaim(lent);
            engine_.reset();
        }
        vantel_core::fatal("audio runtime stopped after a DSP worker failure");
    }

    // Gives the output stage the stream's timing, then plays it; a fault the callback raised
    // meanwhile counts as the failure.
    void start(Lent& lent, std::optional<Failure>& failure) {
        {
            auto guard = arm();
            // Handled in place rather than through reclaim_and_end, so that one deadline covers
            // both the taking back and the destruction.
            if (is_stopped()) {
                reclaim(lent);
                engine_.reset();
                throw Ended{};
            }
            const std::uint32_t nominal = lent.stream->nominal_frames();
            VANTEL_ASSERT(nominal > 0, "nominal frames are positive");
            VANTEL_ASSERT(rate_ > 0, "the stream rate is positive");
            timing_ = OutputTiming{{nominal, rate_}};
            // A true result means the workers failed to take the timing, which ends the program
            // and never becomes a Failure.
            if (lent.setup->install(timing_.native)) {
                reclaim(lent);
                engine_.reset();
                vantel_core::fatal("audio runtime stopped after a DSP worker failure");
            }
        }
        if (is_stopped()) reclaim_and_end(lent);
        {
            auto guard = arm();
            // Callbacks can report an error as soon as the stream exists, so the queue is read
            // before play and again after it. A fault found first leaves the stream unplayed.
            if (auto fault = lent.mailbox->faults.rx.pop()) {
                failure = Failure{BackendOperation::Callback, *fault, {}};
            } else if (auto played = lent.stream->play(); !played.ok()) {
                const auto& e = played.error();
                failure = Failure{BackendOperation::Play, e.kind, e.message};
            } else if (auto later = lent.mailbox->faults.rx.pop()) {
                failure = Failure{BackendOperation::Callback, *later, {}};
            }
        }
        if (is_stopped()) reclaim_and_end(lent);
    }

    // Tells the UI the stream plays, then passes on the callback's notices until it faults or
    // asks for a change at a block boundary; that request, if any, is returned. A second of
    // playing clears the retry count.
    std::optional<engine::StreamRequest> play(Lent& lent, const ClientConfiguration& client,
                                              std::optional<Failure>& failure) {
        // crew_ is moved out here, which lets a later configure install another crew; transition_
        // is copied and stays for a following failure.
        send(AudioOutcome{AudioOutcome::Resumed{buffer_, decimator_, lent.id, timing_, views_, client, std::move(crew_),
                                                transition_}});
        const auto calm_at = now() + std::chrono::seconds(1);
        bool calmed = false;
        for (;;) {
            // A stream that dies after half a second keeps the count, so repeated short lives
            // still climb through the back-offs.
            if (!calmed && now() >= calm_at) {
                retry_ = 0;
                calmed = true;
            }
            // Taken before the mailbox is read, so that a push after the reads rings again.
            (void)lent.mailbox->bell.rx.try_recv();
            for (std::size_t i = 0; i < kNoticesPerPoll; ++i) {
                auto notice = lent.mailbox->notices.rx.pop();
                if (!notice) break;
                send(AudioOutcome{AudioOutcome::Notice{*notice, lent.id}});
            }
            if (auto fault = lent.mailbox->faults.rx.pop()) {
                failure = Failure{BackendOperation::Callback, *fault, {}};
                // Resumed has already reported the last change, so the value goes back to its
                // resting state before the next report.
                decimator_ = DecimatorHistory::Retained;
                return std::nullopt;
            }
            if (auto outcome = lent.run->check()) {
                if (*outcome == Termination::Stopped) reclaim_and_end(lent);
                reclaim_and_fail(lent);
            }
            if (is_stopped()) reclaim_and_end(lent);
            // Last in the order, so a fault, an ended run or a stop goes before a request waiting
            // in the same round.
            if (auto boundary = lent.mailbox->boundary.rx.pop()) {
                transition_ = boundary->transition;
                decimator_ = DecimatorHistory::Retained;
                return *boundary;
            }
            // Asleep until the stop channel, the callbacks' bell or the run's end wakes it, which
            // the loop then reads; only the calm second is watched on the clock.
            (void)chan::select_of(calmed ? chan::Deadline{} : chan::after(kPoll), stop_, lent.mailbox->bell.rx,
                                  lent.run->terminated());
        }
    }

    // Pauses a stream that asked for a change, then takes the engine back.
    void stop_stream(Lent& lent, const std::optional<engine::StreamRequest>& request, std::optional<Failure>& failure) {
        auto guard = arm();
        if (lent.stream) {
            if (is_stopped()) {
                reclaim(lent);
                engine_.reset();
                throw Ended{};
            }
            // A request reaches this point only when play returned it without a failure, so a
            // failed pause overwrites nothing. Request and failure then stand together: the change
            // is configured, but the engine waits suspended.
            if (request) {
                if (auto paused = lent.stream->pause(); !paused.ok()) {
                    const auto& e = paused.error();
                    failure = Failure{BackendOperation::Pause, e.kind, e.message};
                }
            }
        }
        reclaim(lent);
    }

    // Leaves the engine running again for the next pass, or ends the run. Without a failure it
    // resumes at once; with one it reports the suspension and waits for a request or for the retry
    // time.
    void suspend_and_wait(const std::optional<Failure>& failure, std::optional<engine::StreamRequest> request,
                          const std::optional<Selection>& selection, engine::StreamId id) {
        std::uint64_t undelivered = 0;
        {
            auto guard = arm();
            // A request can still sit in the adapter when play did not return one, for example
            // after a fault. It is taken up here so that the change is not lost with the stream.
            if (!request && adapter_.pending) {
                request = adapter_.pending;
                transition_ = request->transition;
            }
            if (is_stopped()) {
                engine_.reset();
                throw Ended{};
            }
            // Read before clear_carry discards it, so that the report can say how much was left.
            undelivered = adapter_.carried();
            if (!failure) {
                VANTEL_ASSERT(adapter_.fully_delivered(), "normal suspension delivers all rendered carry");
            } else {
                // A callback fault without a request starts a new transition. Other failures keep
                // the current id, so a fault followed by two failed builds reports one id three
                // times; they draw a new one only when none exists yet. The Suspended report below
                // relies on transition_ being set.
                if ((failure->operation == BackendOperation::Callback && !request) || !transition_)
                    transition_ = engine::TransitionId::next();
                adapter_.clear_carry();
            }
            suspend_engine();
            adapter_.pending.reset();
            if (request) {
                configure(*request);
                retry_ = 0;
            }
            if (is_stopped()) end();
            if (!failure) {
                resume_after_wait();
                return;
            }
            std::optional<ClientConfiguration> client;
            if (selection) client = selection->client;
            send(AudioOutcome{AudioOutcome::Suspended{failure->kind, buffer_, failure->operation, decimator_, id,
                                                      undelivered, client, views_, std::move(crew_), *transition_}});
        }
        std::optional<vantel_core::Clock::time_point> retry_at;
        // Retryable failures in a row wait 100, 200 and 400 ms. The fourth sees retry_ at 3 and
        // sets no time, so only a request or a stop ends the wait, as for a failure that cannot be
        // retried.
        if (device::retryable(failure->kind) && retry_ < 3) {
            retry_at = now() + kBackoff[retry_];
            ++retry_;
        }
        for (;;) {
            stop_check();
            auto drained = suspended_->handle_requests_until([this] { return is_stopped(); });
            if (std::holds_alternative<engine::port::Stopped>(drained)) end();
            if (auto* r = std::get_if<engine::StreamRequest>(&drained)) {
                {
                    auto guard = arm();
                    configure(*r);
                }
                transition_ = r->transition;
                retry_ = 0;
                break;
            }
            if (retry_at && now() >= *retry_at) break;
            // Doubles as the pause between rounds: a stop wakes it at once, while a request or a
            // due retry may be noticed about 10 ms late.
            auto got = stop_.recv_timeout(kPoll);
            if (got.ok() || got.error() == chan::RecvError::Disconnected) end();
        }
        resume_after_wait();
    }

    void resume_after_wait() {
        stop_check();
        auto guard = arm();
        resume_engine();
    }

    void configure(const engine::StreamRequest& request) {
        if (request.kind == engine::StreamRequest::Kind::Suspend) return;
        const engine::BufferFrames asked = engine::buffer_frames_from_byte(request.buffer);
        // Views are left alone only when the request changes the crew and keeps the buffer. With
        // 256 in force, a crew request at 256 skips this, one at 512 does both, and a request
        // without a crew at 256 still reconfigures the views.
        if (!(request.crew && asked == buffer_)) {
            views_ = suspended_->reconfigure_views(asked);
            buffer_ = asked;
        }
        if (request.crew) {
            // Each Resumed or Suspended report moves the receipt out, so one still here was never
            // handed over and would be overwritten.
            VANTEL_ASSERT(crew_ == nullptr, "routing receipts precede another installation");
            crew_ = suspended_->reconfigure_workers();
        }
    }

    DefaultBackend backend_;
    std::unique_ptr<engine::port::RunningEngine> engine_;
    std::unique_ptr<engine::port::SuspendedEngine> suspended_;
    OutputAdapter adapter_;
    chan::Receiver<vantel_core::Unit> stop_;
    UiSink ui_;
    std::uint32_t rate_;
    engine::BufferFrames buffer_;
    RuntimeSettings settings_;
    DecimatorHistory decimator_ = DecimatorHistory::Retained;
    std::optional<engine::port::ViewConfiguration> views_;
    std::unique_ptr<engine::port::CrewReceipt> crew_;
    std::optional<engine::TransitionId> transition_;
    std::size_t retry_ = 0;
    std::uint64_t streams_ = 0;
    OutputTiming timing_;
    bool stream_was_built_ = false;
};

}  // namespace

void run_backend(DefaultBackend backend, EngineSeat seat, chan::Receiver<vantel_core::Unit> stop, UiSink ui,
                 std::uint32_t nominal_rate, engine::BufferFrames buffer, RuntimeSettings settings) {
    // By the time run returns, the engine has been destroyed under a deadline, so the temporary's
    // destructor has none left to drop.
    Runtime(std::move(backend), std::move(seat), std::move(stop), std::move(ui), nominal_rate, buffer, settings).run();
}

}  // namespace vantel::audio::runtime
