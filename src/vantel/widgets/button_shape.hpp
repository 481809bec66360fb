#pragma once
// A button's body: a rounded rectangle, none (only ink), or a disc. Kept apart so that the
// size-free button specs need not include the button itself.
#include <cstdint>

namespace vantel::widgets::button {

enum class ButtonShape : std::uint8_t { Pad = 0, Ghost = 1, Round = 2 };

}  // namespace vantel::widgets::button
