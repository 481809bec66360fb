/*
 * Stands in for the audio engine, the device layer and the UI, so that tests can drive the audio
 * runtime without hardware. The engine's state lives in one Core that is moved between a running
 * and a suspended face, while the device side plays one PassScript per device selection. Host,
 * device, streams and the test share a Layer whose mutex guards the script, the event list and the
 * pointer to the playing handler. A test queues scripts, starts the runtime, waits for a stream to
 * play, then injects callbacks or errors and reads back the two event logs and the UI inbox.
 */
#pragma once
// A fake engine and a scripted fake audio layer for the device callback and the audio runtime.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vantel/audio/device.hpp"
#include "vantel/audio/runtime.hpp"
#include "vantel/engine/port.hpp"
#include "vantel_core/chan/channel.hpp"
#include "vantel_core/clock.hpp"

namespace vantel_test::audio {

// The value the fake engine gives frame `n`: the frame number, scaled into full scale (exactly,
// by a power of two) so that the device's limit at ±1 leaves it as it is.
constexpr float marker(std::uint64_t n) noexcept { return static_cast<float>(n) * (1.0f / 1048576.0f); }

namespace va = vantel::audio;
namespace port = vantel::engine::port;
namespace dev = vantel::audio::device;
using vantel::engine::barrier::RunState;
using vantel::engine::barrier::Termination;
using Clock = std::chrono::steady_clock;

// Has its own lock because the engine's methods may append on a runtime or callback thread while
// the test thread reads.
struct Log {
    std::mutex m;
    std::vector<std::string> events;
    void add(std::string e) {
        std::lock_guard l(m);
        events.push_back(std::move(e));
    }
    // Returns a copy, so the caller can compare it without holding the lock while more events
    // arrive.
    std::vector<std::string> snapshot() {
        std::lock_guard l(m);
        return events;
    }
};

// The engine's state, passed whole between its running and suspended faces. Sub-block frame k
// of the whole run is rendered as left = k, right = -k.
struct Core {
    std::size_t sub_block = 128;
    float rate = 0.0f;
    // Advanced by fill_output and never reset. As the Core survives suspend and resume, the
    // numbering runs on across streams.
    std::uint64_t frame = 0;
    std::uint64_t blocks = 0;
    // Replaced on every resume, since suspending ends the one in use.
    std::shared_ptr<RunState> run = RunState::prepare();
    vantel_core::chan::Receiver<vantel::engine::StreamRequest> requests;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::function<void()> on_process;         // runs inside process
    std::chrono::milliseconds drop_delay{0};  // the engine's drop takes this long
    std::vector<std::pair<std::size_t, std::size_t>> accounted;
    std::vector<std::uint64_t> carried_at_begin;

    explicit Core(vantel_core::chan::Receiver<vantel::engine::StreamRequest> r) : requests(std::move(r)) {}
    // Sleeps on whichever thread destroys the engine face that still owns the Core. A face whose
    // Core was moved out holds null, so the delay happens once per engine, not once per face.
    ~Core() {
        if (drop_delay.count() > 0) std::this_thread::sleep_for(drop_delay);
    }
};

class FakeSuspended;

class FakeRunning final : public port::RunningEngine {
public:
    explicit FakeRunning(std::unique_ptr<Core> c) : core(std::move(c)) {}

