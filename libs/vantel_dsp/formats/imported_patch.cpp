/*
 * Collects the modules and cords of an import and works out which signal connections remain once
 * teleports are taken away. PatchLists appends in creation order and hands back ids, which cords
 * then use as their ends. The tracing relies on the cords and the receiver-transmitter pairs
 * together.
 */
#include "vantel_dsp/formats/imported_patch.hpp"

#include <map>

namespace vantel_dsp::formats::import {

using modules::Module;
using modules::ModuleDiscriminants;

ModuleId PatchLists::add(ModuleDiscriminants kind, GridPos at, PortFlow flow) {
    return add(Module::create(kind, ids.take()), at, flow);
}

ModuleId PatchLists::add(Module m, GridPos at, PortFlow flow) {
    // Read before the move below empties the module.
    const ModuleId id = m.id();
    modules.push_back(ImportedModule{std::move(m), id, at, flow});
    return id;
}

void PatchLists::cord(ModuleId from, std::uint64_t output, ModuleId to, std::uint64_t input,
                      std::optional<float> gain) {
    cords.push_back(ImportedCord{gain, output_of(from, output), input_of(to, input)});
}

// A linear search. The reference points into `modules`, so a later add may invalidate it.
Module& PatchLists::module(ModuleId id) {
    for (auto& m : modules)
        if (m.id == id) return m.module;
    vantel_core::fatal("an import's module is looked up only after it is made");
}

std::vector<CordId> ImportedPatch::engine_connections() const {
    std::map<ModuleId, ModuleDiscriminants> kinds;
    for (const auto& m : modules) kinds.emplace(m.id, m.module.kind());
    auto is = [&](ModuleId id, ModuleDiscriminants kind) {
        const auto k = kinds.find(id);
        return k != kinds.end() && k->second == kind;
    };
    std::map<ModuleId, ModuleId> transmitter_of;
    for (const auto& [rx, tx] : teleports) transmitter_of.emplace(rx, tx);
    std::map<InputAddr, OutputAddr> feeding;
    // Keyed by input, so if two cords enter one input, the first is the one traced.
    for (const auto& c : cords) feeding.emplace(c.to, c.from);

    std::vector<CordId> out;
    for (const auto& c : cords) {
        if (is(c.to.module_id, ModuleDiscriminants::TeleTx) || is(c.to.module_id, ModuleDiscriminants::TeleRx))
            continue;
        OutputAddr src = c.from;
        bool carried = true;
        // A receiver may be fed by another receiver's output, hence the loop. Without a ring a
        // chain visits each pair at most once, so with three pairs a fourth hop proves a ring.
        for (std::size_t hops = 0; carried && is(src.module_id, ModuleDiscriminants::TeleRx); ++hops) {
            VANTEL_ASSERT(hops < teleports.size(), "a ring of teleports carries nothing");
            const auto tx = transmitter_of.find(src.module_id);
            // For example, a cord from receiver output 1 looks up what enters input 1 of the
            // paired transmitter, and that source replaces the receiver. An unpaired receiver or
            // an unfed input drops the cord.
            const auto fed =
                tx == transmitter_of.end() ? feeding.end() : feeding.find(input_of(tx->second, src.port_idx.value));
            if (fed == feeding.end())
                carried = false;
            else
                src = fed->second;
        }
        if (carried) out.push_back(CordId{src, c.to});
    }
    return out;
}

}  // namespace vantel_dsp::formats::import
