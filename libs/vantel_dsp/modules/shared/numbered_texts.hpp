#pragma once
// Static texts for numbered ports and controls, so dynamic declarations can hold views of them.
#include <array>
#include <cstddef>
#include <string_view>

namespace vantel_dsp::modules::numbered_texts {

// "0" to "31".
std::string_view from_zero(std::size_t n);
// "1" to "16".
std::string_view from_one(std::size_t n);
// "Gain 0" to "Gain 31".
std::string_view gain(std::size_t n);

}  // namespace vantel_dsp::modules::numbered_texts
