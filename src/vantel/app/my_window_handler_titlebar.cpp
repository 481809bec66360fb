// The title bar's input: its elements' presses, the theme picker's rows and the pointer's shape.
#include <cmath>

#include <fmt/format.h>
#include "vantel/app/my_window_handler.hpp"
#include "vantel/titlebar/theme_picker.hpp"
#include "vantel/titlebar/titlebar.hpp"
#include "vantel/utils/zoom.hpp"
#include "vantel/window_helper_shim/window_helper.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel {

namespace {

using titlebar::HitCode;
using window_helper_shim::CursorIcon;

}  // namespace

graphics::Point MyWindowHandler::pointer_pixels() const {
    return {view_.pointer.x * view_.zoom, view_.pointer.y * view_.zoom};
}

std::optional<titlebar::ResizeDir> MyWindowHandler::resize_edge_under(const window_helper_shim::WindowHelper& window,
                                                                      graphics::Point at) const {
    return titlebar::Titlebar::resize_edge(at.x, at.y, static_cast<float>(window_size_.width),
                                           static_cast<float>(window_size_.height), view_.scale_factor,
                                           window.is_maximized());
}

void MyWindowHandler::set_cursor(window_helper_shim::WindowHelper& window, CursorIcon icon) {
    if (cursor_ == icon) return;
    cursor_ = icon;
    window.set_cursor_icon(icon);
}

std::optional<titlebar::TitlebarHit> MyWindowHandler::titlebar_hit() const {
    // A live menu level over the point covers the bar.
    const graphics::Point p = pointer_pixels();
    if (const widgets::menu::Menu* m = live_menu(); m && m->contains(p.x, p.y)) return std::nullopt;
    return titlebar_.hit(p.x, p.y);
}

void MyWindowHandler::on_titlebar_press(window_helper_shim::WindowHelper& window, titlebar::TitlebarHit hit,
                                        input::MouseButton button) {
    if (button.kind == input::MouseButton::Kind::Right && hit.code == HitCode::ThemeControl) {
        open_theme_mode_menu();
        return;
    }
    if (button.kind != input::MouseButton::Kind::Left) return;
    titlebar_.pressed = hit;
    // A live menu closes first; a press on the mark while it is the document menu only closes it.
    const bool document_menu_was_live = document_menu_live();
    if (live_menu()) menu_->set_closing();
    switch (hit.code) {
        case HitCode::WindowButton:
            if (hit.payload == titlebar::kClose)
                request_quit();
            else if (hit.payload == titlebar::kMaximise)
                window.toggle_maximized();
            else
                window.minimize();
            return;
        case HitCode::MarkButton:
            if (!document_menu_was_live) open_document_menu();
            return;
        case HitCode::TextButton:
            if (hit.payload == 0) toggle_preferences();
            if (hit.payload == 1) toggle_sidebar();
            return;
        case HitCode::DocumentName:
            // A drag from the press sweeps a selection within the name. Opening the field leaves
            // the whole name selected until the pointer moves (the field is laid out only once
            // drawn); in an open field the sweep starts from the caret the press put down.
            if (text_entry) {
                place_text_caret();
                dragging_ = Dragging{Dragging::Sweep{.under_way = true}};
            } else {
                begin_rename();
                if (text_entry) dragging_ = Dragging{Dragging::Sweep{}};
            }
            return;
        case HitCode::ThemeControl:
            if (const auto& laid = titlebar_.layout())
                open_theme_picker_at({laid->theme_control.x, laid->theme_control.bottom()}, false);
            return;
        case HitCode::DspLoad: {
            bool& stats = files_.settings.edit().debug.stats;
            stats = !stats;
            return;
        }
        case HitCode::ZoomValue:
            // Centred on the canvas: the pointer is up on the bar.
            view_.motion.zoom_to(1.0f, utils::view::Anchor::centre());
            return;
        case HitCode::ZoomStep: {
            const float target = std::exp(view_.motion.zoom.target);
            view_.motion.zoom_to(utils::zoom::step(target, hit.payload == 0 ? -1 : 1), utils::view::Anchor::centre());
            return;
        }
        case HitCode::OversamplingBadge:
            // The engine follows the changed setting.
            files_.settings.edit().engine.oversampling = engine::Oversampling::Off;
            return;
        case HitCode::Mute:
            titlebar_.output_muted = !titlebar_.output_muted;
            send_mute(titlebar_.output_muted);
            return;
        case HitCode::Empty: {
            const auto interval = std::chrono::milliseconds(files_.settings.value().pointer.double_click_ms);
            // In the pointer's own units, so the 4-unit slack is the same at every zoom.
            if (titlebar_.take_double_click(view_.pointer.x, view_.pointer.y, clock_->now(), interval, 1.0f))
                window.toggle_maximized();
            else
                window.drag_window();
            return;
        }
    }
}