    void set_output_latency(std::chrono::nanoseconds) override {}
    void begin_callback(Clock::time_point, std::uint64_t carried) override {
        core->carried_at_begin.push_back(carried);
    }
    // Takes at most one request per call and does not wait. Any receive that yields no request
    // becomes nullopt.
    std::optional<vantel::engine::StreamRequest> handle_requests() override {
        auto got = core->requests.try_recv();
        if (got.ok()) return std::move(got).value();
        return std::nullopt;
    }
    std::size_t next_sub_block_samples() override { return core->sub_block; }
    std::size_t sub_block_samples() override { return core->sub_block; }
    void dsp_start() override {}
    void dsp_end() override {}
    // The run state is checked before the hook, so an ended run renders nothing more. The block is
    // counted after the hook, so one that throws leaves `blocks` as it was.
    vantel::engine::barrier::Outcome process(bool) override {
        if (auto t = core->run->check()) return t;
        if (core->on_process) core->on_process();
        ++core->blocks;
        return std::nullopt;
    }
    // Writes interleaved stereo and carries the frame count on: with sub-blocks of 128, the second
    // call starts at frame 128. The ramp stays below full scale until frame 1,048,576, about 21.8
    // s at 48000 Hz.
    void fill_output(std::span<float> stereo, std::size_t frames) override {
        for (std::size_t i = 0; i < frames; ++i, ++core->frame) {
            stereo[2 * i] = marker(core->frame);
            stereo[2 * i + 1] = -marker(core->frame);
        }
    }
    void account_output(std::size_t start, std::size_t end) override { core->accounted.emplace_back(start, end); }
    void end_callback(std::uint64_t) override {}
    float device_rate() override { return core->rate; }
    // Logs a different text from reconfigure_rate, so a test can tell a rate set on the running
    // engine from one applied while suspended.
    void set_sample_rate(float r) override {
        core->rate = r;
        core->log->add("set_sample_rate " + std::to_string(int(r)));
    }
    // The result shares the run state but not the Core, so it stays usable after the engine has
    // moved on. It keeps the state that was current when it was made, even if a later resume
    // installs a new one.
    std::unique_ptr<port::OutputOwners> output_setup() override {
        struct Owners final : port::OutputOwners {
            std::shared_ptr<RunState> run;
            vantel::engine::barrier::Outcome install(const vantel::engine::realtime::RealtimeSetup&) override {
                return run->check();
            }
        };
        auto o = std::make_unique<Owners>();
        o->run = core->run;
        return o;
    }
    std::shared_ptr<RunState> run_state() override { return core->run; }
    std::variant<std::unique_ptr<port::SuspendedEngine>, Termination> suspend() override;

    // Null once suspend has succeeded; no other method may be called on this face after that.
    std::unique_ptr<Core> core;
};

class FakeSuspended final : public port::SuspendedEngine {
public:
    explicit FakeSuspended(std::unique_ptr<Core> c) : core(std::move(c)) {}
    // Answers at once instead of blocking. The stop test comes before the queue, so a stop wins
    // over a waiting request; monostate means neither was found.
    port::SuspendedDrain handle_requests_until(const std::function<bool()>& stopped) override {
        for (;;) {
            if (stopped()) return port::Stopped{};
            auto got = core->requests.try_recv();
            if (!got.ok()) return std::monostate{};
            return std::move(got).value();
        }
    }
    vantel::engine::DecimatorHistory reconfigure_rate(std::uint32_t r) override {
        core->rate = float(r);
        core->log->add("reconfigure_rate " + std::to_string(r));
        return vantel::engine::DecimatorHistory::Retained;
    }
    port::ViewConfiguration reconfigure_views(vantel::engine::BufferFrames f) override {
        core->log->add("reconfigure_views " + std::to_string(vantel::engine::frames(f)));
        return port::ViewConfiguration{nullptr, vantel::engine::frames(f)};
    }
    std::unique_ptr<port::CrewReceipt> reconfigure_workers() override {
        core->log->add("reconfigure_workers");
        return std::make_unique<port::CrewReceipt>();
    }
    // `period` is in seconds and is logged in whole microseconds, rounded down: 1024 frames at
    // 44100 Hz is 0.0232199 s, logged as "resume 23219us". The fresh run state is needed because
    // suspend ended the previous one, and process would otherwise stop at its check. The Core
    // moves out, leaving this face empty.
    std::unique_ptr<port::RunningEngine> resume(double period) override {
        core->log->add("resume " + std::to_string(int(period * 1e6)) + "us");
        core->run = RunState::prepare();
        return std::make_unique<FakeRunning>(std::move(core));
    }
    std::unique_ptr<Core> core;
};

// If the run has already ended, returns that termination and keeps the Core here. Otherwise it
// ends the run and logs before the move, since `core` is null afterwards. The body stands here
// because it needs FakeSuspended to be complete.
inline std::variant<std::unique_ptr<port::SuspendedEngine>, Termination> FakeRunning::suspend() {
    if (auto t = core->run->check()) return *t;
    core->run->end(Termination::Stopped);
    core->log->add("suspend");
    return std::unique_ptr<port::SuspendedEngine>(std::make_unique<FakeSuspended>(std::move(core)));
}

// A fake engine with the sender of its request queue.
struct EngineRig {
    vantel_core::chan::Sender<vantel::engine::StreamRequest> requests;
    std::unique_ptr<FakeRunning> engine;
    std::shared_ptr<Log> log;
    // Not owning. The address stays good while the Core moves between faces, but dangles once the
    // engine is destroyed.
    Core* core;

