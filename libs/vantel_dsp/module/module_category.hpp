#pragma once
// The browse categories and tags of module kinds. Saved by identifier; labels are for display only.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vantel_dsp/module/enum_iter.hpp"

namespace vantel_dsp::module {

enum class ModuleCategory : std::uint8_t {
    Clock,
    Data,
    Generator,
    Filter,
    Pitch,
    Function,
    Mix,
    Envelope,
    Tool,
    Display,
    System,
};
inline constexpr std::size_t kModuleCategoryCount = 11;

enum class ModuleTag : std::uint8_t {
    Oscillator,
    Noise,
    Sampler,
    Sequencer,
    Envelope,
    Filter,
    Shaper,
    Distortion,
    Dynamics,
    Level,
    Delay,
    Stereo,
    Mixing,
    Routing,
    Voices,
    Pitch,
    Timing,
    Trigger,
    Logic,
    Conversion,
    Analysis,
    Utility,
    Io,
};
inline constexpr std::size_t kModuleTagCount = 23;

using ModuleCategoryIter = EnumIter<ModuleCategory, kModuleCategoryCount>;
using ModuleTagIter = EnumIter<ModuleTag, kModuleTagCount>;

std::string_view as_ref(ModuleCategory category);
std::string_view as_ref(ModuleTag tag);
// What the browser shows: the identifier, except "I/O" for `Io`.
std::string_view label(ModuleCategory category);
std::string_view label(ModuleTag tag);

// Exact, case-sensitive identifiers only.
std::optional<ModuleCategory> category_from_identifier(std::string_view text);
std::optional<ModuleTag> tag_from_identifier(std::string_view text);
std::span<const std::string_view> category_identifiers();
std::span<const std::string_view> tag_identifiers();

// True when at least one kind of the category is offered to the user.
bool is_offered(ModuleCategory category);

std::string debug(const ModuleCategoryIter& iter);
std::string debug(const ModuleTagIter& iter);

}  // namespace vantel_dsp::module
