#pragma once
// A module's own record of its wiring as the engine runs it: per input the arriving cords with
// the socket each reads and its gain, per output the input ports it feeds and the socket its
// block is written to. Filled from outside (installation, coefficient changes, project load),
// read by the block loops on every block. Plus its saved form, `CordmanDto`.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vantel_core/fatal.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/prefetch.hpp"
#include "vantel_dsp/module/small_list.hpp"
#include "vantel_dsp/rail.hpp"

namespace vantel_dsp::module::cordman {

using vantel_core::ids::CordId;
using vantel_core::ids::DrawnCord;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;

struct InputCord {
    DrawnCord drawn;
    OutputAddr src;
    rail::RailSocket socket;
    float coef = 1.0f;
    bool operator==(const InputCord&) const = default;
};

// "InputCord { drawn: DrawnCord(..), src: PortAddr { .. }, socket: RailSocket(0), coef: 1.0 }"
std::string debug_string(const InputCord& cord);

using InputList = SmallList<InputCord, 2>;
using OutputList = SmallList<InputAddr, 4>;

// Every signal cord of the canvas with its gain, in cord order: what both per-module views of
// the cords are built from.
using DrawnCords = std::vector<std::pair<CordId, float>>;

// The saved form of one arriving cord; its destination is implied by the list that holds it.
struct InputCordDto {
    OutputAddr src;
    float coef = 1.0f;

    static constexpr const char* record_name = "InputCordDto";
    template <class V>
    void fields(V& v) {
        v.required("src", src);
        v.required("coef", coef);
    }
    bool operator==(const InputCordDto&) const = default;
};

// The saved cords of one module: entry i of `inputs` holds the cords arriving at input i, entry
// o of `outputs` the input ports fed from output o; both end at the highest port with a cord.
struct CordmanDto {
    ModuleId module_id;
    std::vector<std::vector<InputCordDto>> inputs;
    std::vector<std::vector<InputAddr>> outputs;

    static constexpr const char* record_name = "CordmanDto";
    template <class V>
    void fields(V& v) {
        v.required("module_id", module_id);
        v.required("inputs", inputs);
        v.required("outputs", outputs);
    }
    bool operator==(const CordmanDto&) const = default;

    // The saved form of module `id`'s cords, from every signal cord of the store with its gain,
    // in the store's order. A cord between two ports of `id` itself lands in both lists.
    static CordmanDto from_cords(ModuleId id, const DrawnCords& cords);
};

// One saved cord of input `input` of module `module` as the engine side holds it. The socket is
// a placeholder until an assignment installs the cord with the socket of its buffer layout.
InputCord restored_cord(const InputCordDto& saved, ModuleId module, std::uint64_t input);

// (source output, socket, gain) of one arriving cord.
using InputCordData = std::tuple<OutputAddr, rail::RailSocket, float>;

// Cuts or pads per-port lists to exactly N entries.
template <std::size_t N, class L>
std::array<L, N> fit_ports(std::vector<L> lists) {
    if (lists.size() > N) lists.resize(N);
    while (lists.size() < N) lists.emplace_back();
    VANTEL_ASSERT(lists.size() == N, "truncate then resize_with leaves exactly N entries");
    std::array<L, N> out;
    for (std::size_t i = 0; i < N; ++i) out[i] = std::move(lists[i]);
    return out;
}

template <std::size_t IN, std::size_t OUT>
class Cordman {
    static_assert(IN <= 64 && OUT <= 64, "one bit a port");

public:
    std::array<InputList, IN> inputs{};
    std::array<OutputList, OUT> outputs{};
    std::array<std::optional<rail::RailSocket>, OUT> output_sockets{};
    ModuleId module_id;

    Cordman() = default;
    explicit Cordman(ModuleId id) : module_id(id) {}
    static Cordman make(ModuleId id) { return Cordman(id); }

    // Rebuilds a manager from its saved form. What the file says is kept as saved, with two
    // exceptions: a gain that is not finite becomes 1.0 (nothing non-finite reaches the audio
    // path from a file), and lists beyond the kind's ports are dropped; each is noted in
    // `notices` when given.
    static Cordman from_dto(CordmanDto dto, std::vector<std::string>* notices = nullptr);

