#pragma once
// The identity values of the system: modules, ports, cords, link ends, directions, drawn cords,
// built worlds and lives of module objects. Each is a small copyable value; equality, ordering and
// hashing go field by field in declaration order.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vantel_core/shown.hpp"

namespace vantel_core::notation {
template <class E>
struct EnumNames;
}

// Saved forms: a record lists no field with a default, so a missing field fails the reading.
namespace vantel_core::ids {

struct ModuleId {
    std::uint64_t value = 0;
    auto operator<=>(const ModuleId&) const = default;

    // Saved as (12).
    template <class V>
    void items(V& v) {
        v(value);
    }
};

// The side of a port lives only in the type: an input index never compares with an output index.
struct InputKind {
    auto operator<=>(const InputKind&) const = default;
    template <class V>
    void fields(V&) {}
};
struct OutputKind {
    auto operator<=>(const OutputKind&) const = default;
    template <class V>
    void fields(V&) {}
};

template <class Kind>
struct PortIdx {
    std::uint64_t value = 0;
    [[no_unique_address]] Kind kind{};
    auto operator<=>(const PortIdx&) const = default;

    // Saved as (0, ()).
    template <class V>
    void items(V& v) {
        v(value);
        v(kind);
    }
};
using InputIdx = PortIdx<InputKind>;
using OutputIdx = PortIdx<OutputKind>;

template <class Kind>
struct PortAddr {
    ModuleId module_id;
    PortIdx<Kind> port_idx;
    auto operator<=>(const PortAddr&) const = default;

    // Saved as (module_id: (12), port_idx: (0, ())).
    template <class V>
    void fields(V& v) {
        v.required("module_id", module_id);
        v.required("port_idx", port_idx);
    }
};
using InputAddr = PortAddr<InputKind>;
using OutputAddr = PortAddr<OutputKind>;

// A signal cord. Its gain is kept beside the id by the stores that hold it.
struct CordId {
    OutputAddr src;
    InputAddr dst;
    auto operator<=>(const CordId&) const = default;
};

// One end of a voice-hold or song-data link.
struct CrossEnd {
    ModuleId module;
    std::uint8_t channel = 0;
    auto operator<=>(const CrossEnd&) const = default;

    // Saved as (module: (12), channel: 3).
    template <class V>
    void fields(V& v) {
        v.required("module", module);
        v.required("channel", channel);
    }
};

enum class Direction : std::uint8_t { In, Out };

// The canvas cord an engine-side input cord stands for.
struct DrawnCord {
    CordId cord;
    auto operator<=>(const DrawnCord&) const = default;
};

struct WorldGeneration {
    std::uint64_t value = 0;
    auto operator<=>(const WorldGeneration&) const = default;
};

struct Incarnation {
    std::uint64_t value = 0;
    auto operator<=>(const Incarnation&) const = default;

    // The next number of the one process-wide counter, which starts at 0: two module objects
    // never share an incarnation, whatever their ids.
    static Incarnation mint() noexcept;
};

const char* direction_name(Direction d) noexcept;

// Shown forms: 12, 12:0, [12:0] -> [7:1], 12:3.
std::string to_string(ModuleId id);
std::string to_string(const InputAddr& addr);
std::string to_string(const OutputAddr& addr);
std::string to_string(const CordId& cord);
std::string to_string(const CrossEnd& end);

// Debugging forms: ModuleId(12), PortIdx(0, InputKind), PortAddr { module_id: .., port_idx: .. },
// CordId { src: .., dst: .. }, DrawnCord(CordId { .. }), CrossEnd { module: .., channel: 3 }, In.
std::string debug_string(ModuleId id);
std::string debug_string(const InputIdx& idx);
std::string debug_string(const OutputIdx& idx);
std::string debug_string(const InputAddr& addr);
std::string debug_string(const OutputAddr& addr);
std::string debug_string(const CordId& cord);
std::string debug_string(const CrossEnd& end);
std::string debug_string(Direction d);
std::string debug_string(const DrawnCord& drawn);
std::string debug_string(WorldGeneration g);
std::string debug_string(Incarnation i);

namespace detail {
inline std::size_t mix(std::size_t seed, std::uint64_t v) noexcept {
    // splitmix64 finaliser over the combined value; spreads neighbouring ids apart.
    std::uint64_t x = seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(x ^ (x >> 31));
}
}  // namespace detail

}  // namespace vantel_core::ids

