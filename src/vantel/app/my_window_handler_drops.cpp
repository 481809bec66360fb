// Files dropped on the window: where a dragged file would land, and where a dropped one goes.
#include <cstdint>
#include <optional>
#include <variant>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/file_drop/file_drop.hpp"

namespace vantel {

namespace fs = std::filesystem;

void MyWindowHandler::aim_drop() { aim_drop(*window_); }

void MyWindowHandler::aim_drop(window_helper_shim::WindowHelper& window) {
    // SDL hears no motion while another program drags a file over the window: the pointer and the
    // keys are asked of the system.
    if (const auto p = window.pointer_in_window())
        drop_aim = {static_cast<float>(p->first) / view_.zoom, static_cast<float>(p->second) / view_.zoom};
    else
        drop_aim = {view_.pointer.x, view_.pointer.y};
    drop_track_axis = window.modifiers_now().shift
                          ? vantel_dsp::formats::extract::TrackAxis::Channel
                          : track_axis_override_.value_or(files_.settings.value().engine.track_axis);
    const graphics::Point at{drop_aim.x + view_.pan.x, drop_aim.y + view_.pan.y};
    for (auto& [id, panel] : world_.panels) panel.drop_aim = file_drop::audio_drop_target(panel, at);
}

void MyWindowHandler::clear_drop_aim() {
    for (auto& [id, panel] : world_.panels) panel.drop_aim.reset();
}

std::array<std::int32_t, 2> MyWindowHandler::drop_anchor() const {
    return file_drop::song_anchor({drop_aim.x + view_.pan.x, drop_aim.y + view_.pan.y});
}

void MyWindowHandler::on_file_dropped(const fs::path& path) {
    switch (file_drop::route_dropped(path)) {
        case file_drop::Route::Tracker: import_song(path, drop_track_axis, drop_anchor()); return;
        case file_drop::Route::Project:
            discard_then(DocumentStep{DocumentStep::Open{document::DocumentPath(path)}});
            return;
        case file_drop::Route::Audio: break;
        case file_drop::Route::Other: file_drop::log_not_audio(path); return;
    }
    const graphics::Point at{drop_aim.x + view_.pan.x, drop_aim.y + view_.pan.y};
    // The map runs in ascending module id: of two overlapping panels the older takes the file.
    for (const auto& [id, panel] : world_.panels) {
        const std::optional<file_drop::AudioDropTarget> target = file_drop::audio_drop_target(panel, at);
        if (!target) continue;
        if (std::holds_alternative<file_drop::AudioDropTarget::Sampler>(target->v)) {
            // The sampler display shows the load and takes its progress.
            const std::uint64_t limit = files_.settings.value().engine.max_sample_bytes();
            send_task(tasks::Task{tasks::Task::LoadSample{
                .reply = ui_sender_,
                .progress = world_.panels.at(id).start_loading(file_drop::file_name(path)),
                .data_dir = project::data_dir(document_.target(paths_)),
                .targets = {id},
                .name = file_drop::file_name(path),
                .source = tasks::SampleSource{tasks::SampleSource::Path{path, limit}},
                .generation = generation_,
                .budget = limit,
                .edit = true,
            }});
        } else {
            // A later file on the same module joins the batch and lands where the first one aimed;
            // a batch left from a replaced world starts over.
            auto& batch = slot_drops_.try_emplace(id, file_drop::SlotDropBatch{*target, {}, generation_}).first->second;
            if (batch.generation != generation_) batch = file_drop::SlotDropBatch{*target, {}, generation_};
            batch.files.push_back(path);
        }
        return;
    }
    file_drop::log_over_nothing(path, at.x, at.y);
}

}  // namespace vantel
