/*
 * Holds the per-kind facts in one constant table expanded from the kinds list, and answers queries
 * about a kind by indexing it with the enumerator's value. Attenuator policies sit apart in a
 * sparse list that is searched by kind and input. The identifiers are also copied into an array of
 * their own, which serves the exact-match lookup, the notation codec and its error for an unknown
 * name. The tables are never written after initialisation, and the views handed out point into
 * them.
 */
#include "vantel_dsp/modules/module_discriminants.hpp"

#include <array>
#include <fmt/format.h>

#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/modules/layouts.hpp"

namespace vantel_dsp::modules {
namespace {

using module::AttenKind;
using module::InputPolicy;
using module::ModuleCategory;
using module::ModuleTag;
using vantel_dsp::AttenReadout;
using vantel_dsp::AttenTaper;

// Bits of `KindRow::flags`, combined with `|`, so a new flag needs the next free power of two. For
// example, a row with `kPolicy | kBlock` holds 6, and both `has_input_policy` and
// `wants_block_buffers` answer true for it.
enum Flag : std::uint8_t { kNone = 0, kWithheld = 1, kPolicy = 2, kBlock = 4, kUiSide = 8 };

// Fixed storage keeps the row a compile-time constant. Only the first `count` entries are
// meaningful; the remaining ones are value-initialised and must not be read as tags.
struct Tags {
    std::array<ModuleTag, 3> list;
    std::uint8_t count;
};

template <class... T>
constexpr Tags tags_of(T... tags) {
    static_assert(sizeof...(T) >= 1 && sizeof...(T) <= 3, "a kind has one to three tags");
    return Tags{{tags...}, static_cast<std::uint8_t>(sizeof...(T))};
}

struct KindRow {
    std::string_view id;
    std::string_view name;
    ModuleCategory category;
    Tags tags;
    std::uint8_t flags;
    std::string_view description;
};

using C = ModuleCategory;
using T = ModuleTag;

// The list's `tags` argument is itself parenthesised, so `tags_of tags` expands into a call. `C::`
// is put before the category here, while the tags and flags are pasted as written and need `T` and
// the `Flag` names in scope.
#define VANTEL_KIND_ROW(kind, header, processor, in, out, panel_header, panel, name, category, tags, flags, \
                        description)                                                                        \
    KindRow{#kind, name, C::category, tags_of tags, flags, description},
// The table, the enum and `kModuleKindCount` expand from the same list, so row i describes the
// enumerator with value i.
constexpr std::array<KindRow, kModuleKindCount> kKinds{{VANTEL_MODULE_KINDS(VANTEL_KIND_ROW)}};
#undef VANTEL_KIND_ROW

// There is no range check: a value cast from a number at or above `kModuleKindCount` would index
// past the table.
constexpr const KindRow& row(ModuleDiscriminants kind) { return kKinds[index_of(kind)]; }

// Gathers the identifiers contiguously, since `kind_identifiers` hands them out as one span and
// that cannot be taken over a field inside the rows.
constexpr std::array<std::string_view, kModuleKindCount> make_identifiers() {
    std::array<std::string_view, kModuleKindCount> ids{};
    for (std::size_t i = 0; i < kModuleKindCount; ++i) ids[i] = kKinds[i].id;
    return ids;
}
constexpr auto kIdentifiers = make_identifiers();

struct PolicyRow {
    ModuleDiscriminants kind;
    std::uint8_t input;
    InputPolicy policy;
};

constexpr InputPolicy bipolar(AttenReadout readout, float max, float initial, std::uint32_t cords) {
    return InputPolicy{AttenKind::Bipolar, readout, max, initial, AttenTaper{}, cords};
}

using K = ModuleDiscriminants;
using R = AttenReadout;

// Inputs not listed here get the default policy. Row order matters only for a repeated kind and
// input pair, where the first row wins. `has_input_policy` reads the kind's flag and not this
// list, so a kind added here needs `kPolicy` in the kinds list for the two to agree.
const PolicyRow kPolicies[] = {
    {K::Ad, 1, bipolar(R::Octaves, 8.0f, 0.0f, 3)},
    {K::Ad, 2, bipolar(R::Octaves, 8.0f, 0.0f, 3)},
    {K::Adsr, 1, bipolar(R::Octaves, 8.0f, 0.0f, 2)},
    {K::Adsr, 2, bipolar(R::Octaves, 8.0f, 0.0f, 2)},
    {K::Adsr, 4, bipolar(R::Octaves, 8.0f, 0.0f, 2)},
    {K::Adsr, 3, bipolar(R::Percent, 1.0f, 0.0f, 2)},
    {K::ButterworthLpf, 1, bipolar(R::Semitones, 96.0f, 0.0f, 4)},
    {K::ButterworthLpf, 2, bipolar(R::Plain, 10.0f, 0.0f, 4)},
    {K::Delay, 1, bipolar(R::Octaves, 8.0f, 1.0f, 2)},
    {K::Delay, 2, bipolar(R::Percent, 1.0f, 0.5f, 2)},
    {K::Delay, 3, bipolar(R::Percent, 1.0f, 0.5f, 2)},
    {K::Headroom, 0, bipolar(R::Plain, 2.0f, 1.0f, 2)},
    {K::Pan, 1, bipolar(R::Plain, 2.0f, 1.0f, 3)},
    {K::Phasor, 1,
     InputPolicy{AttenKind::Unipolar, R::Degrees, 8.0f, 0.0f, AttenTaper{AttenTaper::Knee{0.5f, 1.0f}}, 2}},
    {K::Phasor, 2, bipolar(R::Percent, 16.0f, 0.0f, 2)},
    {K::Vca, 1, bipolar(R::Percent, 1.0f, 1.0f, 4)},
};

}  // namespace

std::string_view name(ModuleDiscriminants kind) { return row(kind).name; }
std::string_view description(ModuleDiscriminants kind) { return row(kind).description; }
std::string_view as_ref(ModuleDiscriminants kind) { return row(kind).id; }
module::ModuleCategory category(ModuleDiscriminants kind) { return row(kind).category; }

// The span covers just the used tags and stays valid for the whole run, as it points into the
// static table.
std::span<const module::ModuleTag> tags(ModuleDiscriminants kind) {
    const KindRow& r = row(kind);
    return {r.tags.list.data(), r.tags.count};
}

module::InputPolicy input_policy(ModuleDiscriminants kind, std::uint64_t input) {
    // The port count is checked before the search, so a row for an input the kind does not have is
    // never returned. For `Adsr` with input 3, given that the kind has that input, the search
    // passes the rows for 1, 2 and 4 and returns the percent policy with maximum 1.0 and initial
    // 0.0.
    if (input >= input_count(kind)) return {};
    for (const PolicyRow& p : kPolicies)
        if (p.kind == kind && p.input == input) return p.policy;
    return {};
}

bool has_input_policy(ModuleDiscriminants kind) { return (row(kind).flags & kPolicy) != 0; }
bool wants_block_buffers(ModuleDiscriminants kind) { return (row(kind).flags & kBlock) != 0; }
bool release(ModuleDiscriminants kind) { return (row(kind).flags & kWithheld) != 0; }
bool residence(ModuleDiscriminants kind) { return (row(kind).flags & kUiSide) != 0; }

std::optional<std::uint64_t> relayed_input(ModuleDiscriminants kind, std::uint64_t output) {
    return layouts::relayed_input(kind, output);
}

std::optional<ModuleDiscriminants> kind_from_identifier(std::string_view text) {
    for (std::size_t i = 0; i < kModuleKindCount; ++i)
        if (kIdentifiers[i] == text) return static_cast<ModuleDiscriminants>(i);
    return std::nullopt;
}

std::span<const std::string_view> kind_identifiers() { return kIdentifiers; }

std::string debug(const ModuleDiscriminantsIter& iter) {
    return fmt::format("ModuleDiscriminantsIter({})", iter.len());
}

}  // namespace vantel_dsp::modules

