#pragma once
// The project file: the saved form of a patch, its records, the older link shape that is still
// read, and the data folder beside the file that holds the project's samples.
//
// Reading refuses a file that lists two modules under one id (cords would name the wrong one).
// `screen_view` replaces a `scale` or `view` that no view can take, and `screen_cords` drops the
// saved cords that name ports a kind does not have or modules the project lacks, each with a
// notice, before anything builds a view or a cord from them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantel/files/project_kept.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/module/cordman.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/sample/registry.hpp"
#include "vantel_dsp/sample/slot_table.hpp"
#include "vantel_panel_decl/grid.hpp"
#include "vantel_panel_decl/orient.hpp"

namespace vantel::project {

using vantel_core::ids::CrossEnd;
using vantel_core::ids::ModuleId;
using vantel_dsp::module::cordman::CordmanDto;
using vantel_dsp::modules::ModuleDiscriminants;
using vantel_panel_decl::grid::GridPos;
using vantel_panel_decl::orient::PortFlow;

using vantel_dsp::sample::registry::SampleEntry;
using vantel_dsp::sample::slot_table::SlotConfigDto;

// Two modules on one line: (provider, consumer) for the older links, (receiver, transmitter) for
// teleports.
struct ModulePair {
    ModuleId first;
    ModuleId second;
    template <class V>
    void items(V& v) {
        v(first);
        v(second);
    }
    bool operator==(const ModulePair&) const = default;
};

// A canvas point in canvas units, x then y.
struct ViewPoint {
    float x = 0.0f;
    float y = 0.0f;
    template <class V>
    void items(V& v) {
        v(x);
        v(y);
    }
    bool operator==(const ViewPoint&) const = default;
};

// A voice-hold or song-data link: `from` on the providing module's output side, `to` on the
// consuming module's input side.
struct CrossLink {
    CrossEnd from;
    CrossEnd to;
    template <class V>
    void fields(V& v) {
        v.required("from", from);
        v.required("to", to);
    }
    bool operator==(const CrossLink&) const = default;
};

struct ModuleState {
    ModuleDiscriminants discriminant{};
    // The kind's own state record in its one-line text form.
    std::string state;
    CordmanDto cordman;
    template <class V>
    void fields(V& v) {
        v.required("discriminant", discriminant);
        v.required("state", state);
        v.required("cordman", cordman);
    }
    bool operator==(const ModuleState&) const = default;

    // A module's id is the one its cords are saved under.
    ModuleId id() const { return cordman.module_id; }
};

struct ProjectModule {
    ModuleState module_state;
    GridPos panel_position;
    PortFlow port_flow = PortFlow::Forward;
    std::optional<SlotConfigDto> slot_config;
    template <class V>
    void fields(V& v) {
        v.required("module_state", module_state);
        v.required("panel_position", panel_position);
        v("port_flow", port_flow);
        v("slot_config", slot_config);
    }
    bool operator==(const ProjectModule&) const = default;
};

struct Project {
    std::vector<ProjectModule> modules;
    std::optional<float> scale;
    std::optional<ViewPoint> view;
    std::vector<ModulePair> voice_holds;
    std::vector<CrossLink> voice_hold_links;
    std::vector<ModulePair> song_data;
    std::vector<CrossLink> song_data_links;
    std::vector<SampleEntry> sample_entries;
    std::vector<ModulePair> teleports;
    template <class V>
    void fields(V& v) {
        v.required("modules", modules);
        v("scale", scale);
        v("view", view);
        v("voice_holds", voice_holds);
        v("voice_hold_links", voice_hold_links);
        v("song_data", song_data);
        v("song_data_links", song_data_links);
        v("sample_entries", sample_entries);
        v("teleports", teleports);
    }
    bool operator==(const Project&) const = default;
};

// The links of a project: `links` when it has any, else each older pair as a link on channel 0
// at both ends.
std::vector<std::pair<CrossEnd, CrossEnd>> cross_links(std::vector<CrossLink> links, std::vector<ModulePair> pairs);

// Drops every saved cord that names a port its module's kind does not have or a module the
// project does not hold, and gives a cord whose gain is not a finite number the gain 1.0;
// answers one notice per dropped cord or port list and per gain replaced.
std::vector<std::string> screen_cords(Project& project);

// Takes a `scale` or `view` that is not a finite number as absent (the view keeps its zoom,
// or centres on the patch) and brings a `scale` outside the canvas's zooms to the nearer end;
// answers one notice per field replaced, naming the field and its value.
std::vector<std::string> screen_view(Project& project);

// The data folder of a project file: its path without the extension.
std::filesystem::path data_dir(const std::filesystem::path& project_file);
// The folder of sample files inside a data folder.
std::filesystem::path samples_dir(const std::filesystem::path& data_dir);
inline constexpr std::string_view kSamplesFolder = "samples";

}  // namespace vantel::project

template <>
struct vantel_core::notation::Codec<vantel::project::Project> {
    static void write(Writer& w, const vantel::project::Project& p);
    static void read(Reader& r, vantel::project::Project& p);
};