void MyWindowHandler::open_theme_mode_menu() {
    const bool showing = theme_picker_ && theme_picker_->hidden_listing();
    const bool none_hidden = files_.settings.value().look.hidden_themes.empty();
    open_menu_at_cursor({widgets::menu::MenuItemBuilder("Show hidden themes")
                             .icon(widgets::menu::RowIcon::mark(false, showing))
                             .with_hint("List the themes you have hidden instead of the ones you kept, so the eye on "
                                        "a row can bring one back.")
                             .disabled(none_hidden && !showing)
                             .app_action({widgets::menu::app::OpenThemePicker{!showing}})
                             .build()});
}

void MyWindowHandler::open_theme_picker_at(graphics::Point at, bool show_hidden, bool from_titlebar) {
    theme_picker_from_titlebar_ = from_titlebar;
    theme_picker_ = titlebar::theme_picker::ThemePicker::open(at, view_.scale_factor, theme_,
                                                              files_.settings.value().look.hidden_themes, show_hidden);
}

bool MyWindowHandler::theme_picker_key(input::KeyCode code, std::optional<char32_t> text) {
    if (!theme_picker_ || theme_picker_->picker().closing()) return false;
    using widgets::picker::KeyOutcome;
    switch (theme_picker_->key(code, text, modifiers)) {
        case KeyOutcome::Chosen:
            theme_picker_->picker().close();
            after_theme_change();
            break;
        case KeyOutcome::Cancelled:
            theme_picker_->picker().close();
            theme_.show(theme_picker_->opened_with());
            break;
        case KeyOutcome::Handled: theme_picker_->preview(theme_); break;
    }
    return true;
}

bool MyWindowHandler::theme_picker_wheel(const input::wheel::Wheel& wheel) {
    if (!theme_picker_ || theme_picker_->picker().closing()) return false;
    const graphics::Point p = pointer_pixels();
    const auto rows = theme_picker_->picker().body();
    if (!rows || !rows->contains(p.x, p.y)) return false;
    // Notches come in lines, which the picker takes in pixels.
    const bool pixels = wheel.kind == input::wheel::WheelKind::Pixels;
    const float step = static_cast<float>(files_.settings.value().pointer.wheel_step);
    theme_picker_->scroll(pixels, pixels ? wheel.dy : wheel.dy * step);
    return true;
}

void MyWindowHandler::after_theme_change() {
    const std::string name = theme_.name();
    say(fmt::format("Theme: {}", name));
    files_.settings.edit().look.theme = name;
}

void MyWindowHandler::press_theme_picker(graphics::Point p) {
    using titlebar::theme_picker::ThemePress;
    const ThemePress press = theme_picker_->press(p.x, p.y);
    switch (press.kind) {
        case ThemePress::Kind::Nothing: return;
        case ThemePress::Kind::Picked:
            theme_picker_->preview(theme_);
            theme_picker_->picker().close();
            after_theme_change();
            return;
        case ThemePress::Kind::ToggleHidden: {
            auto& hidden = files_.settings.edit().look.hidden_themes;
            const bool listing = titlebar::theme_picker::toggle_hidden(hidden, theme_.entries()[press.value].name,
                                                                       theme_picker_->hidden_listing());
            theme_picker_->refresh(theme_, hidden, listing);
            return;
        }
    }
}

void MyWindowHandler::send_mute(bool on) {
    // After the stop the engine may go at any moment; before it, the request channel lives as
    // long as the handler (its sender ends the run when a send fails).
    if (stopping_) return;
    VANTEL_ASSERT(static_cast<bool>(requests_), "engine outlives the UI");
    requests_(engine::EngineReq{engine::EngineReq::Mute{on}});
}

}  // namespace vantel
