#pragma once
// The few window-manager operations the window handler needs on its one window, so that it never
// talks to SDL or X11 itself: moving and resizing the window from our own title bar and edges,
// maximising and minimising, the pointer's shape, visibility, grab and position, the scale factor,
// and the modifier keys and pointer position read at this instant rather than from events.
// `WindowHelper` is the interface, so that tests can stand a recording double in; `SdlWindowHelper`
// forwards each call to SDL, or to X11 where SDL has no call for it. Built without a window, every
// call does nothing and answers "no".
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "vantel/keymap/chord.hpp"

struct SDL_Window;

namespace vantel::window_helper_shim {

// The edge or corner an interactive resize starts from.
enum class ResizeDirection : std::uint8_t { East, North, NorthEast, NorthWest, South, SouthEast, SouthWest, West };

// The pointer shapes the window shows (docs/window.md maps them onto SDL's system cursors).
enum class CursorIcon : std::uint8_t {
    Default,
    Pointer,
    Crosshair,
    Text,
    Grab,
    EastResize,
    NorthResize,
    NorthEastResize,
    NorthWestResize,
    SouthResize,
    SouthEastResize,
    SouthWestResize,
    WestResize,
    EastWestResize,
    NorthSouthResize,
    NwseResize,
    NeswResize,
};
inline constexpr std::size_t kCursorIcons = 17;

class WindowHelper {
public:
    virtual ~WindowHelper() = default;

    // The system's interactive move, as if the caption were dragged.
    virtual void drag_window() = 0;
    // The system's interactive resize from that edge or corner.
    virtual void drag_resize_window(ResizeDirection direction) = 0;
    virtual void toggle_maximized() = 0;
    // A maximised window has no edges to resize from.
    virtual bool is_maximized() const = 0;
    virtual void minimize() = 0;
    virtual void set_cursor_icon(CursorIcon icon) = 0;
    virtual void set_cursor_visible(bool visible) = 0;
    // Moves the system pointer to (x, y) of the client area, physical pixels, each rounded to the
    // nearest pixel (halves away from zero); true when the pointer was moved.
    virtual bool set_cursor_position(float x, float y) = 0;
    // Locks the pointer in place (SDL's relative mode); true when granted.
    virtual bool grab_cursor() = 0;
    // Ends a grab; without one, nothing.
    virtual void release_cursor() = 0;
    // Physical pixels per logical pixel; 1 without a window.
    virtual float scale_factor() const = 0;
    // The modifier keys held at this instant, focus or no focus.
    virtual keymap::chord::Mods modifiers_now() const = 0;
    // The pointer in the client area, physical pixels; none when it cannot be read.
    virtual std::optional<std::pair<double, double>> pointer_in_window() const = 0;
};

// (x, y) rounded half away from zero and held within the 32-bit signed range.
std::pair<std::int32_t, std::int32_t> pixel_of(float x, float y);

class SdlWindowHelper final : public WindowHelper {
public:
    // `window` may be null: then nothing happens. The window outlives the helper.
    explicit SdlWindowHelper(SDL_Window* window);
    ~SdlWindowHelper() override;
    SdlWindowHelper(const SdlWindowHelper&) = delete;
    SdlWindowHelper& operator=(const SdlWindowHelper&) = delete;

    void drag_window() override;
    void drag_resize_window(ResizeDirection direction) override;
    void toggle_maximized() override;
    bool is_maximized() const override;
    void minimize() override;
    void set_cursor_icon(CursorIcon icon) override;
    void set_cursor_visible(bool visible) override;
    bool set_cursor_position(float x, float y) override;
    bool grab_cursor() override;
    void release_cursor() override;
    float scale_factor() const override;
    keymap::chord::Mods modifiers_now() const override;
    std::optional<std::pair<double, double>> pointer_in_window() const override;

private:
    struct Cursors;
    SDL_Window* window_;
    std::unique_ptr<Cursors> cursors_;
};

// A helper with no window: every call does nothing.
std::unique_ptr<WindowHelper> no_window();

}  // namespace vantel::window_helper_shim
