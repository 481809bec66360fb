// The window handler's frame advance and pump over a stepped clock, the real report, view-event
// and message queues, and a task queue the test reads: settings write-back, autosave, the
// oversampling request, view events, released workers' rings, the audio outcomes' texts and
// crew hand-over, and the stop that leaves everything where it was.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/captured_log.hpp"
#include "support/manual_clock.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel/audio/runtime.hpp"
#include "vantel/canvas/placement.hpp"
#include "vantel/engine/run/crew.hpp"
#include "vantel/engine/suspended.hpp"
#include "vantel_core/fatal.hpp"

using namespace vantel_test;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using vantel::audio::runtime::AudioOutcome;
using vantel::engine::EngineReport;
using vantel_dsp::ViewEvent;
using vantel_dsp::ViewPayload;

namespace {

// What `fn` logged, the strip's plain lines included.
std::string logged(const std::function<void()>& fn) {
    return vantel_test::logged("vantel::messages", vantel_core::log::Level::Info, fn);
}

// The line of `log` that holds `text`, empty without one.
std::string line_with(const std::string& log, const std::string& text) {
    const auto at = log.find(text);
    if (at == std::string::npos) return {};
    // Only the first match counts. A line without a newline before it starts at 0; without one
    // after it, `end` is npos and substr() cuts the length at the end of the log.
    const auto begin = log.rfind('\n', at);
    const auto end = log.find('\n', at);
    return log.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1));
}

// A handler over a stepped clock, an engine report ring, two workers' view rings and control
// queues, with the default patch loaded.
struct Advancing {
    // Declared ahead of the rig, which is given its address: members are destroyed in reverse
    // order, so the clock outlives the handler that reads it.
    ManualClock clock;
    std::optional<vantel::engine::ReportProducer> reports;
    // The writing ends of the view rings, indexed by worker. Resetting one plays a worker that has
    // been released.
    std::vector<std::optional<vantel_dsp::ViewEventRing::Producer>> workers;
    std::vector<vantel_core::chan::Receiver<vantel_dsp::WorkerMessage>> controls;
    std::unique_ptr<HandlerRig> rig;

    explicit Advancing(const std::string& name) {
        RigLinks links;
        // The test keeps the sending end of each queue and the handler gets the receiving one; for
        // the control queues it is the other way round, so the test can read what the handler
        // tells its workers.
        auto [report_tx, report_rx] = vantel_core::chan::ring<EngineReport>(vantel::engine::kReportRoom);
        reports.emplace(std::move(report_tx));
        links.reports.emplace(std::move(report_rx));
        vantel::MyWindowHandler::ViewLinks views;
        for (int w = 0; w < 2; ++w) {
            auto [tx, rx] = vantel_dsp::ViewEventRing::make();
            workers.emplace_back(std::move(tx));
            links.rings.push_back(std::move(rx));
            auto [ctl_tx, ctl_rx] = vantel_core::chan::channel<vantel_dsp::WorkerMessage>();
            views.controls.push_back(std::move(ctl_tx));
            controls.push_back(std::move(ctl_rx));
        }
        rig = std::make_unique<HandlerRig>(name, 2, Serve::Test, vantel_test_support::kRate, std::move(views), &clock,
                                           std::move(links));
        // Without a project the default patch is loaded. The tasks queued up to here are then
        // taken off, so that a test sees only those it causes itself.
        handler().load_world(std::nullopt);
        (void)rig->waiting();
    }

    vantel::MyWindowHandler& handler() { return rig->handler; }
    vantel::MyWindowHandler::Advance advance(nanoseconds by) {
        clock.advance(by);
        return handler().advance_frame(1.0f, {1920, 1080});
    }
    // Sent as a reading of the module object its panel shows, when it has one.
    void send(ViewEvent event, std::size_t worker = 0) {
        const auto& panels = handler().world().panels;
        // The handler ignores a reading whose incarnation is not that of the panel. A module
        // without a panel keeps the incarnation the event came with, which lets tests send
        // readings for modules that are gone.
        if (auto p = panels.find(event.module); p != panels.end()) event.incarnation = {p->second.incarnation};
        send_raw(std::move(event), worker);
    }
    void send_raw(ViewEvent event, std::size_t worker = 0) {
        // A failed assertion leaves only this helper, not the test that called it, though the test
        // is still marked as failed.
        ASSERT_TRUE(workers[worker]->push(std::move(event)).ok());
    }
    // Only queues the outcome; nothing is applied before the handler pumps.
    void say(AudioOutcome outcome) {
        vantel::pump::send(
            *rig->ui,
            vantel::pump::UiMsg{vantel::pump::UiMsg::Audio{std::make_shared<AudioOutcome>(std::move(outcome))}});
    }
    // waiting() takes the tasks out of the queue, so each call counts the saves since the last
    // time the queue was read. Tasks of other kinds are dropped on the way.
    std::size_t saves() {
        std::size_t n = 0;
        for (auto& t : rig->waiting()) n += std::holds_alternative<vantel::tasks::Task::SaveProject>(t.v) ? 1 : 0;
        return n;
    }
};