    // The manager a panel is laid out from: which inputs are connected and which cords fill a
    // multi-cord input. Cords on ports the kind lacks are passed over; every socket is the
    // placeholder 0, since the managers the engine runs get theirs from the assignment.
    static Cordman from_drawn(ModuleId id, const DrawnCords& drawn);

    void push_input_cord(const InputCord& cord) {
        const std::uint64_t i = cord.drawn.cord.dst.port_idx.value;
        VANTEL_ASSERT(i < IN, "index out of range");
        if constexpr (IN > 0) {
            inputs[i].push_back(cord);
            fed_ |= std::uint64_t{1} << i;
        }
    }

    // Exactly IN lists, one per input in port order.
    std::vector<std::vector<InputCordData>> input_cord_data() const {
        std::vector<std::vector<InputCordData>> out(IN);
        for (std::size_t i = 0; i < IN; ++i) {
            out[i].reserve(inputs[i].size());
            for (const InputCord& c : inputs[i]) out[i].emplace_back(c.src, c.socket, c.coef);
        }
        return out;
    }

    std::vector<DrawnCord> get_input_cords() const {
        std::vector<DrawnCord> out;
        for (const InputList& l : inputs)
            for (const InputCord& c : l) out.push_back(c.drawn);
        return out;
    }

    bool set_input_cord_coef(const CordId& id, float coef) noexcept {
        if (id.dst.module_id != module_id) return false;
        const std::uint64_t i = id.dst.port_idx.value;
        if (i >= IN) return false;
        if constexpr (IN > 0) {
            for (InputCord& c : inputs[i])
                if (c.drawn.cord == id) {
                    c.coef = coef;
                    return true;
                }
        }
        return false;
    }

    void add_output_cord(std::uint64_t output, const InputAddr& dst, rail::RailSocket socket) {
        VANTEL_ASSERT(output < OUT, "index out of range");
        if constexpr (OUT > 0) {
            OutputList& l = outputs[output];
            bool known = false;
            for (const InputAddr& d : l) known = known || d == dst;
            if (!known) l.push_back(dst);
            output_sockets[output] = socket;
            wired_ |= std::uint64_t{1} << output;
        }
    }

    void add_output_cord(std::uint64_t output, ModuleId dst_module, std::uint64_t dst_port, rail::RailSocket socket) {
        add_output_cord(output, InputAddr{dst_module, {dst_port}}, socket);
    }

    std::vector<CordId> get_output_cords() const {
        std::vector<CordId> out;
        for (std::size_t o = 0; o < OUT; ++o)
            for (const InputAddr& d : outputs[o]) out.push_back(CordId{OutputAddr{module_id, {o}}, d});
        return out;
    }

    std::optional<rail::RailSocket> get_output_socket(ModuleId to) const noexcept {
        for (std::size_t o = 0; o < OUT; ++o)
            for (const InputAddr& d : outputs[o])
                if (d.module_id == to) return output_sockets[o];
        return std::nullopt;
    }

    std::vector<std::optional<rail::RailSocket>> get_output_sockets() const {
        return {output_sockets.begin(), output_sockets.end()};
    }

    std::optional<rail::RailSocket> get_socket_by_port(std::uint64_t output) const {
        VANTEL_ASSERT(output < OUT, "index out of range");
        if constexpr (OUT > 0) return output_sockets[output];
        return std::nullopt;
    }

    std::optional<float> input_cord_coef(std::uint64_t input, std::uint64_t n) const noexcept {
        if (input >= IN) return std::nullopt;
        if constexpr (IN > 0) {
            if (n < inputs[input].size()) return inputs[input][n].coef;
        }
        return std::nullopt;
    }

    void clear_all_cords() noexcept {
        for (InputList& l : inputs) l.clear();
        for (OutputList& l : outputs) l.clear();
        for (auto& s : output_sockets) s.reset();
        fed_ = 0;
        wired_ = 0;
    }

