#pragma once
// The saved names of the module kinds, in kind order, for the action text form. The kinds table
// of the DSP library takes this over once it exists; until then the names live here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantel_dsp::modules {
enum class ModuleDiscriminants : std::uint8_t;
}

namespace vantel::keymap::action {

inline constexpr std::size_t kind_count = 53;

std::string_view kind_name(vantel_dsp::modules::ModuleDiscriminants kind) noexcept;
std::optional<vantel_dsp::modules::ModuleDiscriminants> kind_from_name(std::string_view name) noexcept;

}  // namespace vantel::keymap::action
