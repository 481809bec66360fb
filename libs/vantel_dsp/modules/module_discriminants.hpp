#pragma once
// The 53 module kinds and everything known about a kind without holding a module of it. The
// order is fixed: a kind's index keys every per-kind table, sorts sets of kinds and is the order
// of iteration. The identifier is what saved files carry.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "vantel_dsp/module/enum_iter.hpp"
#include "vantel_dsp/module/input_policy.hpp"
#include "vantel_dsp/module/module_category.hpp"
#include "vantel_dsp/modules/kind_list.hpp"

namespace vantel_core::notation {
template <class T>
struct Codec;
class Writer;
class Reader;
}  // namespace vantel_core::notation

namespace vantel_dsp::modules {

enum class ModuleDiscriminants : std::uint8_t {
#define VANTEL_KIND_ENUM(kind, ...) kind,
    VANTEL_MODULE_KINDS(VANTEL_KIND_ENUM)
#undef VANTEL_KIND_ENUM
};
#define VANTEL_KIND_ONE(...) +1
inline constexpr std::size_t kModuleKindCount = 0 VANTEL_MODULE_KINDS(VANTEL_KIND_ONE);
#undef VANTEL_KIND_ONE

namespace detail {
#define VANTEL_KIND_INPUTS(kind, header, processor, in, ...) in,
inline constexpr std::uint8_t kInputCounts[] = {VANTEL_MODULE_KINDS(VANTEL_KIND_INPUTS)};
#undef VANTEL_KIND_INPUTS
#define VANTEL_KIND_OUTPUTS(kind, header, processor, in, out, ...) out,
inline constexpr std::uint8_t kOutputCounts[] = {VANTEL_MODULE_KINDS(VANTEL_KIND_OUTPUTS)};
#undef VANTEL_KIND_OUTPUTS
}  // namespace detail

using ModuleDiscriminantsIter = module::EnumIter<ModuleDiscriminants, kModuleKindCount>;

constexpr std::size_t index_of(ModuleDiscriminants kind) { return static_cast<std::size_t>(kind); }

std::string_view name(ModuleDiscriminants kind);
std::string_view description(ModuleDiscriminants kind);
// The identifier: the saved form and the debug form.
std::string_view as_ref(ModuleDiscriminants kind);
module::ModuleCategory category(ModuleDiscriminants kind);
std::span<const module::ModuleTag> tags(ModuleDiscriminants kind);
// The signal port counts of the kinds list; `ModulePack` is instantiated with them.
constexpr std::uint64_t input_count(ModuleDiscriminants kind) { return detail::kInputCounts[index_of(kind)]; }
constexpr std::uint64_t output_count(ModuleDiscriminants kind) { return detail::kOutputCounts[index_of(kind)]; }
// The default policy for an input at or past the kind's input count.
module::InputPolicy input_policy(ModuleDiscriminants kind, std::uint64_t input);
bool has_input_policy(ModuleDiscriminants kind);
// The input the kind's fixed signal output relays, as its panel declaration says.
std::optional<std::uint64_t> relayed_input(ModuleDiscriminants kind, std::uint64_t output);
bool wants_block_buffers(ModuleDiscriminants kind);
// Withheld from the browser, the menus and the spawn offers (still a complete kind).
bool release(ModuleDiscriminants kind);
// Lives on the UI side and never runs in the engine.
bool residence(ModuleDiscriminants kind);

// Exact, case-sensitive identifiers only: "Vca" reads, "vca" and "VCA" do not.
std::optional<ModuleDiscriminants> kind_from_identifier(std::string_view text);
std::span<const std::string_view> kind_identifiers();

std::string debug(const ModuleDiscriminantsIter& iter);

}  // namespace vantel_dsp::modules

// The adaptor of a kind's processor, with the port counts of the kinds list: what a kind's header
// declares (`extern template class VANTEL_PACK_OF(P);`) and its source instantiates.
#define VANTEL_PACK_OF(P)                                                            \
    ::vantel_dsp::module::ModulePack<P, ::vantel_dsp::modules::input_count(P::KIND), \
                                     ::vantel_dsp::modules::output_count(P::KIND)>

// Saved by identifier, read back by exact match.
template <>
struct vantel_core::notation::Codec<vantel_dsp::modules::ModuleDiscriminants> {
    static void write(Writer& w, vantel_dsp::modules::ModuleDiscriminants kind);
    static void read(Reader& r, vantel_dsp::modules::ModuleDiscriminants& kind);
};
