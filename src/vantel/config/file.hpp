#pragma once
// The settings file at start-up: the older flat layout first, then the current one, else the
// defaults (see `Saved::load_migrating`).
#include <filesystem>

#include "vantel/config/config.hpp"
#include "vantel/files/saved.hpp"

namespace vantel::config {

saved::Saved<Config> load_settings(const std::filesystem::path& path);

}  // namespace vantel::config
