#pragma once
// The saved files the window handler owns, with the settings as they stood at start-up and the
// one time of the last write-back pass. A pass writes the dirty files in a fixed order:
// settings, app state, cord tuning, shadow tuning, usage, key map, mouse map.
#include <string>
#include <vector>

#include "vantel/app/app_state.hpp"
#include "vantel/config/config.hpp"
#include "vantel/config/setting.hpp"
#include "vantel/cord/tuning_file.hpp"
#include "vantel/elevation/tuning_notation.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/keymap/persist.hpp"
#include "vantel/mousemap/persist.hpp"
#include "vantel/usage/usage.hpp"

namespace vantel {

struct SavedFiles {
    saved::Saved<config::Config> settings;
    // What the settings rows that wait for the next launch compare with.
    config::Config started;
    saved::Saved<app_state::AppState> app_state;
    saved::Saved<cord::RouteTuning> cord_tuning;
    saved::Saved<elevation::tuning::ShadowTuning> shadow_tuning;
    saved::Saved<usage::Usage> usage;
    saved::Saved<keymap::KeyMap> keymap;
    saved::Saved<mousemap::MouseMap> mousemap;
    saved::WriteBack clock;

    SavedFiles(saved::Saved<config::Config> settings_file, saved::Saved<app_state::AppState> state,
               saved::Saved<cord::RouteTuning> cord, saved::Saved<elevation::tuning::ShadowTuning> shadow,
               saved::Saved<usage::Usage> usage_file, saved::Saved<keymap::KeyMap> keys,
               saved::Saved<mousemap::MouseMap> mouse, saved::WriteBack::Clock::time_point created)
        : settings(std::move(settings_file)),
          started(settings.value()),
          app_state(std::move(state)),
          cord_tuning(std::move(cord)),
          shadow_tuning(std::move(shadow)),
          usage(std::move(usage_file)),
          keymap(std::move(keys)),
          mousemap(std::move(mouse)),
          clock(created) {}

    // At a frame or background tick taken at `now`: when a file is dirty and more than 2 seconds
    // have passed since the last pass, writes every dirty file in order and answers true.
    bool write_back(saved::WriteBack::Clock::time_point now) {
        return clock.pass(now, settings, app_state, cord_tuning, shadow_tuning, usage, keymap, mousemap);
    }
    // At the orderly exit: every dirty file, whatever the time.
    void shutdown() {
        saved::WriteBack::shutdown(settings, app_state, cord_tuning, shadow_tuning, usage, keymap, mousemap);
    }

    // What reading the files logged of those that were read in part or not at all, file by file
    // in the write-back order; a file not read yet (the cord tuning of a run that drew no cord)
    // has told nothing.
    std::vector<std::string> told() const {
        std::vector<std::string> all;
        auto add = [&](const auto& file) { all.insert(all.end(), file.told().begin(), file.told().end()); };
        add(settings);
        add(app_state);
        add(cord_tuning);
        add(shadow_tuning);
        add(usage);
        add(keymap);
        add(mousemap);
        return all;
    }

    config::setting::Models models() const {
        return config::setting::Models{&settings.value(), &cord_tuning.value(), &shadow_tuning.value(), &keymap.value(),
                                       &mousemap.value()};
    }
    config::setting::ModelsMut models_mut() {
        return config::setting::ModelsMut{&settings, &cord_tuning, &shadow_tuning, &keymap, &mousemap};
    }
};

}  // namespace vantel
