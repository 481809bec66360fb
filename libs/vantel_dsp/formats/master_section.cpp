/*
 * Sums the row outputs and wires the result left to right through a single chain, adding its
 * modules and cords to the caller's `PatchLists`. Two cursors carry the work: `x` moves right by
 * the width of each placed panel, and `end` names the output that the next stage takes at input 0.
 * An optional stage that is left out changes neither, so the following stage joins directly to
 * whatever came before.
 */
#include "vantel_dsp/formats/master_section.hpp"

#include <algorithm>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/formats/patch_layout.hpp"

namespace vantel_dsp::formats::import {

using modules::Module;
using K = modules::ModuleDiscriminants;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

namespace {

constexpr std::size_t mixer_inputs = 32;

// A module of the kind with the next identifier, fed at input 0 from `from`.
ModuleId stage(PatchLists& lists, Module m, GridPos at, OutputAddr from) {
    // `m` is moved into the lists here, so its parameters must be set before the call.
    const ModuleId id = lists.add(std::move(m), at);
    lists.cord(from.module_id, from.port_idx.value, id, 0);
    return id;
}

}  // namespace

MasterSection wire_master_section(const std::vector<OutputAddr>& row_outputs, std::int32_t x, std::int32_t y,
                                  bool without_global_volume, MasterHighPass high_pass, PatchLists& lists) {
    // With no rows nothing is added to `lists`, and `built` stays false.
    if (row_outputs.empty()) return {};
    constexpr const char* fixed = "a chain is built from panels of a fixed width";
    std::vector<OutputAddr> outputs = row_outputs;
    // Each pass replaces up to 32 outputs with one: 70 rows give mixers of 32, 32 and 6 inputs,
    // whose 3 outputs then fit the final mixer.
    while (outputs.size() > mixer_inputs) {
        const std::int32_t mixer_w = panel_width(K::Mixer, "a mixer panel has a fixed width");
        std::vector<OutputAddr> next;
        std::int32_t yy = y;
        for (std::size_t at = 0; at < outputs.size(); at += mixer_inputs) {
            const std::size_t n = std::min(mixer_inputs, outputs.size() - at);
            const ModuleId mixer = lists.add(K::Mixer, {x, yy});
            for (std::size_t k = 0; k < n; ++k)
                lists.cord(outputs[at + k].module_id, outputs[at + k].port_idx.value, mixer, k);
            next.push_back(output_of(mixer, 0));
            // The step down grows with the inputs used: 65 for a full mixer, and at least 5 even
            // for a single input.
            yy += 2 * static_cast<std::int32_t>(std::max<std::size_t>(n, 2)) + 1;
        }
        outputs = std::move(next);
        x += mixer_w;
    }
    const ModuleId mixer = lists.add(K::Mixer, {x, y});
    for (std::size_t k = 0; k < outputs.size(); ++k)
        lists.cord(outputs[k].module_id, outputs[k].port_idx.value, mixer, k);
    x += panel_width(K::Mixer, fixed);
    OutputAddr end = output_of(mixer, 0);

    MasterSection out;
    out.built = true;
    if (high_pass == MasterHighPass::Guarded) {
        Module hpf = Module::create(K::Hpf, lists.ids.take());
        hpf.set_param(ParamId{0}, ParamValue(ParamValue::F32{20.0f}));
        end = output_of(stage(lists, std::move(hpf), {x, y}, end), 0);
        x += panel_width(K::Hpf, fixed);
    }
    if (!without_global_volume) {
        const ModuleId vca = stage(lists, Module::create(K::Vca, lists.ids.take()), {x, y}, end);
        // `stage` is set only in this branch, so callers must check it before using the VCA.
        out.stage = GlobalVolumeStage{vca, {x, y - 4}};
        end = output_of(vca, 0);
        x += panel_width(K::Vca, fixed);
    }
    Module attn = Module::create(K::Attn, lists.ids.take());
    attn.set_param(ParamId{0}, ParamValue(ParamValue::F32{0.25f}));
    const ModuleId attn_id = stage(lists, std::move(attn), {x, y}, end);
    x += panel_width(K::Attn, fixed);
    panel_width(K::Scope, fixed);
    stage(lists, Module::create(K::Scope, lists.ids.take()), {x, y}, output_of(attn_id, 0));
    return out;
}

}  // namespace vantel_dsp::formats::import
