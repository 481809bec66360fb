#pragma once
// The cord-tuning file as a saved value.
#include <filesystem>

#include "vantel/cord/tuning_notation.hpp"  // every user of Saved<RouteTuning> must see its codecs
#include "vantel/files/saved.hpp"

namespace vantel::cord {

// The cord-tuning file; a missing or unreadable file gives the defaults, clean.
saved::Saved<RouteTuning> load_tuning(const std::filesystem::path& path);

}  // namespace vantel::cord