namespace vantel_dsp::module {

// True as soon as one kind of the category is not withheld; a category with no kinds, or with
// withheld kinds only, gives false.
bool is_offered(ModuleCategory category) {
    for (auto kind : modules::ModuleDiscriminantsIter{})
        if (modules::category(kind) == category && !modules::release(kind)) return true;
    return false;
}

}  // namespace vantel_dsp::module

namespace vantel_core::notation {

using vantel_dsp::modules::ModuleDiscriminants;

void Codec<ModuleDiscriminants>::write(Writer& w, ModuleDiscriminants kind) {
    w.name(vantel_dsp::modules::as_ref(kind));
}

void Codec<ModuleDiscriminants>::read(Reader& r, ModuleDiscriminants& kind) {
    // Space is skipped before the offset is taken, and the offset before the name is consumed, so
    // an error points at the first character of the name.
    const std::size_t at = (r.skip_space(), r.offset());
    const std::string_view name = r.ident("a module kind");
    if (auto k = vantel_dsp::modules::kind_from_identifier(name)) {
        kind = *k;
        return;
    }
    const auto names = vantel_dsp::modules::kind_identifiers();
    // Reached only when no identifier matched. `kind` has not been assigned on this path, and the
    // full list of names goes along for the error.
    detail::fail_unknown_variant(r, at, name, names.data(), names.size());
}

}  // namespace vantel_core::notation
