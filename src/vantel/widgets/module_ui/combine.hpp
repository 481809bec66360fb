#pragma once
// How the cords into one input are combined, for the mark on that input's attenuator badge.
#include <cstdint>

#include "vantel_core/ids.hpp"

namespace vantel_dsp::modules {
enum class ModuleDiscriminants : std::uint8_t;
}
namespace vantel::engine::ui_param_store {
class UiParamStore;
}

namespace vantel::widgets::module_ui {

inline constexpr std::uint8_t kSummed = 0;      // a plus on the badge
inline constexpr std::uint8_t kMultiplied = 1;  // a cross

// Drawn for every badge of every frame: only the VCA's control input depends on a setting, so
// only that one reads the store. An input the kind does not have is a fault of the caller.
std::uint8_t input_combine(vantel_dsp::modules::ModuleDiscriminants kind, vantel_core::ids::ModuleId module,
                           const engine::ui_param_store::UiParamStore& store, std::uint64_t input);

}  // namespace vantel::widgets::module_ui
