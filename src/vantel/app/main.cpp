// The program's entry point: the start-up order, then the headless render (the window comes
// later). Messages on the error stream begin with "vantel: ".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "vantel/cli/cli.hpp"
#include "vantel/crash/crash.hpp"
#include "vantel/engine/engine.hpp"
#include "vantel/keymap/persist.hpp"
#include "vantel/mousemap/persist.hpp"
#include "vantel/usage/usage.hpp"
#include "vantel/app/headless_handler.hpp"
#include "vantel/app/logging.hpp"
#include "vantel/render/render.hpp"
#include "vantel/render/engine_source.hpp"
#include "vantel/files/startup_project.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/paths.hpp"
#include "vantel_core/thread.hpp"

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
void install_crash_handling(const vantel_core::paths::Paths& paths) { vantel::crash::install(paths.crash_reports_dir()); }

// Until the settings file is read here, the engine section's default sub-block.
constexpr auto kSubBlock = vantel_dsp::buffer::SubBlockPreset::Samples64;

// The usage record and the two binding maps, held for the whole run. A headless render only
// reads them: its run writes no settings file.
struct BindingFiles {
    std::optional<vantel::saved::Saved<vantel::usage::Usage>> usage;
    std::optional<vantel::saved::Saved<vantel::keymap::KeyMap>> keymap;
    std::optional<vantel::saved::Saved<vantel::mousemap::MouseMap>> mousemap;
};

// ---------------------------------------------------------------------------------------------
// The start-up steps in their order. Those whose subsystems are not built yet come in at their
// places: the colour themes, the settings and app-state files (before the usage file), the theme
// selection (before the key map), the engine channels and the engine with its threads, the audio
// runtime (not for a render), the "Tasks" thread, the fonts and the cord and shadow tuning files.
// Then the project is chosen. Answers the exit status when start-up cannot go on.
std::optional<int> load_files_and_start_threads(const Cli& cli, const vantel_core::paths::Paths& paths,
                                                BindingFiles& files, std::optional<vantel::StartupProject>& chosen) {
    files.usage.emplace(vantel::saved::Saved<vantel::usage::Usage>::load(paths.usage_file()));
    files.keymap.emplace(vantel::keymap::persist::load_or_create(paths));
    files.mousemap.emplace(vantel::mousemap::persist::load_or_create(paths));
    auto project = vantel::choose_startup_project(cli.project, paths);
    if (!project) {
        std::fprintf(stderr, "vantel: %s\n", project.error().message.c_str());
        return 2;
    }
    chosen = std::move(project).value();
    if (cli.import) VANTEL_WARN("vantel", "tracker import is not built yet; {} is not imported", cli.import->string());
    if (cli.extract) VANTEL_WARN("vantel", "the re-cut by instrument is not built yet; --extract does nothing");
    return std::nullopt;
}
// ---------------------------------------------------------------------------------------------

// Opens the chosen project in the handler: a named one as the document, the last run's (or the
// default patch) without a path.
void open_project(vantel::HeadlessHandler& handler, vantel::StartupProject chosen) {
    auto notice = [](const std::string& text) { VANTEL_ERROR("vantel::messages", "{}", text); };
    if (auto* given = std::get_if<vantel::StartupProject::Given>(&chosen.which)) {
        // The document comes in here: the path becomes the open document and heads the recent list.
        handler.load_world(std::move(given->project), notice);
    } else {
        handler.load_world(std::move(std::get<vantel::StartupProject::LastRun>(chosen.which).project), notice);
    }
}

int render_headless(const Cli& cli, vantel::StartupProject chosen) {
    if (cli.capture) VANTEL_WARN("vantel", "--capture needs a window and --render does not open one; not captured");
    auto [requests, receiver] = vantel::engine::engine_req_queue();
    // The settings file comes in here: its engine section.
    auto [engine, ui] = vantel::engine::Engine::create(std::move(receiver), vantel::engine::EngineSettings{});
    vantel::HeadlessHandler handler(
        kSubBlock, static_cast<std::uint8_t>(engine->workers()), true,
        [&requests](std::unique_ptr<vantel::engine::PreparedAssignment> prepared) {
            auto sent = requests.send(vantel::engine::EngineReq{vantel::engine::EngineReq::Assign{std::move(prepared)}});
            if (!sent.ok()) vantel_core::fatal("engine outlives the UI");
        });
    open_project(handler, std::move(chosen));

    vantel::render::engine_source::EngineSource source(*engine);
    auto stats = vantel::render::render_offline(source, cli.render->path, cli.render->seconds);
    engine.reset();
    if (!stats) {
        // A render that was not written must not look like one that was.
        std::fprintf(stderr, "vantel: %s\n", stats.error().message.c_str());
        return 1;
    }
    VANTEL_INFO("vantel", "Render finished: {}", vantel::render::to_text(*stats));
    return 0;
}

int run(int argc, char** argv) {
    vantel_core::name_current_thread("main");
    attach_console();

    auto parsed = Cli::parse(argc, argv);
    if (!parsed) {
        const auto& exit = parsed.error();
        std::fwrite(exit.out.data(), 1, exit.out.size(), stdout);
        std::fwrite(exit.err.data(), 1, exit.err.size(), stderr);
        return exit.status;
    }
    Cli cli = std::move(parsed).value();

    if (cli.crash_report) return show_crash_report(*cli.crash_report);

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

    vantel::logging::start();

    BindingFiles files;
    std::optional<vantel::StartupProject> chosen;
    if (auto status = load_files_and_start_threads(cli, paths, files, chosen)) return *status;

    if (cli.render) return render_headless(cli, std::move(*chosen));

    std::fprintf(stderr, "vantel: the window is not built yet; try --render out.wav\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const vantel_core::FatalError&) {
        // The fatal hook has already printed the failure and written the crash report.
        return 101;
    }
}
