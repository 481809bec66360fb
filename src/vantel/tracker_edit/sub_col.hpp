#pragma once
// The character of a pattern cell under the pointer or the cursor.
#include <array>
#include <cstdint>
#include <string_view>

namespace vantel::tracker_edit {

enum class SubCol : std::uint8_t { Note, InstHi, InstLo, VolHi, VolLo, FxCmd, FxHi, FxLo };

constexpr std::string_view name(SubCol sub) noexcept {
    constexpr std::array<std::string_view, 8> names{"Note",  "InstHi", "InstLo", "VolHi",
                                                    "VolLo", "FxCmd",  "FxHi",   "FxLo"};
    const auto i = static_cast<std::size_t>(sub);
    return i < names.size() ? names[i] : std::string_view{"?"};
}

}  // namespace vantel::tracker_edit
