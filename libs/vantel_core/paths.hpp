#pragma once
// Where the program keeps its files: a configuration folder for the settings files and a data
// folder for the default project, its companion folder and the crash reports. Only composes
// paths; it creates no folder and opens no file.
#include <filesystem>
#include <optional>
#include <string>

namespace vantel_core::paths {

class Paths {
public:
    // The per-user folders: the XDG configuration and data homes, each followed by
    // "fenwa/Vantel". When no per-user folder can be named, both are the current folder, with a
    // warning that names it.
    static Paths platform();
    // The same from given environment values (unset or empty: nullopt). Relative XDG values are
    // ignored, as the XDG rules ask.
    static Paths from_environment(const std::optional<std::string>& xdg_config_home,
                                  const std::optional<std::string>& xdg_data_home,
                                  const std::optional<std::string>& home);
    // Every file and folder directly in the one given folder (--app-dir).
    static Paths rooted(std::filesystem::path root);

    const std::filesystem::path& config_dir() const noexcept { return config_; }
    const std::filesystem::path& data_dir() const noexcept { return data_; }

    std::filesystem::path state_file() const { return config_ / "vantel-state.vset"; }
    std::filesystem::path usage_file() const { return config_ / "vantel-usage.vset"; }
    std::filesystem::path config_file() const { return config_ / "vantel-config.vset"; }
    std::filesystem::path keymap_file() const { return config_ / "vantel-keymap.vset"; }
    std::filesystem::path mousemap_file() const { return config_ / "vantel-mousemap.vset"; }
    std::filesystem::path cord_tuning_file() const { return config_ / "vantel-cord-tuning.vset"; }
    std::filesystem::path shadow_tuning_file() const { return config_ / "vantel-shadow-tuning.vset"; }
    std::filesystem::path project_file() const { return data_ / "vantel-project.vntl"; }
    std::filesystem::path project_data_dir() const { return data_ / "vantel-project"; }
    std::filesystem::path crash_reports_dir() const { return data_ / "crash-reports"; }

private:
    Paths(std::filesystem::path config, std::filesystem::path data)
        : config_(std::move(config)), data_(std::move(data)) {}

    std::filesystem::path config_;
    std::filesystem::path data_;
};

}  // namespace vantel_core::paths
