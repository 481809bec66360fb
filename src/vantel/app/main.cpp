// The program's entry point: the start-up order, then the window's event loop, the player without
// a window, or the headless render. Messages on the error stream begin with "vantel: ".
#include <SDL.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "vantel/app/app_state.hpp"
#include "vantel/app/build_window_handler.hpp"
#include "vantel/app/engine_source.hpp"
#include "vantel/app/logging.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/saved_files.hpp"
#include "vantel/app/vantel_app.hpp"
#include "vantel/audio/owner.hpp"
#include "vantel/audio/runtime.hpp"
#include "vantel/cli/cli.hpp"
#include "vantel/config/file.hpp"
#include "vantel/cord/tuning_file.hpp"
#include "vantel/crash/crash.hpp"
#include "vantel/engine/engine.hpp"
#include "vantel/files/document.hpp"
#include "vantel/files/folder_lock.hpp"
#include "vantel/files/startup_project.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/gpu/surface.hpp"
#include "vantel/keymap/persist.hpp"
#include "vantel/mousemap/persist.hpp"
#include "vantel/pump/ui_msg.hpp"
#include "vantel/render/render.hpp"
#include "vantel/tasks/task.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/usage/usage.hpp"
#include "vantel/utils/display.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/paths.hpp"
#include "vantel_core/read_file.hpp"
#include "vantel_core/thread.hpp"
#include "vantel_dsp/formats/import_entry.hpp"

