#pragma once
// SDL's events as the window handler takes them. SDL hands over a batch of raw events; the
// translator turns it into `WindowEvent`s in the same order, with positions in physical pixels,
// a key press joined with the text SDL sends right after it, and a modifiers event only when the
// modifier keys really changed. Nothing here touches SDL's state: the same batch and scale factor
// always give the same events, so the translation is tested with hand-made SDL events.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "vantel/input/keys.hpp"
#include "vantel/input/mouse.hpp"
#include "vantel/input/wheel.hpp"
#include "vantel/keymap/chord.hpp"
#include "vantel/utils/view.hpp"

union SDL_Event;

namespace vantel::window_events {

// The window's drawable area, physical pixels; 0 × 0 when it has none (minimised on some
// systems). The window handler keeps its size then.
struct Resized {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Resized&) const = default;
};

// Minimised or hidden is occluded; restored, maximised or shown is not.
struct Occluded {
    bool occluded = false;
    bool operator==(const Occluded&) const = default;
};

// The system asks to close the window (its close button, a window manager's close).
struct CloseRequested {
    bool operator==(const CloseRequested&) const = default;
};

// SDL's quit: the last window closed, or the session asked the program to end.
struct Quit {
    bool operator==(const Quit&) const = default;
};

// The system wants the window repainted; drawn only when a frame is pending.
struct Redraw {
    bool operator==(const Redraw&) const = default;
};

struct Key {
    std::optional<input::KeyCode> code;  // none for a key without a name
    std::optional<char32_t> character;   // the key's one character, if it has one
    bool pressed = true;
    bool repeat = false;  // an auto-repeat of a held key
    bool operator==(const Key&) const = default;
};

// The modifier keys now held, sent after the key event that changed them.
struct Modifiers {
    keymap::chord::Mods mods;
    bool operator==(const Modifiers&) const = default;
};

// The pointer's position in the window, physical pixels.
struct CursorMoved {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const CursorMoved&) const = default;
};

struct Button {
    input::MouseButton button;
    bool pressed = true;
    bool operator==(const Button&) const = default;
};

struct WheelTurned {
    input::wheel::Wheel wheel;
    bool operator==(const WheelTurned&) const = default;
};

// Two fingers moving apart (positive) or together, in SDL's units of the touch device's size.
struct Pinch {
    float delta = 0.0f;
    bool operator==(const Pinch&) const = default;
};

// SDL gives no hover over the window on X11: a drag shows itself only by its begin, its files and
// its end.
struct DropBegin {
    bool operator==(const DropBegin&) const = default;
};
struct DropFile {
    std::filesystem::path path;
    bool operator==(const DropFile&) const = default;
};
struct DropComplete {
    bool operator==(const DropComplete&) const = default;
};

// The mouse's own motion, in SDL's units, not scaled: what moves a locked pointer
// (`locked_pointer_position` scales it). It comes beside each `CursorMoved` that moved.
struct RawMotion {
    float dx = 0.0f;
    float dy = 0.0f;
    bool operator==(const RawMotion&) const = default;
};

// The pointer left the window.
struct PointerLeft {
    bool operator==(const PointerLeft&) const = default;
};

using WindowEvent = std::variant<Resized, Occluded, CloseRequested, Quit, Redraw, Key, Modifiers, CursorMoved, Button,
                                 WheelTurned, Pinch, DropBegin, DropFile, DropComplete, RawMotion, PointerLeft>;

// `Key { code: Some(KeyA), character: Some('a'), pressed: true, repeat: false }`, as the log shows
// an event.
std::string debug(const WindowEvent& event);

class Translator {
public:
    // Window events of other windows than `window_id` (SDL's id) are not ours.
    explicit Translator(std::uint32_t window_id) noexcept : window_id_(window_id) {}

    // The events of one batch, in order; `scale_factor` is the drawable size over SDL's window
    // size. Each event is logged at debug under `vantel::window`. A dropped file's path is
    // copied: freeing SDL's text stays with the caller.
    std::vector<WindowEvent> translate(std::span<const SDL_Event> batch, float scale_factor);

    // The modifier keys of the last key event.
    keymap::chord::Mods mods() const noexcept { return mods_; }

private:
    std::uint32_t window_id_;
    keymap::chord::Mods mods_{};
};

// While the program winds down after a quit, only resizes and redraws are still handled.
bool handled_while_quitting(const WindowEvent& event) noexcept;

// Where a raw motion moves the locked pointer: the pointer (held divided by the zoom) back in
// physical pixels, plus the motion in physical pixels.
graphics::Point locked_pointer_position(graphics::Point pointer, float zoom, graphics::Point delta,
                                        float scale_factor) noexcept;

}  // namespace vantel::window_events
