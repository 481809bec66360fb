// The window handler's pump (what the engine, the "Audio" thread and "Tasks" sent), the crew
// hand-over it performs, and the lifecycle around it.
#include <memory>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/engine/run/crew.hpp"
#include "vantel/engine/suspended.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/overload.hpp"

namespace vantel {

namespace {

using audio::runtime::AudioOutcome;

const char* decimator_text(engine::DecimatorHistory d) {
    return d == engine::DecimatorHistory::Reset ? "reset" : "retained";
}

std::string transition_text(const std::optional<engine::TransitionId>& t) {
    return t ? std::to_string(t->value) : std::string("none");
}

}  // namespace

void MyWindowHandler::pump() {
    if (audio_halting()) return;
    process_slot_drops();
    if (report_ring_) {
        while (auto report = report_ring_->pop()) {
            std::visit(
                vantel_core::Overload{[&](const engine::EngineReport::CallbackTiming& t) {
                                          if (dsp_performance_)
                                              dsp_performance_->update(t);
                                          else
                                              dsp_performance_.emplace(t);
                                      },
                                      [&](const engine::EngineReport::Latency& l) { output_latency_ = l.latency; },
                                      [&](const engine::EngineReport::OutputLevel& o) {
                                          titlebar_.push_levels(o.callback_start,
                                                                titlebar::OutputLevelSample{o.peak_left, o.peak_right,
                                                                                            o.rms_left, o.rms_right});
                                      }},
                report->report);
        }
    }
    for (;;) {
        auto got = ui_receiver_.try_recv();
        if (!got) break;
        note_frame_input();
        std::visit(vantel_core::Overload{[&](const pump::UiMsg::Notice& n) {
                                             if (n.tone == pump::kErrorTone)
                                                 say_error(n.text);
                                             else
                                                 say(n.text);
                                         },
                                         [&](const pump::UiMsg::SaveFailed& f) {
                                             say_error(f.text);
                                             // Only while the failed file is still where the
                                             // project saves: a save-as since then moved on.
                                             if (document_.target(paths_) == f.path) document_.mark_dirty();
                                         },
                                         [&](pump::UiMsg::Audio& a) {
                                             if (a.outcome) take_audio(*a.outcome);
                                         },
                                         [&](pump::UiMsg::SampleLoaded& s) { take_sample(s); },
                                         [&](pump::UiMsg::SampleForModule& s) { take_sample(s); },
                                         [&](pump::UiMsg::SlotConfig& c) { take_slot_config(c); }},
                   got->v);
    }
    send_assignment();
    // The audio settings against what the engine applied or was asked for.
    if (audio_configuration_differs()) request_audio_configuration();
}

void MyWindowHandler::take_audio(AudioOutcome& outcome) {
    const auto stream = std::visit([](const auto& o) { return o.stream; }, outcome.value);
    // An outcome of a stream older than one already seen is stale.
    if (!admission_.admit_stream(stream)) return;
    if (auto* n = std::get_if<AudioOutcome::Notice>(&outcome.value)) {
        VANTEL_WARN("vantel::pump", "Audio backend notification stream={} error={}", n->stream.value,
                    audio::device::text(n->kind));
        return;
    }
    auto* r = std::get_if<AudioOutcome::Resumed>(&outcome.value);
    auto* s = std::get_if<AudioOutcome::Suspended>(&outcome.value);
    // Either way the engine may carry a new crew and a view pool made for its new buffer size.
    std::unique_ptr<engine::port::CrewReceipt> receipt = std::move(r ? r->crew : s->crew);
    if (auto* of = dynamic_cast<engine::CrewReceiptOf*>(receipt.get())) adopt_crew(std::move(of->configuration));
    if (const auto& views = r ? r->views : s->views) {
        // Modules shipped from here on are sized for its callbacks, and the watch feed keeps it
        // provisioned for the watched modules.
        views_.pool = std::static_pointer_cast<engine::watch::Pool>(views->pool);
        views_.callback = vantel_dsp::CallbackSize::for_compiled_presets(views->callback_frames, 2);
        watch_.reconfigure(views_.pool, views_.callback, clock_->now());
    }
    if (r) {
        applied_config_.engine.buffer_frames = r->buffer;
        (void)admission_.applied(r->transition);
        VANTEL_INFO("vantel::pump",
                    "Audio playback resumed stream={} transition={} timing={} frames at {} Hz client={} decimator={}",
                    r->stream.value, transition_text(r->transition), r->timing.native.buffer_frames,
                    r->timing.native.sample_rate, audio::runtime::to_string(r->client), decimator_text(r->decimator));
        const std::uint32_t nominal = r->timing.native.buffer_frames;
        say(fmt::format(
            "Audio buffer applied: {} requested frames, {}", engine::frames(r->buffer),
            nominal ? fmt::format("{} nominal frames", nominal) : std::string("nominal frames unavailable")));
        if (r->decimator == engine::DecimatorHistory::Reset) say_error("Audio rate changed; decimator history reset");
        // The device decides the rate; every Delay gets lines for it.
        const float device = static_cast<float>(r->client.sample_rate);
        if (device > 0.0f) set_engine_rate(oversampling_ ? 2.0f * device : device);
        send_assignment();
        return;
    }
    applied_config_.engine.buffer_frames = s->buffer;
    admission_.rejected(s->transition, s->buffer, engine::count::WorkerCount::of(crew_));
    const bool reset = s->decimator == engine::DecimatorHistory::Reset;
    VANTEL_WARN("vantel::pump",
                "Audio is suspended stream={} transition={} operation={} error={} discarded_frames={} client={} "
                "decimator={} requested_frames={}",
                s->stream.value, s->transition.value, audio::runtime::name(s->operation), audio::device::text(s->kind),
                s->undelivered, s->client ? audio::runtime::to_string(*s->client) : std::string("none"),
                decimator_text(s->decimator), engine::frames(s->buffer));
    say_error(fmt::format("Audio suspended during {}: {}; {} undelivered frames discarded{}",
                          audio::runtime::name(s->operation), audio::device::text(s->kind), s->undelivered,
                          reset ? "; decimator history reset" : ""));
}

void MyWindowHandler::adopt_crew(engine::CrewConfiguration config) {
    // A receipt continues the worker list it was made against; another would route writes and
    // watches to the wrong workers.
    if (config.previous.count() != views_.controls.size())
        vantel_core::fatal("crew receipts update endpoints in installation order");
    for (auto& ring : config.view_events) view_rings_.push_back(std::move(ring));
    for (auto& sender : config.controls) views_.controls.push_back(std::move(sender));
    const std::uint32_t workers = config.size.count();
    // The senders of the workers that left are released; their rings stay until drained.
    if (views_.controls.size() > workers)
        views_.controls.erase(views_.controls.begin() + static_cast<std::ptrdiff_t>(workers), views_.controls.end());
    applied_config_.engine.threads = config.size;
    say(fmt::format("Audio workers applied: {}", workers));
    destinations_.clear();
    for (const auto& [id, entry] : world_.registry.entries()) {
        auto owner = config.routing.find(id);
        destinations_[id] = engine::router::ParamDestination{
            owner == config.routing.end() ? std::nullopt : std::optional<std::size_t>(owner->second)};
    }
    crew_ = static_cast<std::uint8_t>(workers);
    if (graph_sent_) recompute_graph_for(crew_);
    watch_.reconfigure_crew(workers, destinations_, clock_->now());
}

void MyWindowHandler::settle_gesture() {
    if (dragging_ && !still_held()) dragging_.reset();
    // The loose cord belongs to a cord drag: without one, nothing is left to draw or drop.
    // An open spawn card holds it until it commits or closes.
    if ((!dragging_ || !std::holds_alternative<Dragging::Cord>(dragging_->v)) && !live_spawn_card()) drag_cord.reset();
}

}  // namespace vantel
