#include "vantel_dsp/module/cordman.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "vantel_core/fatal.hpp"

namespace vantel_dsp::module::cordman {
namespace {

[[noreturn]] void out_of_range(const char* what, std::uint64_t index, std::size_t count) {
    vantel_core::fatal(fmt::format("index out of range: {} {} of a module with {}", what, index, count));
}

}  // namespace

template <std::size_t IN, std::size_t OUT>
void Cordman<IN, OUT>::push_input_cord(const InputCord& cord) {
    const std::uint64_t port = cord.drawn.cord.dst.port_idx.value;
    if (port >= IN) out_of_range("input", port, IN);
    if constexpr (IN > 0) inputs[port].push_back(cord);
}

template <std::size_t IN, std::size_t OUT>
void Cordman<IN, OUT>::add_output_cord(std::size_t output, ModuleId dst_module, std::uint64_t dst_port,
                                        RailSocket socket) {
    if (output >= OUT) out_of_range("output", output, OUT);
    if constexpr (OUT > 0) {
        const InputAddr dst{dst_module, {dst_port}};
        auto& dests = outputs[output];
        if (std::find(dests.begin(), dests.end(), dst) == dests.end()) dests.push_back(dst);
        output_sockets[output] = socket;
    }
}

template <std::size_t IN, std::size_t OUT>
void Cordman<IN, OUT>::clear_all_cords() {
    for (auto& list : inputs) list.clear();
    for (auto& list : outputs) list.clear();
    output_sockets.fill(std::nullopt);
}

template <std::size_t IN, std::size_t OUT>
std::vector<CordId> Cordman<IN, OUT>::get_input_cords() const {
    std::vector<CordId> out;
    for (const auto& list : inputs)
        for (const InputCord& c : list) out.push_back(c.drawn.cord);
    return out;
}

template <std::size_t IN, std::size_t OUT>
std::vector<CordId> Cordman<IN, OUT>::get_output_cords() const {
    std::vector<CordId> out;
    for (std::size_t q = 0; q < OUT; ++q)
        for (const InputAddr& d : outputs[q]) out.push_back(CordId{OutputAddr{module_id, {q}}, d});
    return out;
}

template <std::size_t IN, std::size_t OUT>
std::vector<std::vector<std::tuple<OutputAddr, RailSocket, float>>> Cordman<IN, OUT>::input_cord_data() const {
    std::vector<std::vector<std::tuple<OutputAddr, RailSocket, float>>> out(IN);
    for (std::size_t p = 0; p < IN; ++p)
        for (const InputCord& c : inputs[p]) out[p].emplace_back(c.src, c.socket, c.coef);
    return out;
}

template <std::size_t IN, std::size_t OUT>
std::optional<float> Cordman<IN, OUT>::input_cord_coef(std::size_t input, std::size_t position) const {
    if (input >= IN) return std::nullopt;
    if constexpr (IN > 0) {
        if (position >= inputs[input].size()) return std::nullopt;
        return inputs[input][position].coef;
    }
    return std::nullopt;
}

template <std::size_t IN, std::size_t OUT>
bool Cordman<IN, OUT>::set_input_cord_coef(const CordId& cord, float coef) {
    if (cord.dst.module_id != module_id) return false;
    const std::uint64_t port = cord.dst.port_idx.value;
    if (port >= IN) return false;
    if constexpr (IN > 0) {
        for (InputCord& c : inputs[port])
            if (c.drawn.cord == cord) {
                c.coef = coef;
                return true;
            }
    }
    return false;
}

template <std::size_t IN, std::size_t OUT>
std::optional<RailSocket> Cordman<IN, OUT>::get_output_socket(ModuleId module) const {
    for (std::size_t q = 0; q < OUT; ++q)
        for (const InputAddr& d : outputs[q])
            if (d.module_id == module) return output_sockets[q];
    return std::nullopt;
}

template <std::size_t IN, std::size_t OUT>
std::vector<std::optional<RailSocket>> Cordman<IN, OUT>::get_output_sockets() const {
    return std::vector<std::optional<RailSocket>>(output_sockets.begin(), output_sockets.end());
}

template <std::size_t IN, std::size_t OUT>
std::optional<RailSocket> Cordman<IN, OUT>::get_socket_by_port(std::size_t output) const {
    if (output >= OUT) out_of_range("output", output, OUT);
    if constexpr (OUT > 0) return output_sockets[output];
    return std::nullopt;
}

template <std::size_t IN, std::size_t OUT>
Cordman<IN, OUT> Cordman<IN, OUT>::from_dto(const CordmanDto& dto) {
    Cordman out(dto.module_id);
    for (std::size_t p = 0; p < IN && p < dto.inputs.size(); ++p)
        for (const InputCordDto& saved : dto.inputs[p])
            out.inputs[p].push_back(InputCord{DrawnCord{CordId{saved.src, InputAddr{dto.module_id, {p}}}},
                                              saved.src, RailSocket{0}, saved.coef});
    for (std::size_t q = 0; q < OUT && q < dto.outputs.size(); ++q) out.outputs[q] = dto.outputs[q];
    return out;
}

// Every (IN, OUT) pair a kind has.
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
