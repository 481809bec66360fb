#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "vantel/files/saved.hpp"
#include "vantel/tasks/task.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/overload.hpp"
#include "vantel_core/thread.hpp"
#include "vantel_core/utf8.hpp"
#include "vantel_dsp/sample/data.hpp"
#include "vantel_dsp/sample/loader.hpp"
#include "vantel_dsp/sample/storage.hpp"

namespace vantel::tasks {

namespace {

constexpr const char* kTarget = "vantel::tasks";

void save_project(Task::SaveProject& task) {
    project::SaveSnapshot& snapshot = task.snapshot;
    const std::filesystem::path data_dir = project::data_dir(snapshot.project_path);
    // The files the project being replaced stored in its samples folder: the only ones this save
    // may take away, and only once the new project file is in place, so that a failed or killed
    // save leaves the old project with every sample it names.
    std::vector<project::SampleEntry> previous;
    if (auto on_disk = saved::load_from_file<project::Project>(snapshot.project_path))
        previous = std::move(on_disk->sample_entries);
    // The samples folder is made when the snapshot holds a sample and each sample is stored by
    // its codec and storage mode. An entry whose audio never loaded is saved as it was read.
    auto stored = vantel_dsp::sample::storage::store_samples(data_dir, std::move(snapshot.samples));
    snapshot.samples.clear();
    for (auto& entry : stored) snapshot.samples.emplace_back(std::move(entry), nullptr);
    project::Project project = project_of(snapshot);
    std::string why;
    if (!saved::save_to_file(project, snapshot.project_path, &why)) {
        // The write itself is logged by the writer; the UI must not take the project for saved.
        pump::send(task.reply,
                   pump::UiMsg{pump::UiMsg::SaveFailed{
                       snapshot.project_path, fmt::format("Can't save {}: {}", snapshot.project_path.string(), why)}});
        return;
    }
    vantel_dsp::sample::storage::remove_orphans(data_dir, previous, project.sample_entries);
}

// What a load gives: the data and, for an Ogg Vorbis entry, the bytes it was decoded from.
struct Loaded {
    vantel_dsp::sample::data::SampleData data;
    std::optional<std::vector<std::uint8_t>> ogg_bytes;
};

constexpr double kMiB = 1048576.0;

// The refusal of a sample that would take the world's samples past their budget.
vantel_core::Unexpected<vantel_core::Error> over_budget(std::uint64_t bytes, const SampleBudget& used,
                                                        std::uint64_t budget) {
    return vantel_core::err(fmt::format(
        "its {:.1f} MiB would take the project's samples past {:.0f} MiB (max_sample_mb; {:.1f} MiB are taken)",
        static_cast<double>(bytes) / kMiB, static_cast<double>(budget) / kMiB, static_cast<double>(used.used) / kMiB));
}

vantel_core::Result<Loaded> read_source(Task::LoadSample& task, const SampleBudget& used,
                                        const std::function<void(float)>& progress) {
    namespace sample = vantel_dsp::sample;
    const std::uint64_t room = task.budget == 0 ? UINT64_MAX : task.budget - std::min(task.budget, used.used);
    if (const auto* file = std::get_if<SampleSource::Path>(&task.source.v)) {
        auto loaded = sample::loader::load_sample_with_progress(file->path, file->max_bytes, progress);
        if (!loaded.ok()) return vantel_core::err(loaded.error().message());
        return Loaded{std::move(loaded).value(), std::nullopt};
    }
    const auto& entry = std::get<SampleSource::Entry>(task.source.v).entry;
    // A saved entry says how large it decodes: checked before anything is decoded.
    if (auto values = sample::data::checked_values(entry.frames, entry.channels)) {
        const std::uint64_t bytes = *values * sizeof(float);
        if (bytes > room) return over_budget(bytes, used, task.budget);
    }
    auto decoded = sample::storage::load_entry(entry, task.data_dir, progress);
    if (!decoded.ok()) return vantel_core::err(decoded.error());
    sample::storage::Decoded d = std::move(decoded).value();
    return Loaded{std::move(d.data), std::move(d.ogg_bytes)};
}

void load_sample(Task::LoadSample& task, SampleBudget& budget) {
    if (task.generation != budget.generation) budget = SampleBudget{task.generation, 0};
    auto report = [&](LoadProgress p) {
        if (task.progress) (void)task.progress->send(std::move(p));
    };
    const std::function<void(float)> fraction = [&](float f) { report(LoadProgress{f}); };
    report(LoadProgress{0.05f});
    auto loaded = [&]() -> vantel_core::Result<Loaded> {
        try {
            auto read = read_source(task, budget, fraction);
            // A file says how large it decodes only once decoded.
            if (read.ok() && task.budget != 0) {
                const std::uint64_t bytes = read.value().data.samples.size() * sizeof(float);
                if (budget.used + bytes > task.budget) return over_budget(bytes, budget, task.budget);
            }
            return read;
        } catch (const std::bad_alloc&) {
            return vantel_core::err(std::string("there is not enough memory to decode it"));
        }
    }();
    if (!loaded.ok()) {
        VANTEL_ERROR(kTarget, "Failed to load sample '{}': {}", task.name, loaded.error().message);
        report(LoadProgress{loaded.error().message});
        return;
    }
    budget.used += loaded.value().data.samples.size() * sizeof(float);
    report(LoadProgress{0.9f});
    auto data = std::make_shared<const vantel_dsp::sample::data::SampleData>(std::move(loaded.value().data));
    if (auto* entry = std::get_if<SampleSource::Entry>(&task.source.v)) {
        entry->entry.ogg_bytes = std::move(loaded.value().ogg_bytes);
        pump::send(task.reply,
                   pump::UiMsg{pump::UiMsg::SampleLoaded{std::move(entry->entry), std::move(data), task.generation}});
    } else {
        const std::string path = vantel_core::lossy_utf8(std::get<SampleSource::Path>(task.source.v).path.native());
        for (ModuleId target : task.targets)
            pump::send(task.reply, pump::UiMsg{pump::UiMsg::SampleForModule{task.name, path, data, task.generation,
                                                                            target, task.edit}});
    }
    report(LoadProgress{1.0f});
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

std::optional<std::filesystem::path> file_read_by(const Task::LoadSample& load) {
    if (const auto* file = std::get_if<SampleSource::Path>(&load.source.v)) return file->path;
    return vantel_dsp::sample::storage::stored_file(std::get<SampleSource::Entry>(load.source.v).entry, load.data_dir);
}

void handle(Task task, SampleBudget& budget) {
    std::visit(vantel_core::Overload{
                   [](Task::SaveProject& t) {
                       try {
                           save_project(t);
                       } catch (const std::bad_alloc&) {
                           const auto& path = t.snapshot.project_path;
                           VANTEL_ERROR(kTarget, "Can't save {}: out of memory", path.string());
                           pump::send(t.reply, pump::UiMsg{pump::UiMsg::SaveFailed{
                                                   path, fmt::format("Can't save {}: out of memory", path.string())}});
                       }
                   },
                   [&](Task::LoadSample& t) { load_sample(t, budget); },
                   // A settler that stopped waiting needs no answer.
                   [](Task::Settle& t) { (void)t.ack.try_send(vantel_core::Unit{}); }},
               task.v);
}

void handle(Task task) {
    SampleBudget budget;
    handle(std::move(task), budget);
}

void tasks_thread(TaskReceiver tasks) {
    SampleBudget budget;
    for (;;) {
        auto task = tasks.recv();
        if (!task) return;
        handle(std::move(*task), budget);
    }
}

void start_tasks_thread(TaskReceiver tasks) {
    try {
        vantel_core::spawn_named("Tasks", [rx = std::move(tasks)]() mutable { tasks_thread(std::move(rx)); }).detach();
    } catch (const std::system_error& e) {
        vantel_core::fatal(fmt::format("the \"Tasks\" thread could not start: {}", e.what()));
    }
}

}  // namespace vantel::tasks
