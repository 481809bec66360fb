#pragma once
// Shortening a name to a width with the real font: the longest beginning that fits, then "...".
#include <functional>
#include <string>
#include <string_view>

namespace vantel::widgets {

std::string fit_measured(std::string_view text, float max_width, const std::function<float(std::string_view)>& measure);

}  // namespace vantel::widgets