    static EngineRig make(std::size_t sub_block = 128, float rate = 48000.0f) {
        auto [tx, rx] = vantel_core::chan::channel<vantel::engine::StreamRequest>();
        auto c = std::make_unique<Core>(std::move(rx));
        c->sub_block = sub_block;
        c->rate = rate;
        // The log and the raw pointer must be taken before `c` is moved into the engine below.
        auto log = c->log;
        Core* raw = c.get();
        return EngineRig{std::move(tx), std::make_unique<FakeRunning>(std::move(c)), log, raw};
    }
};

// One device pass as the fake layer plays it.
struct PassScript {
    // Checked first: with no device, the remaining fields of the pass are never reached.
    bool no_device = false;
    std::optional<dev::DeviceError> config_error;
    dev::DefaultConfig config{48000, 2, dev::SampleFormat::F32};
    std::optional<dev::DeviceError> build_error;
    // Sent to the handler during the build, which itself still succeeds.
    std::optional<dev::ErrorKind> fault_on_build;
    std::optional<dev::DeviceError> play_error;
    std::optional<dev::DeviceError> pause_error;
};

struct Layer {
    std::mutex m;
    std::condition_variable changed;
    // One entry is used up per device selection; when it is empty, `fallback` serves every further
    // one.
    std::deque<PassScript> script;
    PassScript fallback;
    std::vector<std::pair<Clock::time_point, std::string>> events;
    // Not owned. Set by a successful play and cleared when that stream pauses or is destroyed,
    // always under `m`.
    dev::StreamHandler* live = nullptr;  // the playing stream's handler
    std::uint16_t live_channels = 2;
    std::shared_ptr<const vantel_core::Clock> clock;  // what events are stamped with; none: the steady clock

