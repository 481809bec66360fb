// What the window handler asks of the engine besides graph hand-overs: a new buffer size or
// worker count, with the crew's graph prepared here, and the values a display writes into its
// module.
#include <algorithm>
#include <memory>
#include <utility>
#include <variant>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/routed_writes.hpp"
#include "vantel/engine/run/crew.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel {

using audio::runtime::AdmissionState;

bool MyWindowHandler::audio_configuration_differs() const {
    const config::Engine& wanted = files_.settings.value().engine;
    const auto differ = [&wanted](engine::count::WorkerCount workers, engine::BufferFrames buffer) {
        return wanted.threads != workers || wanted.buffer_frames != buffer;
    };
    return std::visit(
        [&](const auto& state) {
            using S = std::decay_t<decltype(state)>;
            // One request at a time: the answer to the one under way comes first.
            if constexpr (std::is_same_v<S, AdmissionState::Closed>) {
                return false;
            } else if constexpr (std::is_same_v<S, AdmissionState::Rejected>) {
                // Suspended: the runtime keeps trying what it was asked for.
                return differ(state.workers, state.buffer);
            } else {
                return differ(applied_config_.engine.threads, applied_config_.engine.buffer_frames);
            }
        },
        admission_.state().v);
}

void MyWindowHandler::request_audio_configuration() {
    // A headless render keeps its engine on this thread: there is no device to reconfigure. A
    // handler that reaches no engine could never hear the outcome: its graphs would wait forever.
    if (audio_.is_idle() || audio_halting() || !requests_) return;
    if (std::holds_alternative<AdmissionState::Closed>(admission_.state().v)) return;
    // The running crew gets the last edit before the transition.
    send_assignment();
    const config::Engine& wanted = files_.settings.value().engine;
    const engine::count::WorkerCount workers = wanted.threads;
    const engine::BufferFrames buffer = wanted.buffer_frames;
    std::unique_ptr<engine::PreparedCrew> crew;
    if (workers.count() != crew_) {
        // The crew's graph never goes out as an assignment of its own: it travels with the crew.
        // The crew size stays until the outcome's crew is adopted, which recomputes again.
        recompute_graph_for(static_cast<std::uint8_t>(workers.count()));
        auto taken = take_assignment();
        if (!taken) vantel_core::fatal("target crew has a graph");
        const registry::ModuleRegistry& registry = world_.registry;
        const engine::KindLookup lookup = [&registry](engine::ModuleId id) {
            auto kind = registry.discriminant(id);
            if (!kind) vantel_core::fatal("target members are registered");
            return *kind;
        };
        const std::vector<engine::ParamAddress> floating = world_.params.floating_settings();
        auto target = std::make_unique<engine::PreparedAssignment>(std::move(*taken).prepare_crew(
            engine::count::WorkerCount::of(crew_).byte, static_cast<std::uint8_t>(sub_block_), floating, lookup));
        // Every old worker is cut: the engine knows from its fence that each control write sent
        // before the crew change has been applied.
        std::vector<engine::ControlFence> fences;
        fences.reserve(views_.controls.size());
        for (engine::router::ControlSender& control : views_.controls) {
            auto [fence, cut] = engine::ControlFence::prepare();
            if (!control.send(engine::WorkerMessage{engine::WorkerMessage::Cut{std::move(cut)}}).ok())
                vantel_core::fatal("old FIFO remains owned until its cut");
            fences.push_back(std::move(fence));
        }
        watch_.reconfigure_crew(std::max<std::size_t>(views_.controls.size(), workers.count()), destinations_,
                                clock_->now());
        crew = engine::PreparedCrew::create(workers, std::move(target), std::move(fences));
    }
    const engine::TransitionId transition = engine::TransitionId::next();
    send_request(engine::EngineReq{
        engine::EngineReq::Reconfigure{static_cast<std::uint8_t>(buffer), transition, std::move(crew)}});
    admission_.close(transition, buffer, workers);
    say("Audio configuration change pending");
}

void MyWindowHandler::write_display_params(
    vantel_core::ids::ModuleId module,
    std::span<const std::pair<vantel_core::param::ParamId, vantel_core::param::ParamValue>> pairs) {
    RoutedWrites routed = routed_writes();
    bool reshaped = false;
    for (const auto& [param, value] : pairs)
        reshaped =
            routed.router().write(module, engine::ModuleWrite{engine::ModuleWrite::Param{param, value}}) || reshaped;
    // The router kept the reshaping writes for the next assignment: the module gets them with
    // sockets of its new shape.
    if (reshaped) recompute_graph_for(crew_);
}

}  // namespace vantel
