#pragma once
// What the program remembers between runs that is not a setting: the window size, the recent
// projects, the browsers' and the preferences dock's layout and the spawn card's set. Read once
// at start-up (seeded from the settings file on a first run), written back when changed.
#include <filesystem>
#include <optional>
#include <vector>

#include "vantel/app/window_size.hpp"
#include "vantel/browser/host_style.hpp"
#include "vantel/files/project_kept.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/prefs/state.hpp"
#include "vantel/spawn_card/set.hpp"
#include "vantel_core/notation/path.hpp"

namespace vantel_core::paths {
class Paths;
}

namespace vantel::app_state {

using browser::floating::FloatingStyle;
using browser::sidebar::SidebarStyle;
using PrefsState = prefs::PrefsState;

inline constexpr std::size_t kMaxRecent = 8;

struct AppState {
    // A field whose value does not read (a window size without an area) takes its default, told
    // in the log; the others are kept, so one bad size never costs the recent projects.
    static constexpr bool keeps_readable_fields = true;
    std::optional<window_size::WindowSize> window_size;
    // Newest first, at most kMaxRecent, no two equal.
    std::vector<std::filesystem::path> recent;
    FloatingStyle floating_browser;
    SidebarStyle sidebar_browser;
    PrefsState preferences;
    spawn_card::Set in_place_set = spawn_card::Set::Used;

    template <class V>
    void fields(V& v) {
        v("window_size", window_size);
        v("recent", recent);
        v("floating_browser", floating_browser);
        v("sidebar_browser", sidebar_browser);
        v("preferences", preferences);
        v("in_place_set", in_place_set);
    }
    bool operator==(const AppState&) const = default;
};

// The app state at start-up: the state file when it exists (the default when it does not read);
// without one, what the settings file holds under the app state's names, marked dirty so that
// the state file is created at the next write-back.
saved::Saved<AppState> load(const vantel_core::paths::Paths& paths);

}  // namespace vantel::app_state
