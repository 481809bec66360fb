#pragma once
// What a save takes from the UI thread in one call: per module its kind, stored settings, the
// writer of its state text and its song, plus the links, samples, panels, cords and view. It is
// owned data or immutable data shared by reference count, so the "Tasks" thread can turn it into
// files while the user goes on editing.
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "vantel/files/project.hpp"
#include "vantel_dsp/module/arrived.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel_dsp::sample::data {
struct SampleData;
}

namespace vantel::project {

using vantel_dsp::module::arrived::ArrivedState;
using vantel_dsp::module::arrived::StoredSettings;
using vantel_dsp::song_data::SequencerPatternData;

struct ModuleDump {
    StoredSettings stored;
    std::shared_ptr<const ArrivedState> arrived;
    ModuleId module;
    std::shared_ptr<const SequencerPatternData> song;
    ModuleDiscriminants kind{};

    // The module's state text: its writer's record with the stored settings (and the song)
    // applied. Reads only the dump and what it shares, so any thread may call it.
    std::string write() const;
};

// One dump per registered module, in ascending identity. `registry.entries()` gives every
// module's identity and entry (with its `kind`) in that order, `introduced.arrived(id)` the
// module's state writer (and stops the program for a module never introduced),
// `params.stored_by_module()` every module's stored settings as a map by identity, and
// `songs.get(id)` a module's shared song or null.
template <class Registry, class Introduced, class Params, class Songs>
std::vector<ModuleDump> module_dumps(const Registry& registry, const Introduced& introduced, const Params& params,
                                     const Songs& songs) {
    auto stored = params.stored_by_module();
    std::vector<ModuleDump> dumps;
    dumps.reserve(registry.entries().size());
    for (const auto& [id, entry] : registry.entries()) {
        ModuleDump d;
        if (auto it = stored.find(id); it != stored.end()) d.stored = std::move(it->second);
        d.arrived = introduced.arrived(id);
        d.module = id;
        d.song = songs.get(id);
        d.kind = entry.kind;
        dumps.push_back(std::move(d));
    }
    return dumps;
}

// The visible canvas area in window pixels.
struct CanvasRect {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The canvas point at the centre of the visible area, for a zoom and a view offset in canvas units.
ViewPoint view_point(const CanvasRect& canvas, float zoom, float offset_x, float offset_y);

// The payload of a project save.
struct SaveSnapshot {
    std::filesystem::path project_path;
    std::vector<ModuleDump> module_dumps;
    std::vector<CrossLink> voice_hold_links;
    std::vector<CrossLink> song_data_links;
    std::vector<ModulePair> teleports;
    std::vector<std::pair<SampleEntry, std::shared_ptr<const vantel_dsp::sample::data::SampleData>>> samples;
    std::map<ModuleId, GridPos> panel_positions;
    std::map<ModuleId, PortFlow> port_flows;
    std::map<ModuleId, CordmanDto> cordmans;
    std::map<ModuleId, SlotConfigDto> slot_configs;
    ViewPoint view;
    float scale = 1.0f;
};

}  // namespace vantel::project