// values[i] belongs to parameter first + i: a run from 0 with {0.5, 0.25} writes 0.5 to parameter
// 0 and 0.25 to parameter 1.
ViewEvent param_run(ModuleId module, std::uint64_t first, std::vector<float> values) {
    return ViewEvent{
        ViewPayload{ViewPayload::ParamRun{{first}, vantel_dsp::Pooled<float>(std::move(values), nullptr)}}, module, {}};
}

template <class Rows>
ViewEvent rows_of(ModuleId module, Rows rows) {
    return ViewEvent{ViewPayload{std::move(rows)}, module, {}};
}

// Empty both when the parameter is not stored and when its value is not a float.
std::optional<float> stored(vantel::MyWindowHandler& h, ModuleId m, std::uint64_t p) {
    auto v = h.world().params.get_param({m, vantel_core::param::ParamId{p}});
    if (!v) return std::nullopt;
    if (auto* f = std::get_if<vantel_core::param::ParamValue::F32>(&v->v)) return f->value;
    return std::nullopt;
}

// The stream number decides which outcome is newer. A nominal count of 0 stands for one that is
// not available and gets its own wording in the message.
AudioOutcome resumed(std::uint64_t stream, vantel::engine::BufferFrames buffer, std::uint32_t nominal,
                     vantel::engine::DecimatorHistory decimator = vantel::engine::DecimatorHistory::Retained) {
    AudioOutcome::Resumed r{};
    r.buffer = buffer;
    r.decimator = decimator;
    r.stream = {stream};
    r.timing.native = {nominal, 48000};
    r.client = {0, 2};
    return AudioOutcome{std::move(r)};
}

}  // namespace

TEST(FrameAdvance, DirtySettingsFilesAreWrittenOnlyAfterTwoSecondsAndInTheirOrder) {
    Advancing a("advance_write_back");
    auto& h = a.handler();
    const auto start = a.clock.now();
    // A mouse-map change alone: not at exactly 2 s, at the first advance after.
    h.files().mousemap.edit();
    a.advance(seconds(2));
    EXPECT_TRUE(h.files().mousemap.dirty());
    a.advance(nanoseconds(1));
    EXPECT_FALSE(h.files().mousemap.dirty());
    // The flush is stamped with the time of the advance that wrote, so the next two seconds count
    // from here. That makes the one-second step further down too early and the step after it just
    // late enough.
    EXPECT_EQ(h.last_settings_flush(), start + seconds(2) + nanoseconds(1));

    // Several at once: in the fixed order, whatever order they changed in; the clean ones stay
    // unwritten.
    std::vector<std::string> written;
    // The hook runs ahead of a file's first write, so the names are collected in the order of
    // writing. The name is captured by value because each returned hook outlives this call.
    auto note = [&](const char* name) {
        return [&written, name](const std::filesystem::path&) {
            written.push_back(name);
            return true;
        };
    };
    auto& f = h.files();
    f.keymap.before_first_write(note("keymap"));
    f.usage.before_first_write(note("usage"));
    f.app_state.before_first_write(note("app state"));
    f.settings.before_first_write(note("settings"));
    // Hooked but never edited: if clean files were written too, its name would turn up in the
    // list.
    f.shadow_tuning.before_first_write(note("shadow tuning"));
    f.keymap.edit();
    f.usage.edit();
    f.app_state.edit();
    f.settings.edit();
    a.advance(seconds(1));
    EXPECT_TRUE(written.empty());
    a.advance(seconds(1) + nanoseconds(1));
    EXPECT_EQ(written, (std::vector<std::string>{"settings", "app state", "usage", "keymap"}));
    EXPECT_FALSE(f.keymap.dirty() || f.usage.dirty() || f.app_state.dirty() || f.settings.dirty());
}

