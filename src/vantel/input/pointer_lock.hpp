#pragma once
// Pointer capture while a control, a gain badge or a display grip is dragged: the system pointer
// stays where the drag began (locked by a grab, or moved back after every move when the system
// refuses one) and the drag follows a virtual pointer that keeps travelling past the window's
// edges. The window handler makes the system calls; this is the state they follow.
#include <cstdint>

#include "vantel/utils/view.hpp"

namespace vantel::input::pointer_lock {

using graphics::Point;

enum class Capture : std::uint8_t {
    Grabbed = 0,  // the system holds the pointer (relative mode)
    Warping = 1,  // the handler moves it back after each move
    Off = 2,
};

struct PointerLock {
    Point anchor{};  // physical pixels: where the pointer was when the capture began
    Point travel{};  // canvas units travelled since
    Capture state = Capture::Off;

    bool on() const noexcept { return state != Capture::Off; }
    void begin(Point anchor_pixels, bool grabbed) {
        anchor = anchor_pixels;
        travel = {};
        state = grabbed ? Capture::Grabbed : Capture::Warping;
    }
    // Adds a move (canvas units) and gives the virtual pointer, canvas units of the window.
    Point travelled(Point delta, float zoom) {
        travel.x += delta.x;
        travel.y += delta.y;
        return virtual_pointer(zoom);
    }
    Point virtual_pointer(float zoom) const { return {anchor.x / zoom + travel.x, anchor.y / zoom + travel.y}; }
    // The anchor in canvas units of the window, where the pointer is put back after each move.
    Point home(float zoom) const { return {anchor.x / zoom, anchor.y / zoom}; }
    void end() noexcept { state = Capture::Off; }
};

}  // namespace vantel::input::pointer_lock
