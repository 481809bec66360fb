// The full-window screen in the window: showing it, its keys, presses, releases, moves and wheel
// ahead of everything under it, and its stage of the frame.
#include "vantel/app/my_window_handler.hpp"
#include "vantel/surface/scaled.hpp"

namespace vantel {

using input::MouseButton;
using Kind = input::MouseButton::Kind;

screens::hotkeys::Hotkeys* MyWindowHandler::hotkeys() {
    return screen_ ? std::get_if<screens::hotkeys::Hotkeys>(&screen_->v) : nullptr;
}

void MyWindowHandler::show_hotkeys() {
    screen_ = screens::Screen{screens::hotkeys::Hotkeys{}};
    note_frame_input();
}

bool MyWindowHandler::screen_key(input::KeyCode key, std::optional<char32_t> text, bool modifier, bool repeat) {
    screens::hotkeys::Hotkeys* screen = hotkeys();
    if (!screen) return false;
    // A closing screen still holds the keys until it is gone; a modifier alone is no key to it.
    if (screen->closing() || modifier) return true;
    screen->key(key, text, modifiers, repeat, files_.keymap);
    note_frame_input();
    return true;
}

bool MyWindowHandler::press_screen(MouseButton button) {
    screens::hotkeys::Hotkeys* screen = hotkeys();
    if (!screen || screen->closing()) return true;
    const graphics::Point p = pointer_pixels();
    if (const auto* m = live_menu()) {
        // The menu's rows take a press over it; one beside it only closes it.
        if (m->contains(p.x, p.y)) return true;
        menu_->set_closing();
        return false;
    }
    if (button.kind == Kind::Left) screen->press(p.x, p.y, fonts_);
    return false;
}

bool MyWindowHandler::release_screen(MouseButton button) {
    screens::hotkeys::Hotkeys* screen = hotkeys();
    if (!screen) return false;
    if (button.kind != Kind::Left) return true;
    const graphics::Point p = pointer_pixels();
    const std::optional<graphics::Rect> binder = screen->released(p.x, p.y, files_.keymap);
    // The kind chosen in the binder's menu comes back through `BindSpawn`.
    if (binder) open_spawn_binder(*binder);
    note_frame_input();
    return true;
}

bool MyWindowHandler::move_screen() {
    if (!screen_) return false;
    // Over a screen only an open menu's rows are hovered.
    if (live_menu())
        update_hover();
    else
        hover = {};
    titlebar_.hovered.reset();
    return true;
}

bool MyWindowHandler::scroll_screen(bool pixels, float amount) {
    screens::hotkeys::Hotkeys* screen = hotkeys();
    if (!screen) return true;
    screen->scroll(pixels, pixels ? amount : amount * view_.scale_factor);
    note_frame_input();
    return false;
}

void MyWindowHandler::draw_screen(surface::ScaledGraphics& g, float dt) {
    screens::hotkeys::Hotkeys* screen = hotkeys();
    if (!screen || !fonts_) return;
    const graphics::Point pointer = pointer_pixels();
    if (!screen->draw(g, *fonts_, theme_, files_.keymap.value(), static_cast<float>(window_size_.width),
                      static_cast<float>(window_size_.height), pointer, dt, view_.scale_factor))
        screen_.reset();
}

}  // namespace vantel
