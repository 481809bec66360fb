/*
 * Gives signal kinds, bands and roles their text, and finds kinds and bands again by name. Both
 * directions use one name table per enum, in which a value's number is its index. The to_string
 * overloads build the longer forms from those names, and the last two functions end a Walk that
 * meets a role declared on the wrong side of a module.
 */
#include "vantel_panel_decl/role.hpp"

#include <fmt/format.h>

namespace vantel_panel_decl::role {

namespace {
// The saved names are the shown names.
constexpr const auto& kKindNames = vantel_core::notation::EnumNames<SignalKind>::variants;
constexpr const auto& kBandNames = vantel_core::notation::EnumNames<Band>::variants;
}  // namespace

// The index is not range-checked, so the value has to be one of the declared kinds, 0 to 11.
std::string_view signal_kind_name(SignalKind k) noexcept { return kKindNames[static_cast<unsigned>(k)]; }
std::string_view band_name(Band b) noexcept { return kBandNames[static_cast<unsigned>(b)]; }

std::optional<SignalKind> signal_kind_from_name(std::string_view name) noexcept {
    // Casting the index back works because the kinds are numbered from 0 without gaps: "Gate" is
    // found at index 4, which is SignalKind::Gate. An unknown name runs off the end and gives
    // nullopt.
    for (std::size_t i = 0; i < kSignalKindCount; ++i)
        if (kKindNames[i] == name) return static_cast<SignalKind>(i);
    return std::nullopt;
}
std::optional<Band> band_from_name(std::string_view name) noexcept {
    // The bound is the length of Band's name table; a fourth band would not be found until it is
    // raised.
    for (std::size_t i = 0; i < 3; ++i)
        if (kBandNames[i] == name) return static_cast<Band>(i);
    return std::nullopt;
}

std::string to_string(const Follow& f) {
    if (const auto* i = std::get_if<Follow::Input>(&f.v)) return fmt::format("Input({})", i->input);
    return "AllInputs";
}

std::string to_string(const PortRole& r) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            // The final else stands for Carries, so an alternative added to PortRole would print
            // as Carries until it gets a branch of its own.
            if constexpr (std::is_same_v<T, PortRole::Takes>)
                return fmt::format("Takes({})", signal_kind_name(x.kind));
            else if constexpr (std::is_same_v<T, PortRole::TakesAny>)
                return "TakesAny";
            else if constexpr (std::is_same_v<T, PortRole::Makes>)
                return fmt::format("Makes({}, {})", signal_kind_name(x.kind), band_name(x.band));
            else if constexpr (std::is_same_v<T, PortRole::Follows>)
                return fmt::format("Follows {{ from: {}, map: {} }}", to_string(x.from),
                                   x.map ? fmt::format("Some(({}, {}))", signal_kind_name(x.map->first),
                                                       signal_kind_name(x.map->second))
                                         : std::string("None"));
            else
                return "Carries";
        },
        r.v);
}

std::string to_string(const SignalRole& r) {
    return fmt::format("SignalRole {{ kind: {}, band: {} }}", signal_kind_name(r.kind),
                       r.band ? fmt::format("Some({})", band_name(*r.band)) : std::string("None"));
}

std::string SignalKindIter::debug_string() const { return fmt::format("SignalKindIter {{ len: {} }}", len()); }

// Walk::input calls this when the declared role is neither Takes nor TakesAny. It has no return
// statement after the call, so this must never come back.
void input_declares_output_role(const InputAddr& at, const PortRole& role) {
    vantel_core::fatal(fmt::format("input {} declares an output's role {}", at, to_string(role)));
}
// The counterpart for Walk::output, reached when an output is declared as Takes or TakesAny.
void output_declares_input_role(const OutputAddr& at) {
    vantel_core::fatal(fmt::format("output {} declares an input's role", at));
}

}  // namespace vantel_panel_decl::role
