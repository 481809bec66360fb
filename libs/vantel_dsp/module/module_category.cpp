/*
 * Converts categories and tags to and from identifiers through two tables indexed by enumerator
 * value. Writing indexes a table; reading scans it and casts the position found back to the enum.
 * Both directions therefore depend on the tables keeping the enums' order.
 */
#include "vantel_dsp/module/module_category.hpp"

#include <array>
#include <fmt/format.h>

namespace vantel_dsp::module {
namespace {

// Position is the enumerator's value: Filter is 3 and reads entry 3. An entry too few still
// compiles and leaves an empty name at the end.
constexpr std::array<std::string_view, kModuleCategoryCount> kCategories{
    "Clock", "Data", "Generator", "Filter", "Pitch", "Function", "Mix", "Envelope", "Tool", "Display", "System",
};

constexpr std::array<std::string_view, kModuleTagCount> kTags{
    "Oscillator", "Noise",   "Sampler", "Sequencer",  "Envelope", "Filter",  "Shaper", "Distortion",
    "Dynamics",   "Level",   "Delay",   "Stereo",     "Mixing",   "Routing", "Voices", "Pitch",
    "Timing",     "Trigger", "Logic",   "Conversion", "Analysis", "Utility", "Io",
};

template <class E, std::size_t N>
std::optional<E> find(const std::array<std::string_view, N>& names, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == text) return static_cast<E>(i);
    return std::nullopt;
}

}  // namespace

// The index is not range-checked, so the value must be a declared enumerator.
std::string_view as_ref(ModuleCategory category) { return kCategories[static_cast<std::size_t>(category)]; }
std::string_view as_ref(ModuleTag tag) { return kTags[static_cast<std::size_t>(tag)]; }
std::string_view label(ModuleCategory category) { return as_ref(category); }
// "I/O" is not in the table, so `tag_from_identifier` returns nothing for it; save `as_ref`
// instead.
std::string_view label(ModuleTag tag) { return tag == ModuleTag::Io ? "I/O" : as_ref(tag); }

std::optional<ModuleCategory> category_from_identifier(std::string_view text) {
    return find<ModuleCategory>(kCategories, text);
}
std::optional<ModuleTag> tag_from_identifier(std::string_view text) { return find<ModuleTag>(kTags, text); }
// The spans view constants of static lifetime, so callers may keep them.
std::span<const std::string_view> category_identifiers() { return kCategories; }
std::span<const std::string_view> tag_identifiers() { return kTags; }

std::string debug(const ModuleCategoryIter& iter) { return fmt::format("ModuleCategoryIter({})", iter.len()); }
std::string debug(const ModuleTagIter& iter) { return fmt::format("ModuleTagIter({})", iter.len()); }

}  // namespace vantel_dsp::module
