#pragma once
// Standard base64 (RFC 4648 alphabet with "+" and "/", "=" padding), the text form of samples
// embedded in a project file. The decoder accepts exactly what the encoder writes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantel_core/result.hpp"

namespace vantel_dsp::sample::base64 {

std::string encode(std::span<const std::uint8_t> bytes);
vantel_core::Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace vantel_dsp::sample::base64
