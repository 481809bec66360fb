#pragma once
// What a port's signal is: a kind and a band (event, modulation or audio rate). Inputs declare
// what they take, outputs what they make; an output can follow its inputs, and a teleport
// receiver's output carries whatever arrives at its transmitter. `Walk` resolves the roles of a
// live patch through a `RoleGraph`.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "vantel_core/fatal.hpp"
#include "vantel_core/ids.hpp"

namespace vantel_core::notation {
template <class E>
struct EnumNames;
}

namespace vantel_panel_decl::role {

using vantel_core::ids::Direction;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;

enum class SignalKind : std::uint8_t {
    Audio = 0,
    Phase = 1,
    Waveform = 2,
    Note = 3,
    Gate = 4,
    Trigger = 5,
    Clock = 6,
    Envelope = 7,
    Amount = 8,
    Pan = 9,
    Index = 10,
    Offset = 11,
};
inline constexpr std::size_t kSignalKindCount = 12;

// Slowest first: a later band is faster.
enum class Band : std::uint8_t { Event = 0, Modulation = 1, Audio = 2 };

std::string_view signal_kind_name(SignalKind k) noexcept;
std::string_view band_name(Band b) noexcept;
std::optional<SignalKind> signal_kind_from_name(std::string_view name) noexcept;
std::optional<Band> band_from_name(std::string_view name) noexcept;

struct SignalRole {
    SignalKind kind = SignalKind::Audio;
    std::optional<Band> band{};  // absent leaves the band open
    constexpr bool operator==(const SignalRole&) const = default;

    // Saved as (kind: Gate, band: Some(Event)); an open band is written as None.
    template <class V>
    void fields(V& v) {
        v.required("kind", kind);
        v.required("band", band);
    }
};

// Where a following output takes its role from.
struct Follow {
    struct Input {
        std::uint64_t input = 0;
        constexpr bool operator==(const Input&) const = default;
    };
    struct AllInputs {
        constexpr bool operator==(const AllInputs&) const = default;
    };
    std::variant<Input, AllInputs> v;

    constexpr Follow(Input i) : v(i) {}
    constexpr Follow(AllInputs a) : v(a) {}
    constexpr bool operator==(const Follow&) const = default;
};

struct PortRole {
    struct Takes {
        SignalKind kind;
        constexpr bool operator==(const Takes&) const = default;
    };
    struct TakesAny {
        constexpr bool operator==(const TakesAny&) const = default;
    };
    struct Makes {
        SignalKind kind;
        Band band;
        constexpr bool operator==(const Makes&) const = default;
    };
    // The role at the followed input(s), with the kind `map.first` turned into `map.second`.
    struct Follows {
        Follow from;
        std::optional<std::pair<SignalKind, SignalKind>> map{};
        constexpr bool operator==(const Follows&) const = default;
    };
    struct Carries {
        constexpr bool operator==(const Carries&) const = default;
    };
    std::variant<Takes, TakesAny, Makes, Follows, Carries> v;

    constexpr PortRole(Takes x) : v(x) {}
    constexpr PortRole(TakesAny x) : v(x) {}
    constexpr PortRole(Makes x) : v(x) {}
    constexpr PortRole(Follows x) : v(x) {}
    constexpr PortRole(Carries x) : v(x) {}

