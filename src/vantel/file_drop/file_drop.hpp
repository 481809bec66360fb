#pragma once
// Files dropped on the window, routed by their extension: a project is opened, a tracker module
// imported, an audio file loaded into the sampler or slot table under the pointer, and anything
// else only logged (target `vantel::file_drop`).
#include <filesystem>
#include <string>

namespace vantel::file_drop {

enum class Route { Tracker, Project, Audio, Other };

// By the extension, compared without regard to case: "xm", "it", "mod", "s3m" import; "vntl"
// opens; "wav", "ogg", "mp3", "flac", "aiff" load audio. An extension that is not valid text, or
// none, is Other.
Route route_dropped(const std::filesystem::path& path);

// The file's name as the sample's name; "sample" when the path has none or it is not valid text.
std::string file_name(const std::filesystem::path& path);

// The info lines of a drop that goes nowhere.
void log_over_nothing(const std::filesystem::path& path, float x, float y);
void log_not_audio(const std::filesystem::path& path);

}  // namespace vantel::file_drop
