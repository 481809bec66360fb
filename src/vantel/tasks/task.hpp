#pragma once
// The jobs of the "Tasks" thread, which does the slow file work away from the UI thread: saving
// the project, loading samples, and answering a settle once everything sent before it is done.
// Tasks travel on one unbounded channel (`TaskQueue`) and are handled strictly in sending order.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/files/project.hpp"
#include "vantel/files/snapshot.hpp"
#include "vantel/pump/ui_msg.hpp"
#include "vantel_core/chan/channel.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/result.hpp"

namespace vantel::tasks {

using vantel_core::ids::ModuleId;

// What a sampler display is told while its sample loads: a fraction from 0 to 1, or the text of
// the failure.
struct LoadProgress {
    std::variant<float, std::string> v;
};
using ProgressSender = vantel_core::chan::Sender<LoadProgress>;

// What a sample load reads.
struct SampleSource {
    // An audio file, read only up to `max_bytes`.
    struct Path {
        std::filesystem::path path;
        std::uint64_t max_bytes = 0;
    };
    // A saved sample entry; its storage says where the bytes are.
    struct Entry {
        project::SampleEntry entry;
    };
    std::variant<Path, Entry> v;
};

struct Task {
    struct SaveProject {
        project::SaveSnapshot snapshot;
        // Where a failed write is told.
        pump::UiSender reply;
    };
    struct LoadSample {
        pump::UiSender reply;
        std::optional<ProgressSender> progress;
        // The project's data folder.
        std::filesystem::path data_dir;
        // The modules that are to play the sample of a plain file.
        std::vector<ModuleId> targets;
        // The sample's display name, in replies and messages.
        std::string name;
        SampleSource source;
        // Copied into every reply, so that the UI can drop answers for an older world.
        std::uint64_t generation = 0;
        // The bytes the decoded samples of one world may take in all (`max_sample_mb`); 0 for
        // no limit. A load that would go past it is refused.
        std::uint64_t budget = 0;
        // The user gave the targets this file: every reply says so (`SampleForModule::edit`).
        bool edit = false;
    };
    // Answered once every task sent before it is done.
    struct Settle {
        vantel_core::chan::OneSender<vantel_core::Unit> ack;
    };
    std::variant<SaveProject, LoadSample, Settle> v;
};

using TaskSender = vantel_core::chan::Sender<Task>;
using TaskReceiver = vantel_core::chan::Receiver<Task>;

// The TaskQueue: unbounded, multi-producer, in order.
inline std::pair<TaskSender, TaskReceiver> task_queue() { return vantel_core::chan::channel<Task>(); }

// Handles tasks in order until every sender is gone.
void tasks_thread(TaskReceiver tasks);
// Starts the "Tasks" thread, detached; nothing joins it. A thread that cannot start is fatal.
void start_tasks_thread(TaskReceiver tasks);

// The file a sample load reads, if any (an embedded entry reads none).
std::optional<std::filesystem::path> file_read_by(const Task::LoadSample& load);

// What the sample loads of the newest world have decoded so far, against their budget.
struct SampleBudget {
    std::uint64_t generation = 0;
    std::uint64_t used = 0;
};

// Handles one task completely; the sample loads count against `budget`, a load of a newer
// world starting it afresh. Running out of memory fails the task with a message, never the
// thread.
void handle(Task task, SampleBudget& budget);
// The same with a budget of its own.
void handle(Task task);

// The project file a save snapshot gives: the placed modules in dump order with their state
// text, cords, port flow and slot configuration, the links, the samples and the view. Takes the
// cords and slot configurations out of the snapshot.
project::Project project_of(project::SaveSnapshot& snapshot);

}  // namespace vantel::tasks
