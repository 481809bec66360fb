#include "vantel/window_helper_shim/window_helper.hpp"

#include <array>
#include <atomic>
#include <cmath>
#include <limits>

#include "vantel_core/log.hpp"

// Last: Xlib's macros (Status, None, Bool, ...) must not meet our own headers.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace vantel::window_helper_shim {

namespace {

// SDL's X11 connection and window, when the window is on X11.
struct X11Window {
    Display* display = nullptr;
    ::Window window = 0;
};

std::optional<X11Window> x11_of(SDL_Window* window) {
    if (window == nullptr) return std::nullopt;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        return X11Window{info.info.x11.display, info.info.x11.window};
#endif
    return std::nullopt;
}

// Where the pointer is, on the screen and in the window, and the keyboard's modifier state, as the
// server holds them now; none when the pointer is on another screen.
struct PointerQuery {
    ::Window root = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
};

std::optional<PointerQuery> query_pointer(const X11Window& x11) {
    PointerQuery q;
    ::Window child = 0;
    if (!XQueryPointer(x11.display, x11.window, &q.root, &child, &q.root_x, &q.root_y, &q.win_x, &q.win_y, &q.mask))
        return std::nullopt;
    return q;
}

// The system move and resize exist only through the window manager's protocol on X11; elsewhere
// the title bar cannot move the window, which is said once a run rather than at every press.
void say_no_move_once() {
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        VANTEL_WARN("vantel::window", "The window cannot be moved or resized from its title bar here (not on X11)");
}

// The directions of _NET_WM_MOVERESIZE.
constexpr long kMoveResizeSizeTopLeft = 0, kMoveResizeSizeTop = 1, kMoveResizeSizeTopRight = 2,
               kMoveResizeSizeRight = 3, kMoveResizeSizeBottomRight = 4, kMoveResizeSizeBottom = 5,
               kMoveResizeSizeBottomLeft = 6, kMoveResizeSizeLeft = 7, kMoveResizeMove = 8;

long net_direction(ResizeDirection d) {
    switch (d) {
        case ResizeDirection::East: return kMoveResizeSizeRight;
        case ResizeDirection::North: return kMoveResizeSizeTop;
        case ResizeDirection::NorthEast: return kMoveResizeSizeTopRight;
        case ResizeDirection::NorthWest: return kMoveResizeSizeTopLeft;
        case ResizeDirection::South: return kMoveResizeSizeBottom;
        case ResizeDirection::SouthEast: return kMoveResizeSizeBottomRight;
        case ResizeDirection::SouthWest: return kMoveResizeSizeBottomLeft;
        case ResizeDirection::West: return kMoveResizeSizeLeft;
    }
    return kMoveResizeMove;
}

// Hands the pointer to the window manager, which moves or resizes the window until the button
// comes up. The press that starts it is still held, so SDL's capture of the pointer is let go
// first: a window manager cannot take a pointer another client holds.
void move_resize(SDL_Window* window, long direction) {
    if (window == nullptr) return;
    const auto x11 = x11_of(window);
    if (!x11) {
        say_no_move_once();
        return;
    }
    const auto at = query_pointer(*x11);
    if (!at) return;
    Display* dpy = x11->display;
    SDL_CaptureMouse(SDL_FALSE);
    XUngrabPointer(dpy, CurrentTime);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = x11->window;
    ev.xclient.message_type = XInternAtom(dpy, "_NET_WM_MOVERESIZE", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = at->root_x;
    ev.xclient.data.l[1] = at->root_y;
    ev.xclient.data.l[2] = direction;
    ev.xclient.data.l[3] = Button1;
    ev.xclient.data.l[4] = 1;  // a normal application asks
    XSendEvent(dpy, at->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(dpy);
}

SDL_SystemCursor system_cursor(CursorIcon icon) {
    switch (icon) {
        case CursorIcon::Default: return SDL_SYSTEM_CURSOR_ARROW;
        case CursorIcon::Pointer: return SDL_SYSTEM_CURSOR_HAND;
        case CursorIcon::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case CursorIcon::Text: return SDL_SYSTEM_CURSOR_IBEAM;
        case CursorIcon::Grab: return SDL_SYSTEM_CURSOR_SIZEALL;
        case CursorIcon::EastResize:
        case CursorIcon::WestResize:
        case CursorIcon::EastWestResize: return SDL_SYSTEM_CURSOR_SIZEWE;
        case CursorIcon::NorthResize:
        case CursorIcon::SouthResize:
        case CursorIcon::NorthSouthResize: return SDL_SYSTEM_CURSOR_SIZENS;
        case CursorIcon::NorthWestResize:
        case CursorIcon::SouthEastResize:
        case CursorIcon::NwseResize: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case CursorIcon::NorthEastResize:
        case CursorIcon::SouthWestResize:
        case CursorIcon::NeswResize: return SDL_SYSTEM_CURSOR_SIZENESW;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

std::int32_t held_pixel(float v) {
    // A position that is not a number has no pixel; the origin is the harmless answer.
    if (std::isnan(v)) return 0;
    const double r = std::round(static_cast<double>(v));
    constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r < lo ? lo : (r > hi ? hi : r));
}

}  // namespace

std::pair<std::int32_t, std::int32_t> pixel_of(float x, float y) { return {held_pixel(x), held_pixel(y)}; }

// SDL's system cursors, made the first time each is shown and freed with the helper.
struct SdlWindowHelper::Cursors {
    std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> made{};
    ~Cursors() {
        for (SDL_Cursor* c : made)
            if (c) SDL_FreeCursor(c);
    }
};

SdlWindowHelper::SdlWindowHelper(SDL_Window* window) : window_(window), cursors_(std::make_unique<Cursors>()) {}

SdlWindowHelper::~SdlWindowHelper() = default;

void SdlWindowHelper::drag_window() { move_resize(window_, kMoveResizeMove); }

void SdlWindowHelper::drag_resize_window(ResizeDirection direction) { move_resize(window_, net_direction(direction)); }

void SdlWindowHelper::toggle_maximized() {
    if (window_ == nullptr) return;
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED)
        SDL_RestoreWindow(window_);
    else
        SDL_MaximizeWindow(window_);
}

bool SdlWindowHelper::is_maximized() const {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
}

void SdlWindowHelper::minimize() {
    if (window_ != nullptr) SDL_MinimizeWindow(window_);
}

void SdlWindowHelper::set_cursor_icon(CursorIcon icon) {
    if (window_ == nullptr) return;
    const SDL_SystemCursor id = system_cursor(icon);
    SDL_Cursor*& cursor = cursors_->made[static_cast<std::size_t>(id)];
    if (cursor == nullptr) cursor = SDL_CreateSystemCursor(id);
    if (cursor != nullptr) SDL_SetCursor(cursor);
}

void SdlWindowHelper::set_cursor_visible(bool visible) {
    if (window_ != nullptr) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool SdlWindowHelper::set_cursor_position(float x, float y) {
    if (window_ == nullptr) return false;
    const auto [px, py] = pixel_of(x, y);
    if (const auto x11 = x11_of(window_)) {
        // Straight to the server in the window's own pixels, which are the physical ones on X11.
        XWarpPointer(x11->display, 0, x11->window, 0, 0, 0, 0, px, py);
        XFlush(x11->display);
        return true;
    }
    // Elsewhere SDL warps in window coordinates, logical pixels.
    const float scale = scale_factor();
    SDL_WarpMouseInWindow(window_, static_cast<int>(std::lround(px / scale)),
                          static_cast<int>(std::lround(py / scale)));
    return true;
}

bool SdlWindowHelper::grab_cursor() {
    if (window_ == nullptr) return false;
    return SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
}

void SdlWindowHelper::release_cursor() {
    if (window_ != nullptr && SDL_GetRelativeMouseMode() == SDL_TRUE) SDL_SetRelativeMouseMode(SDL_FALSE);
}

float SdlWindowHelper::scale_factor() const {
    if (window_ == nullptr) return 1.0f;
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    return w > 0 && dw > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1.0f;
}

keymap::chord::Mods SdlWindowHelper::modifiers_now() const {
    keymap::chord::Mods mods;
    if (window_ == nullptr) return mods;
    if (const auto x11 = x11_of(window_)) {
        // The server's own state of the keys, which needs neither focus nor a key event. The
        // mask is given even when the pointer is on another screen.
        unsigned int mask = 0;
        ::Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        XQueryPointer(x11->display, x11->window, &root, &child, &rx, &ry, &wx, &wy, &mask);
        mods.shift = (mask & ShiftMask) != 0;
        mods.ctrl = (mask & ControlMask) != 0;
        mods.alt = (mask & Mod1Mask) != 0;
        mods.super_key = (mask & Mod4Mask) != 0;
        return mods;
    }
    // Elsewhere SDL's state, which follows the key events the window has had.
    const SDL_Keymod state = SDL_GetModState();
    mods.shift = (state & KMOD_SHIFT) != 0;
    mods.ctrl = (state & KMOD_CTRL) != 0;
    mods.alt = (state & KMOD_ALT) != 0;
    mods.super_key = (state & KMOD_GUI) != 0;
    return mods;
}

std::optional<std::pair<double, double>> SdlWindowHelper::pointer_in_window() const {
    if (window_ == nullptr) return std::nullopt;
    if (const auto x11 = x11_of(window_)) {
        const auto at = query_pointer(*x11);
        if (!at) return std::nullopt;
        return std::pair<double, double>{at->win_x, at->win_y};
    }
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(window_, &wx, &wy);
    const double scale = scale_factor();
    return std::pair<double, double>{(gx - wx) * scale, (gy - wy) * scale};
}

std::unique_ptr<WindowHelper> no_window() { return std::make_unique<SdlWindowHelper>(nullptr); }

}  // namespace vantel::window_helper_shim
