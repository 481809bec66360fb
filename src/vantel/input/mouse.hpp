#pragma once
// A mouse button as the windowing layer reports it: one of the five named buttons or another by
// its number. The mouse map saves buttons by these names and scripted input reads them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantel::input {

struct MouseButton {
    // The mouse map's hash mixes the kind's value in: the order is the map's.
    enum class Kind : std::uint8_t { Left, Middle, Right, Back, Forward, Other };
    Kind kind = Kind::Left;
    std::uint16_t number = 0;  // only for Other

    static constexpr MouseButton left() { return {Kind::Left, 0}; }
    static constexpr MouseButton middle() { return {Kind::Middle, 0}; }
    static constexpr MouseButton right() { return {Kind::Right, 0}; }
    static constexpr MouseButton back() { return {Kind::Back, 0}; }
    static constexpr MouseButton forward() { return {Kind::Forward, 0}; }
    static constexpr MouseButton other(std::uint16_t n) { return {Kind::Other, n}; }

    // "Left", ..., "Button 6".
    std::string label() const;
    std::string debug() const;
    bool operator==(const MouseButton&) const = default;
};

// The kinds' names in the text forms, by `Kind`.
inline constexpr std::array<std::string_view, 6> mouse_button_names = {"Left", "Middle",  "Right",
                                                                       "Back", "Forward", "Other"};

}  // namespace vantel::input
