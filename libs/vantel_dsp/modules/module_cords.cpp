/*
 * Carries a module's cord operations to the adaptor held in its variant: edits to input and output
 * cords, coefficient reads and writes, and the restore of a saved cord set. Each method goes
 * through `detail::each`, which switches on the variant index and calls the lambda once with the
 * concrete adaptor. No cord state is kept here, so results and refusals come back exactly as the
 * adaptor gives them. In const methods the lambda's `auto&` binds to a const adaptor, so only its
 * const operations can be called.
 */
#include "vantel_dsp/modules/module.hpp"

#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/modules/envelope/envelope_bank.hpp"
#include "vantel_dsp/modules/module_dispatch.hpp"

namespace vantel_dsp::modules {

void Module::push_input_cord(const module::cordman::InputCord& cord, const buffer::BufferPool& pool) {
    return detail::each(v_, [&](auto& p) -> void { return p.push_input_cord(cord, pool); });
}

void Module::clear_cords() {
    return detail::each(v_, [](auto& p) -> void { return p.clear_cords(); });
}

// The destination is passed as an id and a port number, not as a module, so this call changes this
// module alone and leaves the input side of the other module untouched.
void Module::add_output_cord(std::uint64_t output, ModuleId dst_module, std::uint64_t dst_port,
                             rail::RailSocket socket) {
    return detail::each(v_, [&](auto& p) -> void { return p.add_output_cord(output, dst_module, dst_port, socket); });
}

std::vector<CordId> Module::get_input_cords() const {
    return detail::each(v_, [](auto& p) -> std::vector<CordId> { return p.get_input_cords(); });
}

std::vector<CordId> Module::get_output_cords() const {
    return detail::each(v_, [](auto& p) -> std::vector<CordId> { return p.get_output_cords(); });
}

std::vector<std::vector<std::tuple<vantel_core::ids::OutputAddr, rail::RailSocket, float>>>
Module::get_input_cord_data() const {
    return detail::each(
        v_, [](auto& p) -> std::vector<std::vector<std::tuple<vantel_core::ids::OutputAddr, rail::RailSocket, float>>> {
            return p.get_input_cord_data();
        });
}

std::optional<float> Module::input_cord_coef(std::uint64_t input, std::uint64_t position) const {
    return detail::each(v_, [&](auto& p) -> std::optional<float> { return p.input_cord_coef(input, position); });
}

bool Module::set_input_cord_coef(const CordId& cord, float coef) {
    return detail::each(v_, [&](auto& p) -> bool { return p.set_input_cord_coef(cord, coef); });
}

std::optional<rail::RailSocket> Module::get_output_socket(ModuleId module) const {
    return detail::each(v_, [&](auto& p) -> std::optional<rail::RailSocket> { return p.get_output_socket(module); });
}

std::vector<std::optional<rail::RailSocket>> Module::get_output_sockets() const {
    return detail::each(v_,
                        [](auto& p) -> std::vector<std::optional<rail::RailSocket>> { return p.get_output_sockets(); });
}

std::optional<rail::RailSocket> Module::get_socket_by_port(std::uint64_t output) const {
    return detail::each(v_, [&](auto& p) -> std::optional<rail::RailSocket> { return p.get_socket_by_port(output); });
}

// The move inside the lambda happens once, because `each` runs a single case per call. After it
// `dto` is spent and must not be read again here.
void Module::load_cordman(module::cordman::CordmanDto dto) {
    return detail::each(v_, [&](auto& p) -> void { return p.load_cordman(std::move(dto)); });
}

}  // namespace vantel_dsp::modules
