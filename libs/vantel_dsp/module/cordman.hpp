#pragma once
// A module's cords as the module sees them: per input the arriving cords in the order added, per
// output its destinations and the socket its block is written to; and their saved form.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "vantel_core/ids.hpp"
#include "vantel_dsp/rail.hpp"

namespace vantel_dsp::module::cordman {

using vantel_core::ids::CordId;
using vantel_core::ids::DrawnCord;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using rail::RailSocket;

struct InputCord {
    DrawnCord drawn;     // as drawn, ending at this input
    OutputAddr src;      // the output that really produces the signal
    RailSocket socket;   // that output's socket in the pool
    float coef = 1.0f;
    bool operator==(const InputCord&) const = default;
};

struct InputCordDto {
    OutputAddr src;
    float coef = 1.0f;
    template <class V>
    void fields(V& v) {
        v("src", src);
        v("coef", coef);
    }
    bool operator==(const InputCordDto&) const = default;
};

struct CordmanDto {
    ModuleId module_id;
    std::vector<std::vector<InputCordDto>> inputs;
    std::vector<std::vector<InputAddr>> outputs;
    template <class V>
    void fields(V& v) {
        v("module_id", module_id);
        v("inputs", inputs);
        v("outputs", outputs);
    }
    bool operator==(const CordmanDto&) const = default;
};

template <std::size_t IN, std::size_t OUT>
class Cordman {
public:
    explicit Cordman(ModuleId id) : module_id(id) {}

    // Appends the cord to the input its drawn end names; an input past IN is a broken invariant.
    void push_input_cord(const InputCord& cord);
    void add_output_cord(std::size_t output, ModuleId dst_module, std::uint64_t dst_port, RailSocket socket);
    // Empties every list, keeping its storage, and forgets every output socket.
    void clear_all_cords();

    std::vector<CordId> get_input_cords() const;
    std::vector<CordId> get_output_cords() const;
    std::vector<std::vector<std::tuple<OutputAddr, RailSocket, float>>> input_cord_data() const;
    std::optional<float> input_cord_coef(std::size_t input, std::size_t position) const;
    bool set_input_cord_coef(const CordId& cord, float coef);
    std::optional<RailSocket> get_output_socket(ModuleId module) const;
    std::vector<std::optional<RailSocket>> get_output_sockets() const;
    std::optional<RailSocket> get_socket_by_port(std::size_t output) const;

    // Lists fitted to IN and OUT; sockets are placeholders until an assignment installs them.
    static Cordman from_dto(const CordmanDto& dto);

    ModuleId module_id;
    std::array<std::vector<InputCord>, IN> inputs;
    std::array<std::vector<InputAddr>, OUT> outputs;
    std::array<std::optional<RailSocket>, OUT> output_sockets{};
};

}  // namespace vantel_dsp::module::cordman

namespace vantel_dsp::module::cordman {
extern template class Cordman<0, 1>;
extern template class Cordman<0, 2>;
extern template class Cordman<0, 4>;
extern template class Cordman<0, 16>;
extern template class Cordman<1, 0>;
extern template class Cordman<1, 1>;
extern template class Cordman<1, 2>;
extern template class Cordman<1, 3>;
extern template class Cordman<2, 1>;
extern template class Cordman<3, 1>;
extern template class Cordman<3, 5>;
extern template class Cordman<4, 1>;
extern template class Cordman<4, 48>;
extern template class Cordman<5, 1>;
extern template class Cordman<6, 1>;
extern template class Cordman<8, 1>;
extern template class Cordman<8, 8>;
extern template class Cordman<16, 0>;
extern template class Cordman<32, 1>;
}  // namespace vantel_dsp::module::cordman
