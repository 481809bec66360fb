#pragma once
// Files dropped on the window, routed by their extension: a project is opened, a tracker module
// imported, an audio file loaded into the sampler or slot table under the pointer, and anything
// else only logged (target `vantel::file_drop`).
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vantel/layout/module_panel_parts.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel_dsp/sample/slot_table.hpp"

namespace vantel::layout::module_panel {
struct ModulePanel;
}

namespace vantel::file_drop {

using layout::module_panel::AudioDropTarget;

enum class Route { Tracker, Project, Audio, Other };

// By the extension, compared without regard to case: "xm", "it", "mod", "s3m" import; "vntl"
// opens; "wav", "ogg", "mp3", "flac", "aiff" load audio. An extension that is not valid text, or
// none, is Other.
Route route_dropped(const std::filesystem::path& path);

// The file's name as the sample's name; "sample" when the path has none or it is not valid text.
std::string file_name(const std::filesystem::path& path);

// The grid cell a song dropped at a canvas point is laid out from: each coordinate over the
// 32-unit cell, rounded half away from zero and held to the 32-bit range; NaN gives 0.
std::array<std::int32_t, 2> song_anchor(graphics::Point point);

// What the panel offers an audio file at a canvas point: nothing unless the point lies on the
// panel as it is placed now (its edges included). A Machine or Roller takes files beside its
// cells for now, a KeyzoneSampler over its key zones, a Sampler as its sample; any other kind
// takes none.
std::optional<AudioDropTarget> audio_drop_target(const layout::module_panel::ModulePanel& panel, graphics::Point point);

// The audio files dropped on one module's slot table or key zones and not loaded yet, in drop
// order; the target is the first file's, which every later file of the batch follows.
struct SlotDropBatch {
    AudioDropTarget target;
    std::vector<std::filesystem::path> files;
    // The world generation the files were dropped on: a batch outliving its world loads nothing.
    std::uint64_t generation = 0;
};

// The slot table the loaded files of a batch make: a copy of `current` (none: an empty table)
// whose slots from `first` on (after the last one with `append`) take the samples in order, the
// table grown with default slots where a sample lands past its end. A filled slot keeps its
// volume, pan, choke group and mute.
vantel_dsp::sample::slot_table::SlotTable dropped_table(
    const vantel_dsp::sample::slot_table::SlotTable* current, bool append, std::size_t first,
    std::vector<std::pair<std::string, vantel_dsp::sample::data::SharedSample>> samples);

// The info lines of a drop that goes nowhere.
void log_over_nothing(const std::filesystem::path& path, float x, float y);
void log_not_audio(const std::filesystem::path& path);

}  // namespace vantel::file_drop
