// The full-window screen in the window: showing it, its keys, presses, releases, moves and wheel
// ahead of everything under it, and its stage of the frame. The module palette is one too: it
// holds the keys and presses while it is up, spawns on a key's release, and lets the wheel reach
// the canvas.
#include "vantel/app/my_window_handler.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/usage/usage.hpp"

namespace vantel {

using input::MouseButton;
using Kind = input::MouseButton::Kind;
using vantel_dsp::modules::ModuleDiscriminants;

screens::hotkeys::Hotkeys* MyWindowHandler::hotkeys() {
    return screen_ ? std::get_if<screens::hotkeys::Hotkeys>(&screen_->v) : nullptr;
}

void MyWindowHandler::show_hotkeys() {
    screen_ = screens::Screen{screens::hotkeys::Hotkeys{}};
    note_frame_input();
}

screens::effect_sheet::EffectSheet* MyWindowHandler::effect_sheet() {
    return screen_ ? std::get_if<screens::effect_sheet::EffectSheet>(&screen_->v) : nullptr;
}

void MyWindowHandler::show_effect_reference() {
    // Without fonts (a windowless handler) there is no type to lay out.
    if (!fonts_) return;
    for (const auto& [module, panel] : world_.panels) {
        if (!selection_.contains(module)) continue;
        const auto editor = panel.tracker_pattern();
        if (!editor) continue;
        const float z = view_.scale_factor;
        screen_ = screens::Screen{screens::effect_sheet::EffectSheet(static_cast<float>(window_size_.width) / z,
                                                                     static_cast<float>(window_size_.height) / z,
                                                                     *fonts_, z, editor->widget->song.format)};
        note_frame_input();
        return;
    }
}

screens::spawner::Spawner* MyWindowHandler::spawner() {
    return screen_ ? std::get_if<screens::spawner::Spawner>(&screen_->v) : nullptr;
}

void MyWindowHandler::show_spawner() {
    // Without fonts (a windowless handler) there is no type to lay out.
    if (spawner() || !fonts_) return;
    const float z = view_.scale_factor;
    const std::vector<ModuleDiscriminants> left_out =
        world_.output_module ? std::vector{ModuleDiscriminants::Out} : std::vector<ModuleDiscriminants>{};
    screen_ = screens::Screen{screens::spawner::Spawner(
        {static_cast<float>(window_size_.width) / z, static_cast<float>(window_size_.height) / z}, *fonts_, left_out, z,
        {view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y})};
    note_frame_input();
}

void MyWindowHandler::release_spawner() {
    screens::spawner::Spawner* palette = spawner();
    if (!palette || palette->closing()) return;
    palette->close();
    note_frame_input();
    const std::optional<ModuleDiscriminants> kind = palette->hovered();
    if (!kind) return;
    const graphics::Point landing = palette->landing();
    if (files_.settings.value().spawning.palette == config::spawner::Stickiness::Sticks) {
        (void)spawn_at_pointer(*kind);
        return;
    }
    const auto id = introduce_spawn(*kind, world::Landing{world::Landing::Centred{landing.x, landing.y}});
    if (!id) return;
    usage::record_spawn(files_.usage.edit(), *kind);
    spawn_landed(*id);
    document_.mark_dirty(clock_->now());
    refresh_browser();
}

bool MyWindowHandler::screen_key(input::KeyCode key, std::optional<char32_t> text, bool modifier, bool repeat) {
    // The held palette swallows every key but the releases; once it fades the keys go on.
    if (const auto* palette = spawner()) return !palette->closing();
    if (screens::effect_sheet::EffectSheet* sheet = effect_sheet()) {
        if (!sheet->closing() && !modifier) sheet_key(*sheet, key, text, repeat);
        return true;
    }
    screens::hotkeys::Hotkeys* screen = hotkeys();
    if (!screen) return false;
    // A closing screen still holds the keys until it is gone; a modifier alone is no key to it.
    if (screen->closing() || modifier) return true;
    screen->key(key, text, modifiers, repeat, files_.keymap);
    note_frame_input();
    return true;
}

void MyWindowHandler::sheet_key(screens::effect_sheet::EffectSheet& sheet, input::KeyCode key,
                                std::optional<char32_t> text, bool repeat) {
    const float z = view_.scale_factor;
    if (sheet.filter())
        sheet.filter_key(key, text, modifiers, *fonts_, z);
    else if (repeat)
        return;
    else if (key == input::KeyCode::Tab)
        sheet.next_format(*fonts_, z);
    else if (text == U'/' && key != input::KeyCode::Escape)
        sheet.begin_filter(*fonts_, z);
    else
        sheet.close();
    note_frame_input();
}

bool MyWindowHandler::press_screen(MouseButton button) {
    if (const auto* palette = spawner()) return palette->closing();
    if (screens::effect_sheet::EffectSheet* sheet = effect_sheet()) {
        if (sheet->closing()) return false;
        const graphics::Point p = pointer_pixels();
        const float z = view_.scale_factor;
        if (const auto format = sheet->chip_at(p.x / z, p.y / z)) {
            if (button.kind == Kind::Left) sheet->show_format(*format, *fonts_, z);
        } else if (button.kind == Kind::Left || button.kind == Kind::Right) {
            sheet->close();
        }
        note_frame_input();
        return false;
    }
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
    if (const auto* palette = spawner()) return !palette->closing();
    if (effect_sheet()) return true;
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
    if (screens::effect_sheet::EffectSheet* sheet = effect_sheet()) {
        sheet->scroll(pixels, pixels ? amount : amount * view_.scale_factor);
        note_frame_input();
        return false;
    }
    screens::hotkeys::Hotkeys* screen = hotkeys();
    if (!screen) return true;
    screen->scroll(pixels, pixels ? amount : amount * view_.scale_factor);
    note_frame_input();
    return false;
}

void MyWindowHandler::draw_screen(surface::ScaledGraphics& g, float dt) {
    if (screens::spawner::Spawner* palette = spawner()) {
        const graphics::Point p = pointer_pixels();
        const float z = view_.scale_factor;
        if (!palette->draw(g, theme_.current, {p.x / z, p.y / z}, dt)) screen_.reset();
        return;
    }
    if (screens::effect_sheet::EffectSheet* sheet = effect_sheet()) {
        if (fonts_ && !sheet->draw(g, *fonts_, theme_, dt, view_.scale_factor)) screen_.reset();
        return;
    }
    screens::hotkeys::Hotkeys* screen = hotkeys();
    if (!screen || !fonts_) return;
    const graphics::Point pointer = pointer_pixels();
    if (!screen->draw(g, *fonts_, theme_, files_.keymap.value(), static_cast<float>(window_size_.width),
                      static_cast<float>(window_size_.height), pointer, dt, view_.scale_factor))
        screen_.reset();
}

}  // namespace vantel
