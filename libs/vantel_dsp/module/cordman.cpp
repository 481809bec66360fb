/*
 * Converts cords between the live record and the saved form, and instantiates the manager template
 * for the listed port counts. Saving sorts the drawn cords into per-port lists, while restoring
 * rebuilds one cord at a time as from_dto asks for it. Sockets are not part of the saved form.
 */
#include "vantel_dsp/module/cordman.hpp"

#include <fmt/format.h>

#include "vantel_core/shown.hpp"

namespace vantel_dsp::module::cordman {

std::string debug_string(const InputCord& cord) {
    return fmt::format("InputCord {{ drawn: {}, src: {}, socket: RailSocket({}), coef: {} }}",
                       vantel_core::ids::debug_string(cord.drawn), vantel_core::ids::debug_string(cord.src),
                       cord.socket.index, vantel_core::debug_f32(cord.coef));
}

InputCord restored_cord(const InputCordDto& saved, ModuleId module, std::uint64_t input) {
    // The destination is rebuilt from the list's owner and position, giving a full CordId that
    // set_input_cord_coef can match.
    const InputAddr dst{module, {input}};
    return InputCord{DrawnCord{CordId{saved.src, dst}}, saved.src, rail::RailSocket{0}, saved.coef};
}

CordmanDto CordmanDto::from_cords(ModuleId id, const DrawnCords& cords) {
    CordmanDto dto;
    dto.module_id = id;
    for (const auto& [c, k] : cords) {
        if (c.dst.module_id == id) {
            const std::size_t i = c.dst.port_idx.value;
            // Grows only, since cords may come in any port order: a first cord into input 3 makes
            // four lists, three of them empty.
            if (dto.inputs.size() <= i) dto.inputs.resize(i + 1);
            dto.inputs[i].push_back(InputCordDto{c.src, k});
        }
        if (c.src.module_id == id) {
            const std::size_t o = c.src.port_idx.value;
            if (dto.outputs.size() <= o) dto.outputs.resize(o + 1);
            // The gain is stored on the input side alone.
            dto.outputs[o].push_back(c.dst);
        }
    }
    return dto;
}

// Keep this list in step with the extern declarations in the header; a pair declared there but
// missing here fails at link time once its from_dto or from_drawn is used.
template class Cordman<0, 1>;
template class Cordman<0, 2>;
template class Cordman<0, 4>;
template class Cordman<0, 16>;
template class Cordman<1, 0>;
template class Cordman<1, 1>;
template class Cordman<1, 2>;
template class Cordman<1, 3>;
template class Cordman<2, 1>;
template class Cordman<3, 1>;
template class Cordman<3, 5>;
template class Cordman<4, 1>;
template class Cordman<4, 48>;
template class Cordman<5, 1>;
template class Cordman<6, 1>;
template class Cordman<8, 1>;
template class Cordman<8, 8>;
template class Cordman<16, 0>;
template class Cordman<32, 1>;

}  // namespace vantel_dsp::module::cordman
