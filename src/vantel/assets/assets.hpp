#pragma once
// Files compiled into the program from assets/ (themes, fonts, shaders, coefficient tables).
#include <optional>
#include <string_view>

namespace vantel::assets {

// The bytes of the asset at `path` (relative to assets/, with '/' separators), if there is one.
std::optional<std::string_view> find(std::string_view path) noexcept;

}  // namespace vantel::assets
