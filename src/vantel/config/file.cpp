/*
 * Loads the settings through `load_migrating`, naming `LegacyConfig` as the older type and
 * `Config::from` as the step to the current one.
 */
#include "vantel/config/file.hpp"

#include "vantel/config/legacy.hpp"

namespace vantel::config {

saved::Saved<Config> load_settings(const std::filesystem::path& path) {
    return saved::Saved<Config>::load_migrating<legacy::LegacyConfig>(
        path, [](legacy::LegacyConfig&& older) { return Config::from(std::move(older)); });
}

}  // namespace vantel::config