    // Asks for what a block reads of the cords: each input's list head and the output sockets.
    void prefetch_block() const noexcept {
        for (const auto& list : inputs) list.prefetch();
        vantel_core::prefetch(&output_sockets);
        vantel_core::prefetch(reinterpret_cast<const char*>(&output_sockets) + sizeof(output_sockets) - 1);
    }

    // Bit i for each input with a cord, bit o for each output with a socket: kept as the cords
    // are recorded, since every block of every module asks and a walk of the lists had cost the
    // wide kinds (a Mixer's 32 inputs, a Dispatcher's 48 outputs, a handful wired) more than
    // the few ports it found.
    std::uint64_t connected_inputs_bitmask() const noexcept { return fed_; }
    std::uint64_t wired_outputs() const noexcept { return wired_; }

    // Makes room, on the preparing side, for the cords an installation will record, so the
    // worker that records them takes no storage.
    void reserve(const std::array<std::size_t, IN>& in_counts, const std::array<std::size_t, OUT>& out_counts) {
        for (std::size_t i = 0; i < IN; ++i) inputs[i].reserve(in_counts[i]);
        for (std::size_t o = 0; o < OUT; ++o) outputs[o].reserve(out_counts[o]);
    }

private:
    // Reads the masks off the lists, for a manager whose lists were set whole.
    void recount() noexcept {
        fed_ = 0;
        wired_ = 0;
        for (std::size_t i = 0; i < IN; ++i)
            if (!inputs[i].empty()) fed_ |= std::uint64_t{1} << i;
        for (std::size_t o = 0; o < OUT; ++o)
            if (output_sockets[o]) wired_ |= std::uint64_t{1} << o;
    }

    std::uint64_t fed_ = 0;
    std::uint64_t wired_ = 0;
};

template <std::size_t IN, std::size_t OUT>
Cordman<IN, OUT> Cordman<IN, OUT>::from_dto(CordmanDto dto, std::vector<std::string>* notices) {
    auto note = [&](std::string text) {
        if (notices) notices->push_back(std::move(text));
    };
    std::vector<InputList> ins;
    for (std::size_t i = 0; i < dto.inputs.size(); ++i) {
        InputList l;
        for (const InputCordDto& e : dto.inputs[i]) {
            float coef = e.coef;
            if (!(coef - coef == 0.0f)) {
                note("a cord gain into input " + std::to_string(i) + " is not a finite number; it is 1.0 now");
                coef = 1.0f;
            }
            l.push_back(restored_cord(InputCordDto{e.src, coef}, dto.module_id, i));
        }
        if (i >= IN && !l.empty())
            note("cords into input " + std::to_string(i) + " are dropped: the module has no such input");
        ins.push_back(std::move(l));
    }
    std::vector<OutputList> outs;
    for (std::size_t o = 0; o < dto.outputs.size(); ++o) {
        OutputList l;
        for (const InputAddr& d : dto.outputs[o]) l.push_back(d);
        if (o >= OUT && !l.empty())
            note("cords from output " + std::to_string(o) + " are dropped: the module has no such output");
        outs.push_back(std::move(l));
    }
    Cordman m;
    m.inputs = fit_ports<IN>(std::move(ins));
    m.outputs = fit_ports<OUT>(std::move(outs));
    m.module_id = dto.module_id;
    m.recount();
    return m;
}

template <std::size_t IN, std::size_t OUT>
Cordman<IN, OUT> Cordman<IN, OUT>::from_drawn(ModuleId id, const DrawnCords& drawn) {
    Cordman m = make(id);
    for (const auto& [c, coef] : drawn) {
        if (c.src.module_id == id && c.src.port_idx.value < OUT)
            m.add_output_cord(c.src.port_idx.value, c.dst, rail::RailSocket{0});
        if (c.dst.module_id == id && c.dst.port_idx.value < IN)
            m.push_input_cord(InputCord{DrawnCord{c}, c.src, rail::RailSocket{0}, coef});
    }
    return m;
}

// The port counts the module kinds have; built once, in cordman.cpp.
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
