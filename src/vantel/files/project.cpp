/*
 * Converts a patch's project record to and from text and weeds out saved values that no view or
 * cord could use. Reading parses into a fresh record, refuses repeated module ids, then replaces
 * the caller's record whole. Screening is not part of reading: a caller runs it on the record
 * afterwards, and it edits in place and answers what it changed as sentences. Cord screening looks
 * modules up by id, so it leans on the uniqueness that reading has checked.
 */
#include "vantel/files/project.hpp"

#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "vantel/utils/zoom.hpp"

namespace vantel::project {

namespace {
using vantel_core::ids::InputAddr;
using vantel_core::ids::OutputAddr;
namespace kinds = vantel_dsp::modules;

// The plain field list, read before the project is checked as a whole.
struct ProjectFields {
    static constexpr const char* record_name = "Project";
    // A reference, not a copy: reading through this wrapper fills the caller's project directly.
    Project& project;
    template <class V>
    void fields(V& v) {
        project.fields(v);
    }
};
}  // namespace

// The two shapes are never merged: one entry in `links` is enough for `pairs` to be ignored. The
// pair (3, 7) becomes a link from {3, 0} to {7, 0}, so the provider has to come first in it.
std::vector<std::pair<CrossEnd, CrossEnd>> cross_links(std::vector<CrossLink> links, std::vector<ModulePair> pairs) {
    std::vector<std::pair<CrossEnd, CrossEnd>> out;
    if (!links.empty()) {
        out.reserve(links.size());
        for (CrossLink& l : links) out.emplace_back(l.from, l.to);
        return out;
    }
    out.reserve(pairs.size());
    for (const ModulePair& p : pairs) out.emplace_back(CrossEnd{p.first, 0}, CrossEnd{p.second, 0});
    return out;
}

std::vector<std::string> screen_cords(Project& project) {
    std::map<ModuleId, ModuleDiscriminants> kind_of;
    // Every module is entered before any cord is checked, because a cord may name a module that
    // stands later in the list.
    for (const ProjectModule& m : project.modules) kind_of.emplace(m.module_state.id(), m.module_state.discriminant);

    std::vector<std::string> notices;
    for (ProjectModule& m : project.modules) {
        const ModuleId id = m.module_state.id();
        const ModuleDiscriminants kind = m.module_state.discriminant;
        CordmanDto& dto = m.module_state.cordman;
        const std::string_view kind_name = kinds::as_ref(kind);

        const std::uint64_t inputs = kinds::input_count(kind);
        // Trimming comes first, so each index `i` below is a real input of this kind. With 2
        // inputs and 4 saved lists, lists 2 and 3 go under a single notice; a shorter list stays
        // short.
        if (dto.inputs.size() > inputs) {
            notices.push_back(fmt::format("module {} ({}) has cords saved on inputs it does not have; they are dropped",
                                          id.value, kind_name));
            dto.inputs.resize(inputs);
        }
        for (std::size_t i = 0; i < dto.inputs.size(); ++i) {
            auto& list = dto.inputs[i];
            // The predicate also writes the notice. It runs exactly once per cord, so no cord is
            // reported twice.
            std::erase_if(list, [&](const vantel_dsp::module::cordman::InputCordDto& c) {
                const OutputAddr& src = c.src;
                auto found = kind_of.find(src.module_id);
                const char* why = nullptr;
                // The missing module is tested first, since the port test reads `found->second`.
                // Ports count from 0: a kind with 2 outputs takes 0 and 1 and refuses 2.
                if (found == kind_of.end())
                    why = "a module the project does not hold";
                else if (src.port_idx.value >= kinds::output_count(found->second))
                    why = "an output its module does not have";
                if (why == nullptr) return false;
                notices.push_back(fmt::format("the cord from {}:{} to {}:{} names {}; it is dropped",
                                              src.module_id.value, src.port_idx.value, id.value, i, why));
                return true;
            });
            // A gain that is not a finite number would carry NaN into everything downstream.
            for (auto& c : list) {
                // Dropped cords are already gone here, so none gets a second notice about its
                // gain.
                if (std::isfinite(c.coef)) continue;
                notices.push_back(
                    fmt::format("the cord from {}:{} to {}:{} had a gain that was not a finite number; it is 1.0",
                                c.src.module_id.value, c.src.port_idx.value, id.value, i));
                c.coef = 1.0f;
            }
        }

        const std::uint64_t outputs = kinds::output_count(kind);
        if (dto.outputs.size() > outputs) {
            notices.push_back(fmt::format(
                "module {} ({}) has cords saved on outputs it does not have; they are dropped", id.value, kind_name));
            dto.outputs.resize(outputs);
        }
        // The far end of these cords is an input, so its port is held against the input count of
        // the other module's kind. Nothing here compares these lists with the input lists above.
        for (std::size_t o = 0; o < dto.outputs.size(); ++o) {
            auto& list = dto.outputs[o];
            std::erase_if(list, [&](const InputAddr& dst) {
                auto found = kind_of.find(dst.module_id);
                const char* why = nullptr;
                if (found == kind_of.end())
                    why = "a module the project does not hold";
                else if (dst.port_idx.value >= kinds::input_count(found->second))
                    why = "an input its module does not have";
                if (why == nullptr) return false;
                notices.push_back(fmt::format("the cord from {}:{} to {}:{} names {}; it is dropped", id.value, o,
                                              dst.module_id.value, dst.port_idx.value, why));
                return true;
            });
        }
    }
    return notices;
}

std::vector<std::string> screen_view(Project& project) {
    // As the file writes them: NaN, inf, -1.0.
    const auto text = [](const auto& v) {
        auto t = vantel_core::notation::to_compact(v);
        return t ? std::move(t).value() : std::string("?");
    };
    namespace zoom = utils::zoom;
    std::vector<std::string> notices;
    // A zoom or centre that is not a number would poison every position derived from it.
    if (project.scale && !std::isfinite(*project.scale)) {
        notices.push_back(fmt::format("scale is {}, not a zoom; the view keeps its zoom", text(*project.scale)));
        project.scale.reset();
    } else if (project.scale && zoom::clamp(*project.scale) != *project.scale) {
        // Only finite zooms get this far. NaN is unequal even to itself, so without the test above
        // it would pass for a zoom out of range.
        const float kept = zoom::clamp(*project.scale);
        notices.push_back(fmt::format("scale is {}, outside the zooms from {} to {}; using {}", text(*project.scale),
                                      text(zoom::kMin), text(zoom::kMax), text(kept)));
        // Assigned after the notice is made, because the notice quotes the old value.
        project.scale = kept;
    }
    // One bad coordinate discards the whole point; a finite point is kept however far out it lies.
    if (project.view && !(std::isfinite(project.view->x) && std::isfinite(project.view->y))) {
        notices.push_back(fmt::format("view is ({}, {}), not a point on the canvas; the view centres on the patch",
                                      text(project.view->x), text(project.view->y)));
        project.view.reset();
    }
    return notices;
}

std::filesystem::path data_dir(const std::filesystem::path& project_file) {
    std::filesystem::path dir = project_file;
    // Only the last extension goes: `set/take.2.abc` gives `set/take.2`.
    dir.replace_extension();
    return dir;
}

std::filesystem::path samples_dir(const std::filesystem::path& data_dir) { return data_dir / kSamplesFolder; }

}  // namespace vantel::project

namespace vantel_core::notation {

void Codec<vantel::project::Project>::write(Writer& w, const vantel::project::Project& p) {
    // The field list serves reading as well as writing and so needs a non-const project. The cast
    // relies on the writer only looking at the fields.
    const vantel::project::ProjectFields plain{const_cast<vantel::project::Project&>(p)};
    write_value(w, plain);
}

void Codec<vantel::project::Project>::read(Reader& r, vantel::project::Project& p) {
    using namespace vantel::project;
    // Blanks are skipped before the offset is taken, so a repeated id is reported at the first
    // character of the record.
    const std::size_t at = (r.skip_space(), r.offset());
    Project read;
    ProjectFields plain{read};
    read_value(r, plain);

    // `insert` answers false in `second` for an id already present: modules 4, 7, 4 fail at the
    // third.
    std::set<ModuleId> seen;
    for (const ProjectModule& m : read.modules)
        if (!seen.insert(m.module_state.id()).second)
            r.fail_at(at, fmt::format("the project lists module {} twice", m.module_state.id().value));

    p = std::move(read);
}

}  // namespace vantel_core::notation
