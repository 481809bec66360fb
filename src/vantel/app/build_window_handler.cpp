/*
 * Takes the seed apart into the handler's parts, constructs the handler, then brings it to its
 * starting state. Plain values are copied out of the seed before the members holding them are
 * moved. After construction the project is opened first, then the preferences and sidebar if the
 * app state has them open, and last, with a window, the messages about the saved files are shown.
 * Without a window the seed's own size and scale are used and the handler gets no window helper.
 */
#include "vantel/app/build_window_handler.hpp"

#include <string>
#include <utility>
#include <variant>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/config/config.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/render/render.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel {

std::unique_ptr<MyWindowHandler> build_window_handler(HandlerSeed seed, std::optional<Onscreen> onscreen) {
    // Read before the files move into the handler.
    const config::Engine& settings = seed.files.settings.value().engine;
    // X2 doubles the engine rate passed below: a device rate of 48000 gives an engine rate of
    // 96000.
    const bool oversampling = settings.oversampling == engine::Oversampling::X2;
    const vantel_dsp::buffer::SubBlockPreset sub_block = settings.sub_block;
    // A render runs at the file's rate; a device at the runtime's nominal rate until it answers.
    const float device_rate = seed.headless ? static_cast<float>(render::sample_rate)
                                            : static_cast<float>(audio::AudioOptions{}.nominal_rate);
    // Both the assignments and the other requests go on the one queue, which the handler owns.
    auto queue = std::make_shared<engine::EngineReqSender>(std::move(seed.engine_tx));
    // The seed's size and scale are only the fallback; a real window's values replace them.
    window_size::WindowSize size = seed.window_size;
    float scale = seed.scale_factor;
    if (onscreen) {
        size = onscreen->size;
        scale = onscreen->scale_factor;
    }
    // A reference into the seed, whose members are moved out one by one below.
    engine::EngineUi& ui = seed.engine;
    // There is one control sender per worker, so their number is the crew size. It is counted here
    // because the senders move into the views below, and it has to fit in eight bits.
    const auto crew = static_cast<std::uint8_t>(ui.controls.size());
    // Both callbacks capture the same shared pointer, so the queue's sender lives as long as
    // either of them does.
    MyWindowHandler::Seed parts{
        .sink =
            [queue](std::unique_ptr<engine::PreparedAssignment> prepared) {
                // The assignment's ownership passes into the request. A failed send is fatal, so
                // an assignment is not dropped unnoticed.
                if (!queue->send(engine::EngineReq{engine::EngineReq::Assign{std::move(prepared)}}).ok())
                    vantel_core::fatal("engine outlives the UI");
            },
        .requests =
            [queue](engine::EngineReq req) {
                if (!queue->send(std::move(req)).ok()) vantel_core::fatal("engine outlives the UI");
            },
        .ui_sender = std::move(seed.ui_tx),
        .ui_receiver = std::move(seed.ui_rx),
        .tasks = std::move(seed.task_tx),
        .paths = std::move(seed.paths),
        .files = std::move(seed.files),
        .sub_block = sub_block,
        .crew = crew,
        .headless = seed.headless,
        .engine_rate = device_rate * (oversampling ? 2.0f : 1.0f),
        .oversampling = oversampling,
        .audio = std::move(seed.audio),
        .views = MyWindowHandler::ViewLinks{ui.callback_size, ui.view_buffers, std::move(ui.controls)},
        .fonts = nullptr,
        .window_size = size,
        .scale_factor = scale,
        .own_fonts = std::move(seed.fonts),
        .theme = std::move(seed.theme),
        .report_ring = std::move(ui.reports),
        .view_rings = std::move(ui.view_events),
        .track_axis = seed.track_axis,
        .window = onscreen ? std::make_unique<window_helper_shim::SdlWindowHelper>(onscreen->window) : nullptr,
    };
    auto handler = std::make_unique<MyWindowHandler>(std::move(parts));
    // The project was not among the parts moved above, so it is still whole here. A given project
    // is adopted together with its path, while the last run's is loaded without one.
    if (auto* given = std::get_if<StartupProject::Given>(&seed.project.which)) {
        handler->adopt_document(document::DocumentPath(std::move(given->path)), std::move(given->project));
    } else {
        handler->load_world(std::move(std::get<StartupProject::LastRun>(seed.project.which).project));
    }
    // The app state is asked through the handler because the seed's files have already moved into
    // it. The toggle runs only when the saved flag says open, so closed preferences are left
    // alone.
    if (handler->app_state().value().preferences.open) handler->toggle_preferences();
    if (handler->app_state().value().sidebar_browser.open) handler->open_sidebar();
    // A settings file that lost its values to the defaults is told where the user looks, not
    // only in a log few read.
    if (onscreen)
        for (const std::string& sentence : handler->files().told()) handler->say_error(sentence);
    return handler;
}

}  // namespace vantel
