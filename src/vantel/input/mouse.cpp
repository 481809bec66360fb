/*
 * Gives a button's text forms, from the name table or, for other buttons, from the number.
 */
#include "vantel/input/mouse.hpp"

#include <fmt/format.h>

namespace vantel::input {

std::string MouseButton::label() const {
    if (kind == Kind::Other) return fmt::format("Button {}", number);
    // The kind is the index, so reordering Kind means reordering the table.
    return std::string(mouse_button_names[static_cast<std::size_t>(kind)]);
}

std::string MouseButton::debug() const {
    if (kind == Kind::Other) return fmt::format("Other({})", number);
    return std::string(mouse_button_names[static_cast<std::size_t>(kind)]);
}

}  // namespace vantel::input
