/*
 * Turns two short lists into a Project in memory, without a file or a running engine. The modules
 * are added first, because a cord is attached by looking up its two ends among them. Each end
 * keeps its own record of the cord, and the `saved` mark leaves one of them out, which gives a
 * project whose two sides disagree.
 */
#pragma once
// Small projects written in a line each: modules by id and kind, cords between their ports. Both
// ends of every cord are saved the way a real save writes them, unless a cord is marked as saved
// on one side only.
#include <cstdint>
#include <string>
#include <vector>

#include "vantel/files/project.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel_test {

using vantel::project::ModulePair;
using vantel::project::Project;
using vantel::project::ProjectModule;
using vantel_core::ids::CordId;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using vantel_dsp::modules::ModuleDiscriminants;
using K = vantel_dsp::modules::ModuleDiscriminants;

inline ModuleId M(std::uint64_t v) { return ModuleId{v}; }

struct ModSpec {
    std::uint64_t id;
    ModuleDiscriminants kind;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Empty: the kind's own default settings.
    std::string state = {};
};

enum class Saved { Both, OnlyDestination, OnlySource };

// `out` and `in` are port indices counted from zero. The coefficient is kept with the
// destination's record, so a cord saved as OnlySource loses it.
struct CordSpec {
    std::uint64_t from;
    std::uint64_t out;
    std::uint64_t to;
    std::uint64_t in;
    float coef = 1.0f;
    Saved saved = Saved::Both;
};

// A cord is identified by its two ends alone; specs that differ in `coef` or `saved` give the same
// id.
inline CordId cord_id(const CordSpec& c) { return CordId{OutputAddr{M(c.from), {c.out}}, InputAddr{M(c.to), {c.in}}}; }
inline CordId cord_id(std::uint64_t from, std::uint64_t out, std::uint64_t to, std::uint64_t in) {
    return cord_id(CordSpec{from, out, to, in});
}

inline Project project_of(const std::vector<ModSpec>& mods, const std::vector<CordSpec>& cords) {
    Project p;
    for (const ModSpec& m : mods) {
        ProjectModule pm;
        pm.module_state.discriminant = m.kind;
        // The defaults come from a module created just to be dumped.
        pm.module_state.state = m.state.empty() ? vantel_dsp::modules::Module::create(m.kind, M(m.id)).dump() : m.state;
        pm.module_state.cordman.module_id = M(m.id);
        pm.panel_position = {m.x, m.y};
        p.modules.push_back(std::move(pm));
    }
    // Gives the first module with this id, or null, and a cord then skips that end silently. The
    // pointer leads into p.modules, so no module may be added while one is in use.
    auto find = [&](std::uint64_t id) -> vantel::project::CordmanDto* {
        for (auto& pm : p.modules)
            if (pm.module_state.id() == M(id)) return &pm.module_state.cordman;
        return nullptr;
    };
    for (const CordSpec& c : cords) {
        if (c.saved != Saved::OnlySource)
            if (auto* dst = find(c.to)) {
                // Grows the list to reach the port: input 2 on an empty list gives three slots,
                // the first two without cords. The list never shrinks, and further cords to the
                // same input are appended.
                if (dst->inputs.size() <= c.in) dst->inputs.resize(c.in + 1);
                dst->inputs[c.in].push_back({OutputAddr{M(c.from), {c.out}}, c.coef});
            }
        if (c.saved != Saved::OnlyDestination)
            if (auto* src = find(c.from)) {
                if (src->outputs.size() <= c.out) src->outputs.resize(c.out + 1);
                src->outputs[c.out].push_back(InputAddr{M(c.to), {c.in}});
            }
    }
    return p;
}

}  // namespace vantel_test
