#pragma once
// The canvas view commands a key, a click or the smart-zoom gesture can run, and the view they
// act on.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "vantel/utils/view.hpp"

namespace vantel::input::view {

enum class ViewCommand : std::uint8_t { ResetZoom, Fit, ToggleDouble };

using graphics::Rect;
using graphics::Point;

// The window handler's view: what the commands and the frame's view step read and move.
struct ViewState {
    Point pointer{};  // physical pixels divided by `zoom`, from the window's top-left corner
    Point pan{};      // the canvas point at the window's top-left corner
    float zoom = 1.0f;
    float scale_factor = 1.0f;
    Rect canvas{};  // the canvas rectangle, physical pixels
    utils::view::Motion motion{};

    utils::view::View view() const { return {pan, zoom}; }
};

// Starts the command's motion; the frame's view step carries it out. `panels` are the placed
// panels' rectangles in canvas units, which `Fit` shows whole.
void run_view(ViewState& state, ViewCommand command, std::span<const Rect> panels);

// One frame of the view's motion: the pointer keeps its place on the screen.
void advance_view(ViewState& state, float dt);

}  // namespace vantel::input::view

namespace vantel_core::notation {
template <class E>
struct EnumNames;
template <>
struct EnumNames<vantel::input::view::ViewCommand> {
    static constexpr std::string_view name = "ViewCommand";
    static constexpr std::array<std::string_view, 3> variants{"ResetZoom", "Fit", "ToggleDouble"};
};
}  // namespace vantel_core::notation
