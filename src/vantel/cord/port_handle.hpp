#pragma once
// The identity of one port on the canvas: its module and its role there. Panels answer where a
// handle's port is drawn; the cord store asks whether any cord reaches it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <variant>

#include "vantel_core/ids.hpp"

namespace vantel::widgets::port_handle {

using vantel_core::ids::Direction;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;

// How an input port is reached: it takes one cord; it is the slot of one cord among several,
// named by that cord's source; or it is the empty slot where the next cord would go.
struct SingleSource {
    bool operator==(const SingleSource&) const = default;
};
struct MultiSlot {
    OutputAddr source;
    bool operator==(const MultiSlot&) const = default;
};
struct Vacancy {
    bool operator==(const Vacancy&) const = default;
};
using InputSlot = std::variant<SingleSource, MultiSlot, Vacancy>;

struct SignalOut {
    std::uint64_t port = 0;
    bool operator==(const SignalOut&) const = default;
};
struct SignalIn {
    std::uint64_t port = 0;
    InputSlot slot;
    bool operator==(const SignalIn&) const = default;
};
struct VoiceHold {
    Direction direction = Direction::In;
    std::uint8_t channel = 0;
    bool operator==(const VoiceHold&) const = default;
};
struct SongData {
    Direction direction = Direction::In;
    std::uint8_t channel = 0;
    bool operator==(const SongData&) const = default;
};
using PortRole = std::variant<SignalOut, SignalIn, VoiceHold, SongData>;

struct PortHandle {
    ModuleId module;
    PortRole role;
    bool operator==(const PortHandle&) const = default;
};

}  // namespace vantel::widgets::port_handle

// Agrees with the equality: the role's kind, direction, index or channel and, for a slot of a
// multi-cord input, the slot's kind and its cord's source all enter the hash.
template <>
struct std::hash<vantel::widgets::port_handle::PortHandle> {
    std::size_t operator()(const vantel::widgets::port_handle::PortHandle& h) const noexcept {
        namespace ph = vantel::widgets::port_handle;
        using vantel_core::ids::detail::mix;
        std::size_t seed = mix(7, h.module.value);
        seed = mix(seed, h.role.index());
        std::visit(
            [&seed](const auto& r) {
                using T = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<T, ph::SignalOut>) {
                    seed = mix(seed, r.port);
                } else if constexpr (std::is_same_v<T, ph::SignalIn>) {
                    seed = mix(mix(seed, r.port), r.slot.index());
                    if (const auto* m = std::get_if<ph::MultiSlot>(&r.slot))
                        seed = mix(seed, std::hash<vantel_core::ids::OutputAddr>{}(m->source));
                } else {
                    seed = mix(mix(seed, r.direction == ph::Direction::In ? 0u : 1u), r.channel);
                }
            },
            h.role);
        return static_cast<std::size_t>(seed);
    }
};