TEST(FrameAdvance, AutosaveCountsWholeSecondsFromTheFirstChangeAndOnlyWhenOn) {
    struct Case {
        const char* name;
        bool autosave;
        std::uint32_t debounce;
        nanoseconds first, second;  // two advances after the change
        std::size_t saves_after_first, saves_after_second;
    };
    // Only whole seconds count: 2 s and then 1 s less a nanosecond are still 2, short of the 3
    // asked for. A debounce of 0 saves on the first advance after the change, and the second
    // advance finds a clean document.
    const Case cases[] = {
        {"just_short", true, 3, seconds(2), seconds(1) - nanoseconds(1), 0, 0},
        {"enough_whole_seconds", true, 3, seconds(2), seconds(1), 0, 1},
        {"zero_debounce", true, 0, nanoseconds(1), seconds(5), 1, 0},
        {"off", false, 0, seconds(60), seconds(600), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Advancing a(std::string("advance_autosave_") + c.name);
        auto& h = a.handler();
        // edit() also marks the settings file as changed, and it may be written during these
        // advances. That does not disturb the counts, since saves() looks at project saves alone.
        auto& general = h.files().settings.edit().general;
        general.autosave = c.autosave;
        general.autosave_debounce_s = c.debounce;
        h.document().mark_dirty(a.clock.now());
        a.advance(c.first);
        EXPECT_EQ(a.saves(), c.saves_after_first);
        a.advance(c.second);
        EXPECT_EQ(a.saves(), c.saves_after_second);
        // A save leaves the document clean; without one the changes stay marked.
        EXPECT_EQ(h.document().dirty_since.has_value(), c.saves_after_first + c.saves_after_second == 0);
    }
}

TEST(FrameAdvance, OversamplingIsRequestedOncePerChange) {
    Advancing a("advance_oversampling");
    auto& h = a.handler();
    // Reads the whole request history without clearing it, so the expected list grows from {1} to
    // {1, 0} over the test.
    auto sent = [&] {
        std::vector<std::uint8_t> modes;
        for (const auto& r : a.rig->requests)
            if (auto* o = std::get_if<vantel::engine::EngineReq::Oversampling>(&r.req)) modes.push_back(o->mode);
        return modes;
    };
    a.advance(nanoseconds(1000));
    // Settings that have not changed since the start cause no request.
    EXPECT_TRUE(sent().empty());
    const float rate = h.engine_rate();
    h.files().settings.edit().engine.oversampling = vantel::engine::Oversampling::X2;
    a.advance(nanoseconds(1000));
    // A second frame with the same setting: a request sent per frame instead of per change would
    // show up here as {1, 1}.
    a.advance(nanoseconds(1000));
    EXPECT_EQ(sent(), std::vector<std::uint8_t>{1});
    EXPECT_TRUE(h.titlebar().oversampling());
    // The modules run at twice the rate from here: the Delays are given lines for it.
    EXPECT_FLOAT_EQ(h.engine_rate(), 2.0f * rate);
    h.files().settings.edit().engine.oversampling = vantel::engine::Oversampling::Off;
    a.advance(nanoseconds(1000));
    EXPECT_EQ(sent(), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_FLOAT_EQ(h.engine_rate(), rate);
}

TEST(FrameAdvance, ModuleValuesReachTheStoreOnlyForModulesWithPanels) {
    Advancing a("advance_param_runs");
    auto& h = a.handler();
    ASSERT_TRUE(h.world().panels.contains(M(0)));
    const ModuleId gone = M(77);
    ASSERT_FALSE(h.world().panels.contains(gone));
    const auto before = stored(h, M(0), 1);

    // A module that is gone (or never had a panel): nothing stored, the document stays clean.
    a.send(param_run(gone, 0, {0.5f, 0.25f}));
    a.advance(nanoseconds(1000));
    EXPECT_FALSE(h.world().params.get_param({gone, vantel_core::param::ParamId{0}}).has_value());
    EXPECT_FALSE(h.document().dirty_since.has_value());
    // A reading of an earlier module object under the panel's id is not the panel's.
    ViewEvent earlier = param_run(M(0), 1, {0.125f});
    // Any number other than the panel's own will do. The event goes out through send_raw() because
    // send() would overwrite it with the matching one.
    earlier.incarnation = {h.world().panels.at(M(0)).incarnation + 1};
    a.send_raw(std::move(earlier));
    a.advance(nanoseconds(1000));
    EXPECT_EQ(stored(h, M(0), 1), before);
    EXPECT_FALSE(h.document().dirty_since.has_value());

    // Values of two rings, applied ring by ring and in order: the later write of the same
    // parameter wins.
    a.send(param_run(M(0), 0, {0.5f, 0.25f}), 0);
    // Both runs write parameter 1, the first ring 0.25 and the second 0.75; parameter 0 is written
    // by the first ring alone.
    a.send(param_run(M(0), 1, {0.75f}), 1);
    a.advance(nanoseconds(1000));
    EXPECT_EQ(stored(h, M(0), 0), 0.5f);
    EXPECT_EQ(stored(h, M(0), 1), 0.75f);
    // Guards the test itself: had the parameter already been 0.75, the check above would prove
    // nothing.
    EXPECT_NE(before, stored(h, M(0), 1));
    EXPECT_TRUE(h.document().dirty_since.has_value());
}

TEST(FrameAdvance, ARangeSeriesOrLampBlockOfSeveralLanesIsFatal) {
    Advancing a("advance_lanes");
    auto& h = a.handler();
    // Sends one event and expects the next advance to throw with exactly this message. An advance
    // that returns normally is recorded as a failure, and the test goes on.
    auto expect_fatal = [&](ViewEvent event, const std::string& message) {
        a.send(std::move(event));
        try {
            a.advance(nanoseconds(1000));
            ADD_FAILURE() << "no fatal for: " << message;
        } catch (const vantel_core::FatalError& e) {
            EXPECT_EQ(e.message(), message);
        }
    };
    // The last field is the number of lanes, the values that make up one row. Two values in two
    // lanes are a single row of 2, whereas the same two values in one lane, further down, are two
    // rows of one reading each.
    vantel_dsp::BlockRows<float> two_lanes{vantel_dsp::Pooled<float>({1.0f, 2.0f}, nullptr), {}, 2};
    expect_fatal(rows_of(M(0), ViewPayload::RangeLevels{{3}, std::move(two_lanes)}),
                 "a row of 2 values is not one reading");
    vantel_dsp::BlockRows<std::uint64_t> three_lanes{vantel_dsp::Pooled<std::uint64_t>({1, 2, 3}, nullptr), {}, 3};
    expect_fatal(rows_of(M(0), ViewPayload::Lamps{std::move(three_lanes)}), "a row of 3 values is not one reading");
    // One lane a row is a reading; of a module without a panel nothing is looked at.
    a.send(rows_of(M(0), ViewPayload::RangeLevels{{3}, {vantel_dsp::Pooled<float>({1.0f, 2.0f}, nullptr), {}, 1}}));
    a.send(rows_of(M(77), ViewPayload::Lamps{{vantel_dsp::Pooled<std::uint64_t>({1, 2}, nullptr), {}, 2}}));
    // Also shows that the two events that failed are off their ring: an event left there would
    // throw again in this advance.
    EXPECT_NO_THROW(a.advance(nanoseconds(1000)));
    EXPECT_EQ(h.view_rings().size(), 2u);
}

TEST(FrameAdvance, AReleasedWorkersRingGoesOnceDrainedAndItsLastEventsCount) {
    Advancing a("advance_released_ring");
    auto& h = a.handler();
    a.send(param_run(M(0), 0, {0.125f}), 1);
    // Destroys the producer while its last event is still in the ring. The handler has to read
    // that event before it lets go of the ring.
    a.workers[1].reset();
    // A live worker's empty ring stays; the released one is drained first, then dropped.
    a.advance(nanoseconds(1000));
    EXPECT_EQ(h.view_rings().size(), 1u);
    EXPECT_EQ(stored(h, M(0), 0), 0.125f);
    // Worker 0 must still be heard after the ring of worker 1 has been taken out of the list.
    a.send(param_run(M(0), 0, {0.5f}), 0);
    a.advance(nanoseconds(1000));
    EXPECT_EQ(h.view_rings().size(), 1u);
    EXPECT_EQ(stored(h, M(0), 0), 0.5f);
}

TEST(FrameAdvance, WhileStoppingOnlyTheTimeStepMovesAndThePumpTakesNothing) {
    Advancing a("advance_stopping");
    auto& h = a.handler();
    // Comes before anything is queued: each report, outcome, event and edit below would have an
    // effect on a running handler, so whatever remains untouched was held back by the stop.
    h.shut_down();
    (void)a.rig->waiting();
    ASSERT_TRUE(a.reports->push(EngineReport{EngineReport::Latency{std::chrono::milliseconds(12)}}).ok());
    a.say(resumed(1, vantel::engine::BufferFrames::N256, 512));
    a.send(param_run(M(0), 0, {0.5f}));
    h.files().settings.edit().engine.oversampling = vantel::engine::Oversampling::X2;
    h.document().mark_dirty(a.clock.now());
    // Counted after the stop, which may have sent requests of its own.
    const std::size_t requests = a.rig->requests.size();

    const std::string log = logged([&] {
        // The step is the full three seconds, more than the two after which changed settings are
        // normally written. The settings file still being dirty below is therefore due to the stop
        // and not to the time.
        EXPECT_FLOAT_EQ(a.advance(seconds(3)).dt, 3.0f);
        h.pump();
    });
    EXPECT_EQ(log.find("Audio buffer applied"), std::string::npos);
    EXPECT_EQ(h.output_latency(), nanoseconds(0));
    // The report and the view event are still in their rings: neither was read, as opposed to read
    // and ignored.
    EXPECT_EQ(h.report_ring()->len(), 1u);
    EXPECT_EQ(h.view_rings()[0].len(), 1u);
    EXPECT_EQ(a.rig->requests.size(), requests);
    EXPECT_TRUE(h.files().settings.dirty());
    EXPECT_EQ(a.saves(), 0u);
    EXPECT_FALSE(h.titlebar().oversampling());
}

TEST(Pump, EngineReportsFeedTheLoadOverlayTheLatencyAndTheMeter) {
    Advancing a("pump_reports");
    auto& h = a.handler();
    EXPECT_FALSE(h.dsp_performance().has_value());
    // A callback of 48 frames at 48000 Hz lasts 1 ms, the 1000 microseconds given here, and 200 of
    // them were used.
    EngineReport::CallbackTiming timing{std::chrono::microseconds(200), std::chrono::microseconds(1000), 48, 48000.0f};
    ASSERT_TRUE(a.reports->push(EngineReport{timing}).ok());
    ASSERT_TRUE(a.reports->push(EngineReport{timing}).ok());
    ASSERT_TRUE(a.reports->push(EngineReport{EngineReport::Latency{std::chrono::milliseconds(20)}}).ok());
    ASSERT_TRUE(a.reports->push(EngineReport{EngineReport::OutputLevel{0.5f, 0.25f, 0.1f, 0.1f, a.clock.now()}}).ok());
    h.pump();
    EXPECT_TRUE(h.dsp_performance().has_value());
    EXPECT_EQ(h.output_latency(), std::chrono::milliseconds(20));
    // A single pump empties the ring, however many reports of different kinds have piled up.
    EXPECT_TRUE(h.report_ring()->empty());
}

TEST(Pump, AudioOutcomesSayWhatTheEngineApplied) {
    using vantel::engine::BufferFrames;
    using vantel::engine::DecimatorHistory;
    struct Case {
        const char* name;
        AudioOutcome outcome;
        std::string text;
        bool error_tone;
    };
    // Its fields are filled one by one so that each part of the expected message can be traced to
    // a value: the operation, the error text, the 12 undelivered frames and the decimator's reset.
    AudioOutcome::Suspended s{};
    s.kind = vantel::audio::device::ErrorKind{};
    s.buffer = BufferFrames::N512;
    s.operation = vantel::audio::runtime::BackendOperation::Build;
    s.decimator = DecimatorHistory::Reset;
    s.stream = {1};
    s.undelivered = 12;
    s.transition = {5};
    // Has to be read here, because `s` is moved into its case further down. Taking the text from
    // the same function keeps this test independent of its wording.
    const std::string error(vantel::audio::device::text(s.kind));
    // An outcome can own a crew receipt through a unique_ptr and so cannot be copied. A braced
    // list would copy its elements, hence the single push_back calls, and the loop below moves
    // each outcome out of its case.
    std::vector<Case> cases;
    cases.push_back({"buffer", resumed(1, BufferFrames::N256, 512),
                     "Audio buffer applied: 256 requested frames, 512 nominal frames", false});
    cases.push_back({"no_nominal", resumed(1, BufferFrames::N1024, 0),
                     "Audio buffer applied: 1024 requested frames, nominal frames unavailable", false});
    cases.push_back({"rate", resumed(1, BufferFrames::N256, 256, DecimatorHistory::Reset),
                     "Audio rate changed; decimator history reset", true});
    cases.push_back(
        {"suspended", AudioOutcome{std::move(s)},
         "Audio suspended during Build: " + error + "; 12 undelivered frames discarded; decimator history reset",
         true});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh handler. All the outcomes carry stream 1, and none of them should
        // be judged against a stream seen in an earlier case.
        Advancing a(std::string("pump_texts_") + c.name);
        auto& h = a.handler();
        a.say(std::move(c.outcome));
        const std::string log = logged([&] { h.pump(); });
        const std::string line = line_with(log, c.text);
        ASSERT_FALSE(line.empty()) << log;
        // The tone shows as the log level. A change of rate is a warning even though the audio
        // goes on, since the decimator's history was lost with it.
        EXPECT_EQ(line.find("WARN vantel::messages") != std::string::npos, c.error_tone) << line;
    }
}

TEST(Pump, AnOlderStreamsOutcomeIsDroppedAndAppliedSettingsFollowTheNewest) {
    using vantel::engine::BufferFrames;
    Advancing a("pump_older");
    auto& h = a.handler();
    a.say(resumed(3, BufferFrames::N256, 256));
    // Both wait in the queue before the pump, the older stream behind the newer one. The stream
    // number decides and not the order of arrival, so 2 after 3 leaves neither a message nor a
    // change in the applied settings.
    a.say(resumed(2, BufferFrames::N2048, 2048));
    const std::string log = logged([&] { h.pump(); });
    EXPECT_NE(log.find("256 requested frames"), std::string::npos);
    EXPECT_EQ(log.find("2048 requested frames"), std::string::npos);
    EXPECT_EQ(h.applied_config().engine.buffer_frames, BufferFrames::N256);
}

TEST(Pump, ACrewReceiptContinuesTheWorkerListOrEndsTheRun) {
    Advancing a("pump_crew");
    auto& h = a.handler();
    // Four workers from two: two new rings and control senders, every module routed.
    vantel::engine::CrewConfiguration grow;
    // Keeps the producers alive for the whole test; a ring whose producer is gone counts as that
    // of a released worker and is dropped once it is empty.
    std::vector<vantel_dsp::ViewEventRing::Producer> new_workers;
    for (int w = 0; w < 2; ++w) {
        auto [tx, rx] = vantel_dsp::ViewEventRing::make();
        new_workers.push_back(std::move(tx));
        grow.view_events.push_back(std::move(rx));
        grow.controls.push_back(vantel_core::chan::channel<vantel_dsp::WorkerMessage>().first);
    }
    // Spreads the modules over the four workers by id: module 5, for instance, goes to 5 % 4 = 1.
    for (const auto& [id, entry] : h.world().registry.entries()) grow.routing.insert_or_assign(id, id.value % 4);
    grow.size = vantel::engine::count::WorkerCount::of(4);
    // Must be the size the handler has at this moment; the stray receipt at the end fails on this
    // very point.
    grow.previous = vantel::engine::count::WorkerCount::of(2);
    AudioOutcome out = resumed(1, vantel::engine::BufferFrames::N256, 256);
    std::get<AudioOutcome::Resumed>(out.value).crew = std::make_unique<vantel::engine::CrewReceiptOf>(std::move(grow));
    a.say(std::move(out));
    // Earlier graphs are already in the list, so only growth beyond this count shows that a new
    // one went out.
    const std::size_t sent = a.rig->sent.size();
    const std::string log = logged([&] { h.pump(); });
    EXPECT_NE(log.find("Audio workers applied: 4"), std::string::npos);
    EXPECT_EQ(h.crew(), 4u);
    EXPECT_EQ(h.view_rings().size(), 4u);
    // The applied configuration, the view rings and the watch feed all have to follow the new size
    // together, since each of them is kept per worker.
    EXPECT_EQ(h.applied_config().engine.threads.count(), 4u);
    EXPECT_EQ(h.watch_feed().wanted().size(), 4u);
    // A graph had gone out: it is rebuilt for the new crew and sent, and the writes follow it.
    ASSERT_GT(a.rig->sent.size(), sent);
    EXPECT_EQ(a.rig->sent.back()->workers.size(), 4u);
    ASSERT_FALSE(h.destinations().empty());
    for (const auto& [module, to] : h.destinations()) EXPECT_LT(to.worker.value_or(0), 4u);

    // A receipt made against another worker list.
    vantel::engine::CrewConfiguration stray;
    stray.size = vantel::engine::count::WorkerCount::of(3);
    // Claims to start from two workers, but the receipt above has already brought the handler to
    // four.
    stray.previous = vantel::engine::count::WorkerCount::of(2);
    // A higher stream number than the one before. As an older stream the outcome would be dropped,
    // and its receipt would never be looked at.
    AudioOutcome late = resumed(2, vantel::engine::BufferFrames::N256, 256);
    std::get<AudioOutcome::Resumed>(late.value).crew =
        std::make_unique<vantel::engine::CrewReceiptOf>(std::move(stray));
    a.say(std::move(late));
    try {
        h.pump();
        ADD_FAILURE() << "a stray receipt was taken";
    } catch (const vantel_core::FatalError& e) {
        EXPECT_EQ(e.message(), "crew receipts update endpoints in installation order");
    }
}

TEST(FrameAdvance, ABackgroundTickTellsTheWorkersThatNoPanelIsSeen) {
    Advancing a("advance_background");
    // Empties the control queues of both workers and notes how many modules each watch message
    // names. What is read is gone, so the next call reports only what was sent in between.
    auto watches = [&] {
        std::vector<std::size_t> sizes;
        for (auto& control : a.controls)
            while (auto m = control.try_recv())
                if (auto* w = std::get_if<vantel_dsp::WorkerMessage::Watch>(&m->v)) sizes.push_back(w->watched.size());
        return sizes;
    };
    (void)watches();
    a.clock.advance(nanoseconds(1000));
    a.handler().on_background_impl(1.0f, {1920, 1080});
    // One message for each worker, both with an empty list: in the background no panel is seen, so
    // no module is watched.
    EXPECT_EQ(watches(), (std::vector<std::size_t>{0, 0}));
    // Nothing changed since: nothing more is sent; once stopping, nothing at all.
    a.handler().on_background_impl(1.0f, {1920, 1080});
    EXPECT_TRUE(watches().empty());
    a.handler().shut_down();
    a.handler().on_background_impl(1.0f, {1920, 1080});
    EXPECT_TRUE(watches().empty());
}

TEST(Lifecycle, AQuitStopsAtOnceUnlessUnsavedChangesNeedAnAnswer) {
    struct Case {
        const char* name;
        bool autosave;
        bool unsaved;
        bool stops;
    };
    // Autosave answers the question by itself, and without unsaved changes there is no question.
    // Only changes with autosave off hold up the quit.
    const Case cases[] = {
        {"autosave_on_unsaved", true, true, true},
        {"autosave_off_clean", false, false, true},
        // Without a window nobody can answer the question: the changes stay, the run goes on.
        {"autosave_off_unsaved", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Advancing a(std::string("lifecycle_quit_") + c.name);
        auto& h = a.handler();
        h.files().settings.edit().general.autosave = c.autosave;
        if (c.unsaved) h.document().mark_dirty(a.clock.now());
        h.request_quit();
        EXPECT_EQ(h.audio_halting(), c.stops);
        // The settings changed above are written by the stop, and a save follows with autosave on.
        EXPECT_EQ(h.files().settings.dirty(), !c.stops);
        // A save needs both autosave and a change: the first case queues one, the others none. The
        // call also clears the queue, so the count after the second quit starts from zero.
        EXPECT_EQ(a.saves(), c.autosave && c.unsaved ? 1u : 0u);
        // A second quit saves nothing more: once stopping it does nothing, else it asks again.
        h.request_quit();
        EXPECT_EQ(a.saves(), 0u);
    }
}

TEST(FrameAdvance, AStaleLayoutIsLaidOutAgainOnTheNextFrame) {
    Advancing a("advance_stale_layouts");
    auto& h = a.handler();
    // The first frame gives the panels their layouts; before it there might be none to mark as
    // stale.
    a.advance(nanoseconds(1000));
    auto& phasor = h.world().panels.at(M(0));
    ASSERT_TRUE(phasor.layout);
    const std::size_t ports = phasor.ports.size();
    phasor.layout->stale = true;
    // Emptied by hand so that the layout pass has to fill the ports again. Clearing the stale flag
    // alone would not bring their number back.
    phasor.ports.clear();
    a.advance(nanoseconds(1000));
    const auto& rebuilt = h.world().panels.at(M(0));
    EXPECT_FALSE(rebuilt.layout->stale);
    EXPECT_EQ(rebuilt.ports.size(), ports);
    // The panels that were not stale are left as they were.
    EXPECT_FALSE(h.world().panels.at(M(1)).layout->stale);
}

// A Seq grown to all its steps, by a stale layout on the next frame or by a layout write a
// panel menu carries out, is placed again under Displace: the VCA in its way is pushed off and
// both glide to their cells.
TEST(FrameAdvance, AGrownPanelPushesItsNeighbourAsItIsLaidOutAgain) {
    using vantel_core::param::LayoutParamId;
    using vantel_core::param::ParamValue;
    using vantel_dsp::modules::ModuleDiscriminants;
    using Landing = vantel::layout::module_panel::PanelPlacement::Landing;
    // The saved state of a Seq with layout parameter 0 set to 4. The project below is loaded with
    // it, so the panel starts out narrow enough to leave its neighbour in place.
    auto four_steps = vantel_dsp::modules::Module::create(ModuleDiscriminants::Seq, M(1));
    four_steps.set_layout_param(LayoutParamId{0}, ParamValue::U16{4});
    // The same growth by two routes: first a stale layout picked up by the next frame, then a menu
    // request. Each gets its own handler, because the first run moves the VCA.
    for (const bool carried : {false, true}) {
        Advancing a("advance_grown_layout");
        auto& h = a.handler();
        h.files().settings.edit().canvas.collision = vantel::config::placement::CollisionPolicy::Displace;
        h.load_world(project_of(
            {{1, ModuleDiscriminants::Seq, 0, 0, four_steps.dump()}, {2, ModuleDiscriminants::Vca, 12, 0}}, {}));
        a.advance(nanoseconds(1000));
        // Both references are taken before the change and read after it, so laying a panel out
        // again has to update it in place.
        const auto& seq = h.world().panels.at(M(1));
        const auto& vca = h.world().panels.at(M(2));
        // The VCA starts at column 12, so a Seq wider than that would overlap it from the
        // beginning and the push could not be told from the loading.
        ASSERT_LE(seq.footprint.w, 12) << "four steps leave room for the VCA";
        ASSERT_EQ(vca.placement.claimed_cell(), (vantel_panel_decl::grid::GridPos{12, 0}));
        if (carried) {
            // The menu request lays the panel out at once, so no advance follows here. The other
            // branch writes the same value to the store, marks the layout stale itself and needs a
            // frame to take it up.
            h.carry_out(M(1), vantel::widgets::menu::WidgetRequest{
                                  vantel::widgets::menu::request::SetLayout{LayoutParamId{0}, ParamValue::U16{16}}});
        } else {
            h.world().params.set_layout_param(M(1), LayoutParamId{0}, ParamValue::U16{16});
            h.world().panels.at(M(1)).layout->stale = true;
            a.advance(nanoseconds(1000));
        }
        EXPECT_GT(seq.footprint.w, 12) << carried;
        // The panel that grows keeps the cell it claimed; the neighbour is the one that gives way.
        EXPECT_EQ(seq.placement.claimed_cell(), (vantel_panel_decl::grid::GridPos{0, 0})) << carried;
        EXPECT_TRUE(std::holds_alternative<Landing>(vca.placement.v)) << carried;
        // Compares the claimed areas and not the positions on screen, since the panels may still
        // be gliding to their cells.
        EXPECT_FALSE(vantel::canvas::placement::overlaps(*seq.placement.claim(seq.footprint),
                                                         *vca.placement.claim(vca.footprint)))
            << carried;
    }
}