    // The caller must already hold `m`; this does not lock.
    void note(std::string e) {
        events.emplace_back(clock ? clock->now() : Clock::now(), std::move(e));
        changed.notify_all();
    }
    std::vector<std::pair<Clock::time_point, std::string>> snapshot() {
        std::lock_guard l(m);
        return events;
    }
    // Runs one F32 callback of `frames` frames on the playing stream; false when none plays.
    bool callback(std::size_t frames, std::vector<float>* out = nullptr) {
        // Held for the whole callback, so another thread's pause or destruction of the stream
        // waits until the handler returns. The handler must therefore not pause or drop its own
        // stream from inside, as both take this mutex.
        std::lock_guard l(m);
        if (!live) return false;
        // Sized in samples, not frames: 300 frames on two channels give 600 floats.
        std::vector<float> buf(frames * live_channels);
        const auto now = Clock::now();
        live->data(buf.data(), buf.size(), dev::CallbackInfo{now, now});
        if (out) *out = std::move(buf);
        return true;
    }
    bool error(dev::ErrorKind kind) {
        std::lock_guard l(m);
        if (!live) return false;
        live->error(kind);
        return true;
    }
    // Blocks until a stream plays; one that never does hangs the test until the runner's time-out.
    void wait_until_playing() {
        std::unique_lock l(m);
        changed.wait(l, [this] { return live != nullptr; });
    }
};

class FakeStream final : public dev::Stream {
public:
    FakeStream(std::shared_ptr<Layer> layer, std::unique_ptr<dev::StreamHandler> h, PassScript s, std::uint32_t nominal,
               std::uint16_t channels)
        : layer_(std::move(layer)),
          handler_(std::move(h)),
          script_(std::move(s)),
          nominal_(nominal),
          channels_(channels) {}
    // Clears `live` only if it still points at this stream's handler, so dropping an old stream
    // cannot silence a newer one. The handler is destroyed under the lock and before "drop" is
    // noted, so whoever sees that event knows it is gone.
    ~FakeStream() override {
        std::lock_guard l(layer_->m);
        if (layer_->live == handler_.get()) layer_->live = nullptr;
        handler_.reset();
        layer_->note("drop");
    }
    std::uint32_t nominal_frames() const override { return nominal_; }
    // "play" is noted before the scripted error is looked at, so the event counts attempts,
    // including failed ones. After a failure `live` is left untouched and no callbacks reach this
    // stream.
    vantel_core::Status<dev::DeviceError> play() override {
        std::lock_guard l(layer_->m);
        layer_->note("play");
        if (script_.play_error) return vantel_core::err(*script_.play_error);
        layer_->live = handler_.get();
        layer_->live_channels = channels_;
        layer_->changed.notify_all();
        return vantel_core::ok();
    }
    // Detaches the handler before reporting a scripted error, so callbacks cease even when pause
    // fails.
    vantel_core::Status<dev::DeviceError> pause() override {
        std::lock_guard l(layer_->m);
        layer_->note("pause");
        if (layer_->live == handler_.get()) layer_->live = nullptr;
        if (script_.pause_error) return vantel_core::err(*script_.pause_error);
        return vantel_core::ok();
    }

private:
    std::shared_ptr<Layer> layer_;
    std::unique_ptr<dev::StreamHandler> handler_;
    PassScript script_;
    std::uint32_t nominal_;
    std::uint16_t channels_;
};

class FakeDevice final : public dev::Device {
public:
    FakeDevice(std::shared_ptr<Layer> layer, PassScript s) : layer_(std::move(layer)), script_(std::move(s)) {}
    // Hands out the scripted configuration unchecked, so a test can offer a rate of 0 or an
    // unsupported format and see how the runtime reacts.
    vantel_core::Result<dev::DefaultConfig, dev::DeviceError> default_output_config() override {
        if (script_.config_error) return vantel_core::err(*script_.config_error);
        return script_.config;
    }
    vantel_core::Result<std::unique_ptr<dev::Stream>, dev::DeviceError> build_output_stream(
        dev::SampleFormat, const dev::StreamConfig& config, std::unique_ptr<dev::StreamHandler> h,
        std::chrono::milliseconds) override {
        {
            // The lock covers just the note and is released before the handler is called or
            // destroyed below.
            std::lock_guard l(layer_->m);
            layer_->note("build " + std::to_string(config.sample_rate) + " " + std::to_string(config.buffer_frames));
        }
        if (script_.build_error) return vantel_core::err(*script_.build_error);
        // Must come before the handler is moved into the stream. The caller receives a built
        // stream whose handler has already seen a fault.
        if (script_.fault_on_build) h->error(*script_.fault_on_build);
        return std::unique_ptr<dev::Stream>(
            std::make_unique<FakeStream>(layer_, std::move(h), script_, config.buffer_frames, config.channels));
    }

private:
    std::shared_ptr<Layer> layer_;
    PassScript script_;
};

class FakeHost final : public dev::Host {
public:
    explicit FakeHost(std::shared_ptr<Layer> layer) : layer_(std::move(layer)) {}
    std::unique_ptr<dev::Device> default_output_device() override {
        std::lock_guard l(layer_->m);
        PassScript s = layer_->fallback;
        if (!layer_->script.empty()) {
            s = std::move(layer_->script.front());
            layer_->script.pop_front();
        }
        // Noted even when the pass has no device, so the gaps between "select" events measure the
        // runtime's back-offs.
        layer_->note("select");
        if (s.no_device) return nullptr;
        return std::make_unique<FakeDevice>(layer_, std::move(s));
    }

private:
    std::shared_ptr<Layer> layer_;
};

// Collects what the runtime tells the UI.
struct UiInbox {
    // Shared so that copies of the sink use one sender. The inbox keeps its own reference, so the
    // sender outlives the sinks.
    std::shared_ptr<vantel_core::chan::Sender<va::runtime::AudioOutcome>> tx;
    vantel_core::chan::Receiver<va::runtime::AudioOutcome> rx;

    static UiInbox make() {
        auto [t, r] = vantel_core::chan::channel<va::runtime::AudioOutcome>();
        return UiInbox{std::make_shared<vantel_core::chan::Sender<va::runtime::AudioOutcome>>(std::move(t)),
                       std::move(r)};
    }
    va::runtime::UiSink sink() {
        auto t = tx;
        return [t](va::runtime::AudioOutcome o) { (void)t->send(std::move(o)); };
    }
    // Waits up to `limit` and gives nullopt if nothing was received; a short limit such as 10 ms
    // serves to check that no outcome is pending.
    std::optional<va::runtime::AudioOutcome> next(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        auto got = rx.recv_timeout(limit);
        if (!got.ok()) return std::nullopt;
        return std::move(got).value();
    }
};

}  // namespace vantel_test::audio
