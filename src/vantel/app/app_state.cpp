#include "vantel/app/app_state.hpp"

#include "vantel_core/paths.hpp"

namespace vantel::app_state {

saved::Saved<AppState> load(const vantel_core::paths::Paths& paths) {
    const std::filesystem::path config = paths.config_file();
    // The settings file read as an app state: its other sections are skipped as unknown fields.
    return saved::Saved<AppState>::load_seeded(paths.state_file(),
                                               [&] { return saved::read_silently<AppState>(config); });
}

}  // namespace vantel::app_state
