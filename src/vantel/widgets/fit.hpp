#pragma once
// Shortening a name to a width: with the real font, the longest beginning that fits, then "...";
// or cheaply, taking every character as half the font size wide, then "..".
#include <functional>
#include <string>
#include <string_view>

namespace vantel::widgets {

std::string fit_measured(std::string_view text, float max_width, const std::function<float(std::string_view)>& measure);

// Keeps n - 2 characters and adds ".." when the n = width / (size / 2) characters that fit are
// more than two and fewer than the text's.
std::string truncate_to(std::string_view text, float width, float size);

}  // namespace vantel::widgets
