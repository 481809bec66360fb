#pragma once
// The graphics backend: the one asked for in the settings, or the one the adapter runs on.
#include <array>
#include <cstdint>
#include <string_view>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel::config::gpu {

// `Auto` takes the best the machine has.
enum class Api : std::uint8_t { Auto, Vulkan, Dx12, Gl };

}  // namespace vantel::config::gpu

template <>
struct vantel_core::notation::EnumNames<vantel::config::gpu::Api> {
    static constexpr std::string_view name = "Api";
    static constexpr std::array<std::string_view, 4> variants{"Auto", "Vulkan", "Dx12", "Gl"};
};
