#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "vantel/files/saved.hpp"
#include "vantel/tasks/task.hpp"
#include "vantel_dsp/sample/storage.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/overload.hpp"
#include "vantel_core/thread.hpp"

namespace vantel::tasks {

namespace {

constexpr const char* kTarget = "vantel::tasks";

void save_project(Task::SaveProject& task) {
    project::SaveSnapshot& snapshot = task.snapshot;
    // The samples folder is made when the snapshot holds a sample, each sample is stored by its
    // codec and storage mode, and the program's own files no entry keeps are deleted, all before
    // the project file is replaced. An entry whose audio never loaded is saved as it was read.
    auto stored = vantel_dsp::sample::storage::store_samples(project::data_dir(snapshot.project_path),
                                                             std::move(snapshot.samples));
    snapshot.samples.clear();
    for (auto& entry : stored) snapshot.samples.emplace_back(std::move(entry), nullptr);
    project::Project project = project_of(snapshot);
    std::string why;
    if (!saved::save_to_file(project, snapshot.project_path, &why)) {
        // The write itself is logged by the writer; the UI must not take the project for saved.
        pump::send(task.reply, pump::UiMsg{pump::UiMsg::SaveFailed{
                                   snapshot.project_path,
                                   fmt::format("Can't save {}: {}", snapshot.project_path.string(), why)}});
    }
}

void load_sample(Task::LoadSample& task) {
    auto report = [&](LoadProgress p) {
        if (task.progress) (void)task.progress->send(std::move(p));
    };
    report(LoadProgress{0.05f});
    // Samples come in here: the file or the stored entry is read and decoded, and the sample
    // goes to the UI as `SampleLoaded` or one `SampleForModule` per target.
    const std::string error = "sample loading is not built yet";
    VANTEL_ERROR(kTarget, "Failed to load sample '{}': {}", task.name, error);
    report(LoadProgress{error});
}

}  // namespace

project::Project project_of(project::SaveSnapshot& snapshot) {
    project::Project p;
    p.modules.reserve(snapshot.module_dumps.size());
    for (const project::ModuleDump& dump : snapshot.module_dumps) {
        // An unplaced panel has no cell to save, so its module is left out with its cords.
        auto cell = snapshot.panel_positions.find(dump.module);
        if (cell == snapshot.panel_positions.end()) continue;
        project::ProjectModule m;
        m.module_state.discriminant = dump.kind;
        m.module_state.state = dump.write();
        if (auto cords = snapshot.cordmans.find(dump.module); cords != snapshot.cordmans.end()) {
            m.module_state.cordman = std::move(cords->second);
        } else {
            m.module_state.cordman.module_id = dump.module;
        }
        m.panel_position = cell->second;
        auto flow = snapshot.port_flows.find(dump.module);
        if (flow == snapshot.port_flows.end()) vantel_core::fatal("every placed module has a port flow");
        m.port_flow = flow->second;
        if (auto slot = snapshot.slot_configs.find(dump.module); slot != snapshot.slot_configs.end())
            m.slot_config = std::move(slot->second);
        p.modules.push_back(std::move(m));
    }
    p.scale = snapshot.scale;
    p.view = snapshot.view;
    p.voice_hold_links = snapshot.voice_hold_links;
    p.song_data_links = snapshot.song_data_links;
    p.sample_entries.reserve(snapshot.samples.size());
    for (const auto& [entry, data] : snapshot.samples) p.sample_entries.push_back(entry);
    p.teleports = snapshot.teleports;
    return p;
}

void handle(Task task) {
    std::visit(vantel_core::Overload{[](Task::SaveProject& t) { save_project(t); },
                                     [](Task::LoadSample& t) { load_sample(t); },
                                     // A settler that stopped waiting needs no answer.
                                     [](Task::Settle& t) { (void)t.ack.try_send(vantel_core::Unit{}); }},
               task.v);
}

void tasks_thread(TaskReceiver tasks) {
    for (;;) {
        auto task = tasks.recv();
        if (!task) return;
        handle(std::move(*task));
    }
}

void start_tasks_thread(TaskReceiver tasks) {
    try {
        vantel_core::spawn_named("Tasks", [rx = std::move(tasks)]() mutable { tasks_thread(std::move(rx)); })
            .detach();
    } catch (const std::system_error& e) {
        vantel_core::fatal(fmt::format("the \"Tasks\" thread could not start: {}", e.what()));
    }
}

}  // namespace vantel::tasks