template <>
struct std::hash<vantel_core::ids::ModuleId> {
    std::size_t operator()(vantel_core::ids::ModuleId id) const noexcept {
        return vantel_core::ids::detail::mix(0, id.value);
    }
};
template <class K>
struct std::hash<vantel_core::ids::PortIdx<K>> {
    std::size_t operator()(const vantel_core::ids::PortIdx<K>& idx) const noexcept {
        return vantel_core::ids::detail::mix(1, idx.value);
    }
};
template <class K>
struct std::hash<vantel_core::ids::PortAddr<K>> {
    std::size_t operator()(const vantel_core::ids::PortAddr<K>& a) const noexcept {
        return vantel_core::ids::detail::mix(vantel_core::ids::detail::mix(2, a.module_id.value), a.port_idx.value);
    }
};
template <>
struct std::hash<vantel_core::ids::CordId> {
    std::size_t operator()(const vantel_core::ids::CordId& c) const noexcept {
        using vantel_core::ids::detail::mix;
        return mix(mix(mix(mix(3, c.src.module_id.value), c.src.port_idx.value), c.dst.module_id.value),
                   c.dst.port_idx.value);
    }
};
template <>
struct std::hash<vantel_core::ids::CrossEnd> {
    std::size_t operator()(const vantel_core::ids::CrossEnd& e) const noexcept {
        using vantel_core::ids::detail::mix;
        return mix(mix(4, e.module.value), e.channel);
    }
};
template <>
struct std::hash<vantel_core::ids::DrawnCord> {
    std::size_t operator()(const vantel_core::ids::DrawnCord& d) const noexcept {
        return std::hash<vantel_core::ids::CordId>{}(d.cord);
    }
};
template <>
struct std::hash<vantel_core::ids::WorldGeneration> {
    std::size_t operator()(vantel_core::ids::WorldGeneration g) const noexcept {
        return vantel_core::ids::detail::mix(5, g.value);
    }
};
template <>
struct std::hash<vantel_core::ids::Incarnation> {
    std::size_t operator()(vantel_core::ids::Incarnation i) const noexcept {
        return vantel_core::ids::detail::mix(6, i.value);
    }
};

// "{}" gives the shown form where the type has one (else the debugging form), "{:?}" the
// debugging form.
namespace vantel_core::ids::detail {
template <class T>
struct ShownFormatter : vantel_core::ShownSpec {
    template <class Ctx>
    auto format(const T& v, Ctx& ctx) const -> decltype(ctx.out()) {
        if constexpr (requires { to_string(v); }) {
            if (!debug) return fmt::format_to(ctx.out(), "{}", to_string(v));
        }
        return fmt::format_to(ctx.out(), "{}", debug_string(v));
    }
};
}  // namespace vantel_core::ids::detail

template <>
struct fmt::formatter<vantel_core::ids::ModuleId>
    : vantel_core::ids::detail::ShownFormatter<vantel_core::ids::ModuleId> {};
template <class K>
struct fmt::formatter<vantel_core::ids::PortIdx<K>>
    : vantel_core::ids::detail::ShownFormatter<vantel_core::ids::PortIdx<K>> {};
template <class K>
struct fmt::formatter<vantel_core::ids::PortAddr<K>>
    : vantel_core::ids::detail::ShownFormatter<vantel_core::ids::PortAddr<K>> {};
template <>
struct fmt::formatter<vantel_core::ids::CordId> : vantel_core::ids::detail::ShownFormatter<vantel_core::ids::CordId> {};
template <>
struct fmt::formatter<vantel_core::ids::CrossEnd>
    : vantel_core::ids::detail::ShownFormatter<vantel_core::ids::CrossEnd> {};
template <>
struct fmt::formatter<vantel_core::ids::Direction>
    : vantel_core::ids::detail::ShownFormatter<vantel_core::ids::Direction> {};
template <>
struct fmt::formatter<vantel_core::ids::DrawnCord>
    : vantel_core::ids::detail::ShownFormatter<vantel_core::ids::DrawnCord> {};
template <>
struct fmt::formatter<vantel_core::ids::WorldGeneration>
    : vantel_core::ids::detail::ShownFormatter<vantel_core::ids::WorldGeneration> {};
template <>
struct fmt::formatter<vantel_core::ids::Incarnation>
    : vantel_core::ids::detail::ShownFormatter<vantel_core::ids::Incarnation> {};
template <>
struct fmt::formatter<vantel_core::ids::InputKind> : fmt::formatter<fmt::string_view> {
    template <class Ctx>
    auto format(vantel_core::ids::InputKind, Ctx& ctx) const {
        return fmt::formatter<fmt::string_view>::format("Input", ctx);
    }
};
template <>
struct fmt::formatter<vantel_core::ids::OutputKind> : fmt::formatter<fmt::string_view> {
    template <class Ctx>
    auto format(vantel_core::ids::OutputKind, Ctx& ctx) const {
        return fmt::formatter<fmt::string_view>::format("Output", ctx);
    }
};

// Saved by its bare name, In or Out.
template <>
struct vantel_core::notation::EnumNames<vantel_core::ids::Direction> {
    static constexpr std::string_view name = "Direction";
    static constexpr std::array<std::string_view, 2> variants{"In", "Out"};
};