namespace {

namespace fs = std::filesystem;
using vantel::cli::Cli;

// A console program here always writes to the terminal that started it: nothing to attach.
void attach_console() {}

// Shows a saved crash report (message box, clipboard, offer to open it) and nothing else.
int show_crash_report(const fs::path& file) {
    auto shown = vantel::crash::show(file);
    if (!shown.ok()) {
        std::fprintf(stderr, "vantel: %s\n", shown.error().message.c_str());
        return 1;
    }
    return 0;
}

// Crash reports for the interactive runs, in the crash-report folder of the paths; a render or
// a capture writes none.
void install_crash_handling(const vantel_core::paths::Paths& paths) {
    vantel::crash::install(paths.crash_reports_dir());
}

// What start-up is doing, for the sentence of a failure that reaches `main` (out of memory).
const char* g_step = "starting";

// Why SDL's video did not start, for the notice of a run that plays without a window.
std::string g_no_display;

// The files the program reads at start. A render must never replace one of them: the project
// it plays above all.
std::vector<fs::path> files_read_at_start(const Cli& cli, const vantel_core::paths::Paths& paths) {
    std::vector<fs::path> files;
    if (cli.project) {
        fs::path project = *cli.project;
        files.push_back(project.replace_extension("vntl"));
    } else {
        files.push_back(paths.project_file());
    }
    for (fs::path f : {paths.config_file(), paths.state_file(), paths.usage_file(), paths.keymap_file(),
                       paths.mousemap_file(), paths.cord_tuning_file(), paths.shadow_tuning_file()})
        files.push_back(std::move(f));
    if (cli.import) files.push_back(*cli.import);
    return files;
}

// What the start-up steps made, for the headless render or the window to take over.
struct Started {
    vantel::StartupProject project;
    vantel::theme::Theme theme;
    // The embedded faces, registered once; every text of the window is laid out through it. None
    // for a render.
    std::unique_ptr<vantel::fonts::Fonts> fonts;
    vantel::SavedFiles files;
    // The engine-request channel and the UI-message channel.
    vantel::engine::EngineReqSender requests;
    std::optional<vantel::engine::EngineReqReceiver> engine_receiver;
    vantel::pump::UiSender ui_sender;
    vantel::pump::UiReceiver ui_receiver;
    // The sending end of the task channel; "Tasks" runs.
    vantel::tasks::TaskSender tasks;
    // The --import file, read and parsed, to replace the project once the handler has it.
    std::optional<vantel_dsp::formats::import::ParsedTrackerFile> imported;
};

// The engine's settings from the settings file's engine section.
vantel::engine::EngineSettings engine_settings(const vantel::config::Engine& e) {
    vantel::engine::EngineSettings s;
    s.threads = e.threads;
    s.buffer_frames = e.buffer_frames;
    s.sync = e.sync;
    s.oversampling = e.oversampling == vantel::engine::Oversampling::X2;
    return s;
}

// ---------------------------------------------------------------------------------------------
// The start-up steps in their order. Those whose subsystems are not built yet come in at their
// places: the engine with its threads and the audio runtime (not for a render). Then the
// project is chosen. Answers the exit status when start-up cannot go on.
std::variant<Started, int> load_files_and_start_threads(const Cli& cli, const vantel_core::paths::Paths& paths) {
    g_step = "reading the settings files";
    // The theme registry, then the settings file: the older layout first, then the current one.
    // A render draws nothing: it reads the registry only when asked about it below.
    vantel::theme::Theme theme = cli.render ? vantel::theme::Theme::unread() : vantel::theme::Theme();
    auto settings = vantel::config::load_settings(paths.config_file());
    // The app-state file, seeded from the settings file on a first run, and the usage file.
    auto app_state = vantel::app_state::load(paths);
    auto usage = vantel::saved::Saved<vantel::usage::Usage>::load(paths.usage_file());

    // The registry always holds the default theme, so a render that names it has nothing to select
    // or tell and leaves the registry unread; any other name is looked up, so a missing one is told.
    const std::string& named = settings.value().look.theme;
    const bool nothing_to_tell = cli.render && named == vantel::theme::kDefaultTheme;
    if (!nothing_to_tell && !theme.select(named))
        VANTEL_WARN("vantel", "config names a theme that is not in the registry: {}", named);

    auto keymap = vantel::keymap::persist::load_or_create(paths);
    auto mousemap = vantel::mousemap::persist::load_or_create(paths);

    // The engine-request and UI-message channels.
    auto [requests, engine_receiver] = vantel::engine::engine_req_queue();
    auto [ui_sender, ui_receiver] = vantel::pump::ui_msg_queue();

    // The task channel and the "Tasks" thread, detached.
    auto [tasks, task_receiver] = vantel::tasks::task_queue();
    vantel::tasks::start_tasks_thread(std::move(task_receiver));

    // The fonts, whose text settings come from the look section each frame; a render lays out
    // no text and goes without, so the text libraries are never opened for it. Then the cord and
    // shadow tuning files; a render reads the cord tuning only if it lays out a drawn cord.
    g_step = "loading the fonts";
    std::unique_ptr<vantel::fonts::Fonts> fonts;
    if (!cli.render) fonts = std::make_unique<vantel::fonts::Fonts>();
    auto cord_tuning = cli.render ? vantel::saved::Saved<vantel::cord::RouteTuning>::unread(paths.cord_tuning_file())
                                  : vantel::cord::load_tuning(paths.cord_tuning_file());
    auto shadow_tuning =
        vantel::saved::Saved<vantel::elevation::tuning::ShadowTuning>::load(paths.shadow_tuning_file());

    g_step = "reading the project";
    auto project = vantel::choose_startup_project(cli.project, paths);
    if (!project) {
        std::fprintf(stderr, "vantel: %s\n", project.error().message.c_str());
        return 2;
    }
    if (auto* last = std::get_if<vantel::StartupProject::LastRun>(&project->which); last && !last->refused.empty())
        std::fprintf(stderr, "vantel: %s\n", last->refused.c_str());
    std::optional<vantel_dsp::formats::import::ParsedTrackerFile> imported;
    // In a window the launch script reads it on the first update.
    if (cli.import && (cli.render || !SDL_WasInit(SDL_INIT_VIDEO))) {
        // The file is read and parsed before anything of the open project is replaced: one that
        // fails changes nothing. A render does not start; a run that plays goes on with the
        // project it has.
        g_step = "reading the tracker file";
        auto parsed = vantel_dsp::formats::import::parse_tracker_file(*cli.import);
        if (!parsed) {
            if (cli.render) {
                std::fprintf(stderr, "vantel: %s\n", parsed.error().message.c_str());
                return 1;
            }
            VANTEL_ERROR("vantel", "{}", parsed.error().message);
        } else {
            imported = std::move(parsed).value();
        }
    }
    return Started{std::move(project).value(),
                   std::move(theme),
                   std::move(fonts),
                   vantel::SavedFiles(std::move(settings), std::move(app_state), std::move(cord_tuning),
                                      std::move(shadow_tuning), std::move(usage), std::move(keymap),
                                      std::move(mousemap), vantel::saved::WriteBack::Clock::now()),
                   std::move(requests),
                   std::move(engine_receiver),
                   std::move(ui_sender),
                   std::move(ui_receiver),
                   std::move(tasks),
                   std::move(imported)};
}
// ---------------------------------------------------------------------------------------------

// The parsed --import file replaces the opened project, along the --track-axis axis or else the
// settings' one.
void import_started_file(const Cli& cli, vantel::MyWindowHandler& handler, Started& started) {
    if (!started.imported) return;
    const auto& engine = handler.files().settings.value().engine;
    g_step = "importing the tracker file";
    // A render that plays the song as imported shows it nowhere and saves it nowhere, so its
    // modules go without panels; --extract reads the ports the panels show.
    const auto panels = cli.render && !cli.extract ? vantel::world::Panels::None : vantel::world::Panels::LaidOut;
    handler.install_tracker_file(std::move(*started.imported), cli.track_axis.value_or(engine.track_axis),
                                 engine.master_high_pass, panels);
    started.imported.reset();
    handler.send_assignment();
}

// --extract once the patch has settled: the samples the Tasks thread loads are in, the
// messages they sent are taken, and the engine has taken the requests made so far (`engine_turn`;
// a device-driven engine takes them on its own).
void extract_started_patch(const Cli& cli, vantel::MyWindowHandler& handler,
                           const std::function<void()>& engine_turn = {}) {
    if (!cli.extract) return;
    g_step = "re-cutting the song by instrument";
    handler.settle();
    handler.pump();
    handler.send_assignment();
    if (engine_turn) engine_turn();
    handler.extract_by_instrument();
    handler.send_assignment();
}

// What the handler is built from: the start-up's channels, files and project, the engine's
// links; `audio` plays the engine, or is idle when the main thread renders it.
vantel::HandlerSeed handler_seed(const Cli& cli, const vantel_core::paths::Paths& paths, Started& started,
                                 vantel::engine::EngineUi ui, vantel::audio::AudioOwner audio, bool headless) {
    // The window's size as the app state kept it, else 1920 x 1080; a window gives its own.
    const vantel::window_size::WindowSize size =
        started.files.app_state.value().window_size.value_or(vantel::window_size::kDefault);
    return vantel::HandlerSeed{
        .engine_tx = std::move(started.requests),
        .ui_tx = std::move(started.ui_sender),
        .ui_rx = std::move(started.ui_receiver),
        .task_tx = std::move(started.tasks),
        .audio = std::move(audio),
        .files = std::move(started.files),
        .paths = paths,
        .theme = std::move(started.theme),
        .engine = std::move(ui),
        .project = std::move(started.project),
        .window_size = size,
        .fonts = std::move(started.fonts),
        .scale_factor = 1.0f,
        .headless = headless,
        .track_axis = cli.track_axis,
    };
}

int render_headless(const Cli& cli, const vantel_core::paths::Paths& paths, Started started) {
    if (cli.capture) VANTEL_WARN("vantel", "--capture needs a window and --render does not open one; not captured");
    g_step = "starting the engine";
    vantel::engine::EngineSettings settings = engine_settings(started.files.settings.value().engine);
    settings.pace = vantel::engine::barrier::Pace::Offline;
    auto [engine, ui] = vantel::engine::Engine::create(std::move(*started.engine_receiver), settings);
    VANTEL_DEBUG("vantel::render", "rendering on {} workers in sub-blocks of {} samples", engine->workers(),
                 vantel_dsp::buffer::samples(started.files.settings.value().engine.sub_block));
    // A headless run writes no saved file back: the handler's files are never flushed.
    g_step = "building the patch";
    auto built = vantel::build_window_handler(
        handler_seed(cli, paths, started, std::move(ui), vantel::audio::AudioOwner::idle(), true), std::nullopt);
    vantel::MyWindowHandler& handler = *built;
    import_started_file(cli, handler, started);
    extract_started_patch(cli, handler, [&engine] {
        // A render reconfigures nothing: a stream request has no device to go to.
        (void)engine->handle_requests();
    });

    // The samples the project plays are read by now; none may be written over either.
    if (auto refused = vantel::render::refuse_target(cli.render->path, handler.sample_files())) {
        handler.settle();
        return *refused;
    }
    g_step = "rendering";
    const vantel::render::InterruptGuard interrupts;
    vantel::engine_source::EngineSource source(*engine, handler);
    auto stats = vantel::render::render_offline(source, cli.render->path, cli.render->seconds);
    if (stats) {
        // Whatever was handed to "Tasks" is done before the process ends.
        handler.settle();
        VANTEL_INFO("vantel", "Render finished: {}", vantel::render::to_text(*stats));
        // The file is in place: what is left is the engine with its idle workers, the patch and
        // the handler, which the process's end takes down at once, where their destructors had
        // taken up to a millisecond on a large song.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    engine.reset();
    handler.settle();
    // A signal after the last sub-block finds the render done and written.
    if (stats.error().message == vantel::render::interrupted) {
        std::fprintf(stderr, "vantel: render interrupted\n");
        return 128 + vantel::render::interrupt_signal();
    }
    // A render that was not written must not look like one that was.
    std::fprintf(stderr, "vantel: %s\n", stats.error().message.c_str());
    return 1;
}

// SIGINT and SIGTERM end a run that plays through the device. They are blocked before any thread
// starts, so every thread inherits the mask and the main thread alone takes them, between its
// turns of pumping messages.
sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
void block_stop_signals() {
    const sigset_t set = stop_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
// Waits up to `slice` for a stop signal; true when one came.
bool stop_signal_within(std::chrono::milliseconds slice) {
    const sigset_t set = stop_signals();
    const timespec wait{0, static_cast<long>(std::chrono::nanoseconds(slice).count())};
    return sigtimedwait(&set, nullptr, &wait) > 0;
}

// The launch automation that only a window can carry out, when a run plays through the device.
// A headless render keeps its own answer: it says of --capture that nothing was captured.
const char* window_only_option(const Cli& cli) {
    if (cli.render) return nullptr;
    if (cli.capture) return "--capture";
    if (cli.hover) return "--hover";
    if (!cli.perform.empty()) return "--perform";
    if (cli.wheel) return "--wheel";
    if (!cli.input.empty()) return "--input";
    return nullptr;
}

// The turn of a run without a window: the engine plays the project on the default output device
// until SIGINT or SIGTERM, then the run stops as a quit does.
int play_without_window(vantel::MyWindowHandler& handler) {
    constexpr std::chrono::milliseconds kTurn{20};
    while (!stop_signal_within(kTurn)) {
        handler.pump();
        handler.poll_audio();
        // Changed settings files are written at most once every 2 seconds.
        handler.write_back(vantel::saved::WriteBack::Clock::now());
    }
    VANTEL_INFO("vantel", "Stopping");
    handler.shut_down();
    // The runtime stops within its shutdown deadline, or its watchdog ends the program.
    while (!handler.audio_stopped()) {
        handler.pump();
        handler.poll_audio();
        (void)stop_signal_within(kTurn);
    }
    // A save handed over at shutdown is on disk before the process ends.
    handler.settle();
    return 0;
}

// The window of a run without --render, when the display lets one open: none when it does not,
// and the reason is given. `files` are the ones the window handler is to own.
std::unique_ptr<vantel::VantelApp> open_window(const Cli& cli, vantel::SavedFiles& files,
                                               vantel::VantelApp::HandlerFactory make_handler, std::string& why) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        why = "no display";
        return nullptr;
    }
    vantel::VantelApp::Setup setup;
    setup.graphics_api = files.settings.value().general.graphics;
    setup.context = vantel::gpu::context(setup.graphics_api);
    const std::optional<vantel::window_size::WindowSize> kept = files.app_state.value().window_size;
    setup.size = kept.value_or(vantel::window_size::kDefault);
    setup.launch = vantel::LaunchScript::from(cli);
    setup.track_axis = cli.track_axis;
    setup.make_handler = std::move(make_handler);
    setup.stop_signal = [] { return stop_signal_within(std::chrono::milliseconds(0)); };
    auto app = vantel::VantelApp::open(std::move(setup));
    if (!app) {
        why = app.error().message;
        return nullptr;
    }
    // A kept size the window could not take is corrected in the file, so the next launch starts
    // from a size this display can show.
    const vantel::window_size::WindowSize opened = app.value()->size();
    if (kept && *kept != opened) {
        VANTEL_WARN("vantel", "the window size {} x {} in {} does not fit this display; the window opens at {} x {}",
                    kept->width, kept->height, files.app_state.path().string(), opened.width, opened.height);
        files.app_state.edit().window_size = opened;
    }
    return std::move(app).value();
}

// Without --render: the engine plays through the default output device, in the window when one
// opens (the window handler is built on the loop's first turn), else without one.
int play_through_device(const Cli& cli, const vantel_core::paths::Paths& paths, Started started) {
    const vantel::engine::EngineSettings settings = engine_settings(started.files.settings.value().engine);
    auto [engine, ui] = vantel::engine::Engine::create(std::move(*started.engine_receiver), settings);
    auto audio = vantel::audio::AudioOwner::start(
        std::move(engine), settings.buffer_frames,
        [tx = started.ui_sender](vantel::audio::runtime::AudioOutcome outcome) mutable {
            vantel::pump::send(tx, vantel::pump::UiMsg{vantel::pump::UiMsg::Audio{
                                       std::make_shared<vantel::audio::runtime::AudioOutcome>(std::move(outcome))}});
        });
    // One run at a time keeps the app folder's files.
    const auto lock = vantel::folder_lock::FolderLock::take(paths.config_dir());
    // Built once: by the window's first turn, or at once without a window.
    auto seed = std::make_shared<vantel::HandlerSeed>(
        handler_seed(cli, paths, started, std::move(ui), std::move(audio), false));
    auto make_handler = [&lock, seed](const vantel::Onscreen* onscreen) {
        auto handler =
            vantel::build_window_handler(std::move(*seed), onscreen ? std::optional(*onscreen) : std::nullopt);
        if (!lock.held()) handler->leave_files_alone(lock.refusal());
        return handler;
    };

    // In the window the launch script imports and re-cuts on its updates.
    std::string why;
    auto in_window = [&](const vantel::Onscreen& onscreen) { return make_handler(&onscreen); };
    if (auto app = open_window(cli, seed->files, in_window, why)) return app->run();
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "vantel: %s; playing without a window\n", why.c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    } else {
        std::fprintf(stderr, "vantel: no display (%s); playing without a window\n", g_no_display.c_str());
    }
    auto handler = make_handler(nullptr);
    if (cli.import && !started.imported) {
        // Not read at start: the window was to import it.
        handler->import_song(*cli.import, cli.track_axis.value_or(handler->files().settings.value().engine.track_axis));
    }
    import_started_file(cli, *handler, started);
    extract_started_patch(cli, *handler);
    if (window_only_option(cli)) {
        // As when no display is there: the option would never be carried out.
        handler->stop_audio();
        while (!handler->audio_stopped()) {
            handler->poll_audio();
            (void)stop_signal_within(std::chrono::milliseconds(10));
        }
        return cli.capture ? 1 : 2;
    }
    return play_without_window(*handler);
}