    constexpr bool is_input_role() const noexcept {
        return std::holds_alternative<Takes>(v) || std::holds_alternative<TakesAny>(v);
    }
    constexpr bool operator==(const PortRole&) const = default;
};

// Printed forms: Takes(Gate), Makes(Phase, Audio), Follows { from: Input(0), map: None },
// SignalRole { kind: Gate, band: Some(Event) }.
std::string to_string(const Follow& f);
std::string to_string(const PortRole& r);
std::string to_string(const SignalRole& r);

// Of two optional bands, the faster one.
constexpr std::optional<Band> faster(std::optional<Band> a, std::optional<Band> b) noexcept {
    if (!a) return b;
    if (!b) return a;
    return *a > *b ? a : b;
}

// All twelve kinds in declaration order, from either end.
class SignalKindIter {
public:
    constexpr SignalKindIter() = default;
    constexpr std::optional<SignalKind> next() noexcept {
        if (front_ == back_) return std::nullopt;
        return static_cast<SignalKind>(front_++);
    }
    constexpr std::optional<SignalKind> next_back() noexcept {
        if (front_ == back_) return std::nullopt;
        return static_cast<SignalKind>(--back_);
    }
    constexpr std::size_t len() const noexcept { return back_ - front_; }
    // "SignalKindIter { len: 12 }"
    std::string debug_string() const;

private:
    std::uint8_t front_ = 0;
    std::uint8_t back_ = kSignalKindCount;
};

// The interface a role walk runs on:
//   declared_role(module, direction, port) -> PortRole   (a port without one is the graph's fault)
//   signal_inputs(module) -> range of input numbers, in declared order
//   sources(InputAddr) -> range of OutputAddr whose cords arrive at the input
//   transmitter_of(module) -> std::optional<ModuleId>, for a teleport receiver
template <class G>
concept RoleGraph = requires(const G& g, ModuleId m, Direction d, std::uint64_t port, InputAddr in) {
    { g.declared_role(m, d, port) } -> std::convertible_to<PortRole>;
    g.signal_inputs(m);
    g.sources(in);
    { g.transmitter_of(m) } -> std::convertible_to<std::optional<ModuleId>>;
};

[[noreturn]] void input_declares_output_role(const InputAddr& at, const PortRole& role);
[[noreturn]] void output_declares_input_role(const OutputAddr& at);

// One walk over a graph; its visited set of outputs stops loops. Make a fresh walk per question.
template <RoleGraph G>
class Walk {
public:
    explicit Walk(const G& graph) : graph_(graph) {}

    // The role arriving at an input: the first resolved source's kind, the fastest band.
    std::optional<SignalRole> arriving(ModuleId module, std::uint64_t input) {
        std::optional<SignalRole> out{};
        for (const OutputAddr& src : graph_.sources(InputAddr{module, {input}})) {
            auto r = output(src.module_id, src.port_idx.value);
            if (!r) continue;
            if (!out)
                out = r;
            else
                out->band = faster(out->band, r->band);
        }
        return out;
    }

    std::optional<SignalRole> input(ModuleId module, std::uint64_t input) {
        auto arrived = arriving(module, input);
        PortRole declared = graph_.declared_role(module, Direction::In, input);
        if (const auto* t = std::get_if<PortRole::Takes>(&declared.v))
            return SignalRole{t->kind, arrived ? arrived->band : std::nullopt};
        if (std::holds_alternative<PortRole::TakesAny>(declared.v)) return arrived;
        input_declares_output_role(InputAddr{module, {input}}, declared);
    }

    std::optional<SignalRole> output(ModuleId module, std::uint64_t output) {
        if (!visited_.emplace(module, output).second) return std::nullopt;
        PortRole declared = graph_.declared_role(module, Direction::Out, output);
        if (const auto* m = std::get_if<PortRole::Makes>(&declared.v)) return SignalRole{m->kind, m->band};
        if (const auto* f = std::get_if<PortRole::Follows>(&declared.v)) {
            std::optional<SignalRole> found{};
            auto take = [&](std::uint64_t in) {
                auto r = arriving(module, in);
                if (!r) r = this->input(module, in);
                if (!r) return;
                if (!found)
                    found = r;
                else
                    found->band = faster(found->band, r->band);
            };
            if (const auto* one = std::get_if<Follow::Input>(&f->from.v))
                take(one->input);
            else
                for (std::uint64_t in : graph_.signal_inputs(module)) take(in);
            if (found && f->map && found->kind == f->map->first) found->kind = f->map->second;
            return found;
        }
        if (std::holds_alternative<PortRole::Carries>(declared.v)) {
            if (auto tx = graph_.transmitter_of(module)) return this->input(*tx, output);
            return std::nullopt;
        }
        output_declares_input_role(OutputAddr{module, {output}});
    }

private:
    const G& graph_;
    std::set<std::pair<ModuleId, std::uint64_t>> visited_;
};

}  // namespace vantel_panel_decl::role

// Saved by variant name.
template <>
struct vantel_core::notation::EnumNames<vantel_panel_decl::role::SignalKind> {
    static constexpr std::string_view name = "SignalKind";
    static constexpr std::array<std::string_view, 12> variants{"Audio",  "Phase",   "Waveform", "Note",
                                                               "Gate",   "Trigger", "Clock",    "Envelope",
                                                               "Amount", "Pan",     "Index",    "Offset"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_panel_decl::role::Band> {
    static constexpr std::string_view name = "Band";
    static constexpr std::array<std::string_view, 3> variants{"Event", "Modulation", "Audio"};
};
