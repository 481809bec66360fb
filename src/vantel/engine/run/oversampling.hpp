#pragma once
// Whether the engine runs at twice the device rate and decimates its output.
#include <cstdint>
#include <string_view>

#include "vantel_core/result.hpp"

namespace vantel::engine {

enum class Oversampling : std::uint8_t { Off = 0, X2 = 1 };

// Saved as the bare identifiers "Off" and "X2".
std::string_view to_saved(Oversampling o) noexcept;
vantel_core::Result<Oversampling> oversampling_from_saved(std::string_view identifier);

}  // namespace vantel::engine
