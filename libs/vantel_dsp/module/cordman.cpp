#include "vantel_dsp/module/cordman.hpp"

namespace vantel_dsp::module::cordman {

CordmanDto CordmanDto::from_cords(ModuleId id, const std::vector<std::pair<CordId, float>>& cords) {
    CordmanDto dto;
    dto.module_id = id;
    for (const auto& [c, k] : cords) {
        if (c.dst.module_id == id) {
            const std::size_t i = c.dst.port_idx.value;
            if (dto.inputs.size() <= i) dto.inputs.resize(i + 1);
            dto.inputs[i].push_back(InputCordDto{c.src, k});
        }
        if (c.src.module_id == id) {
            const std::size_t o = c.src.port_idx.value;
            if (dto.outputs.size() <= o) dto.outputs.resize(o + 1);
            dto.outputs[o].push_back(c.dst);
        }
    }
    return dto;
}

}  // namespace vantel_dsp::module::cordman