int run(int argc, char** argv) {
    vantel_core::name_current_thread("main");
    attach_console();

    g_step = "reading the command line";
    auto parsed = Cli::parse(argc, argv);
    if (!parsed) {
        const auto& exit = parsed.error();
        std::fwrite(exit.out.data(), 1, exit.out.size(), stdout);
        std::fwrite(exit.err.data(), 1, exit.err.size(), stderr);
        return exit.status;
    }
    Cli cli = std::move(parsed).value();

    if (cli.crash_report) return show_crash_report(*cli.crash_report);
    if (!cli.render) {
        // The program takes SIGINT and SIGTERM itself, between turns of its loop.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        const std::string no_display = vantel::utils::start_video();
        if (!no_display.empty()) {
            if (cli.capture) {
                std::fprintf(stderr, "vantel: --capture needs a window: %s\n", no_display.c_str());
                return 1;
            }
            if (const char* option = window_only_option(cli)) {
                // Played through the device, the run would go on until interrupted without ever
                // doing what the option asks.
                std::fprintf(stderr, "vantel: %s needs the window, which cannot open here: %s\n", option,
                             no_display.c_str());
                return 2;
            }
            g_no_display = no_display;
        }
    }

    const vantel_core::paths::Paths paths = cli.paths();
    if (!cli.render && !cli.capture) install_crash_handling(paths);

    if (cli.project) {
        std::error_code ec;
        fs::path resolved = fs::canonical(*cli.project, ec);
        if (ec) {
            std::fprintf(stderr, "vantel: can't open %s: %s\n", cli.project->c_str(), ec.message().c_str());
            return 2;
        }
        cli.project = resolved;
    }

    if (cli.render)
        if (auto refused = vantel::render::refuse_target(cli.render->path, files_read_at_start(cli, paths)))
            return *refused;

    g_step = "starting";
    vantel::logging::start();

    if (!cli.render) block_stop_signals();
    auto started = load_files_and_start_threads(cli, paths);
    if (auto* status = std::get_if<int>(&started)) return *status;

    if (cli.render) return render_headless(cli, paths, std::move(std::get<Started>(started)));
    return play_through_device(cli, paths, std::move(std::get<Started>(started)));
}

}  // namespace

int main(int argc, char** argv) {
    // Only broken invariants and faults are crashes with a report; running out of memory or a
    // failure the code did not foresee ends the program with a sentence.
    try {
        return run(argc, argv);
    } catch (const vantel_core::FatalError&) {
        // The fatal hook has already printed the failure and written the crash report.
        return 101;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vantel: out of memory while %s\n", g_step);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantel: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "vantel: an unknown failure while %s\n", g_step);
    }
    return 1;
}
