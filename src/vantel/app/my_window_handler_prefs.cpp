// The preferences dock in the window: opening and closing it, its presses, drags, releases and
// wheel, its stage of the frame, and its look kept in the app state.
#include <algorithm>
#include <cmath>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/canvas/viewport.hpp"
#include "vantel/prefs/rows.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/titlebar/titlebar.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"

namespace vantel {

using input::MouseButton;
using Kind = input::MouseButton::Kind;
using window_helper_shim::CursorIcon;

namespace {

// What the canvas and the dock agree the dock takes: its width limited to half the window, at
// least 200 logical pixels; from under the title bar to the bottom.
prefs::Frame dock_frame(float width, config::dock::DockSide side, window_size::WindowSize size, float s) {
    // On the right side the dock starts its own width from the edge: 400 pixels in a window of
    // 1600 put x at 1200. The height is held at zero or more for a window shorter than the title
    // bar.
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    const float px = canvas::viewport::dock_pixels(width, w, s);
    const float top = titlebar::kHeight * s;
    const float x = side == config::dock::DockSide::Left ? 0.0f : w - px;
    return {{x, top, px, std::max(h - top, 0.0f)}, side};
}

}  // namespace

// A dock that is closing counts as not open, though preferences_ still holds it while it is drawn.
// Input goes through this method; draw_preferences reads preferences_ directly so that the closing
// can be shown.
prefs::Preferences* MyWindowHandler::open_preferences() {
    return preferences_ && !preferences_->closing ? &*preferences_ : nullptr;
}

// Returns false when the dock has taken the press and true when the press is left to the caller.
bool MyWindowHandler::press_preferences(MouseButton button) {
    const graphics::Point p = pointer_pixels();
    // An open menu may lie over the dock, so a press inside it is passed on before the dock is
    // asked.
    if (const auto* m = live_menu(); m && m->contains(p.x, p.y)) return true;
    prefs::Preferences* dock = open_preferences();
    if (!dock) return true;
    // A press away from the dock gives up the chord the key editor was waiting for.
    if (!dock->dock.side || !dock->dock.rect.contains(p.x, p.y)) dock->key_view.editor().disarm();
    if (!dock->dock.side) return true;
    const float s = view_.scale_factor;
    if (!dock->holds(p.x, p.y, s)) return true;
    // A press of any button on the dock closes an open menu, but only Left goes on to the rows.
    // The other buttons end here and do not reach the canvas behind.
    if (live_menu()) menu_->set_closing();
    if (button.kind != Kind::Left) return false;
    config::setting::ModelsMut models = files_.models_mut();
    dock->press(p.x, p.y, modifiers, models, s);
    dragging_ = Dragging{Dragging::Dock{}};
    settle_editors();
    return false;
}

// Like press_preferences, returns false for input the dock has taken. That includes a wheel step
// over a part of the dock that does not scroll, so the canvas behind stays still.
bool MyWindowHandler::scroll_preferences(bool pixels, float amount) {
    prefs::Preferences* dock = open_preferences();
    if (!dock || !dock->dock.side) return true;
    const graphics::Point p = pointer_pixels();
    if (!dock->dock.rect.contains(p.x, p.y)) return true;
    auto scroll = [&](utils::butter_spring::Spring& sp) {
        // A pixel amount moves value and target together and stops the spring, so the page follows
        // the fingers without lag. Other amounts move the target alone and the spring runs after
        // it: 40 at scale 2 moves the target by 80.
        if (pixels) {
            sp.value += amount;
            sp.target += amount;
            sp.velocity = 0.0f;
        } else {
            sp.target += amount * view_.scale_factor;
        }
        note_frame_input();
    };
    if (dock->drawn.page && dock->drawn.page->contains(p.x, p.y))
        scroll(dock->page_scroll);
    else if (dock->drawn.tabs && dock->drawn.tabs->contains(p.x, p.y))
        scroll(dock->tab_scroll);
    return false;
}

// Closing only marks the dock and stores its state; the object lives on until draw_preferences
// sees its last frame. A toggle during that time finds no open dock and opens a new one from the
// stored state.
void MyWindowHandler::toggle_preferences() {
    if (prefs::Preferences* dock = open_preferences()) {
        dock->closing = true;
        prefs::PrefsState kept = dock->state();
        // state() describes the dock as it stands, so open is cleared by hand in the copy that is
        // stored.
        kept.open = false;
        files_.app_state.edit().preferences = std::move(kept);
        // The binding editors close with the dock.
        binding_editors.reset();
        // Only a drag that belongs to the dock is ended; any other drag goes on.
        if (dragging_ && std::holds_alternative<Dragging::Dock>(dragging_->v)) dragging_.reset();
    } else {
        // The dock must be in place before the line below, which hands out editors that live
        // inside it. On closing they are let go first, ahead of the reset in draw_preferences.
        preferences_ = prefs::Preferences::open(files_.app_state.value().preferences);
        // The capture steps of the window reach the dock's views through these.
        binding_editors.emplace(preferences_->key_view.editor(), preferences_->mouse_view.editor());
        remember_preferences();
    }
    set_window(window_size_, view_.scale_factor);
    note_frame_input();
}

void MyWindowHandler::remember_preferences() {
    const prefs::Preferences* dock = open_preferences();
    if (!dock) return;
    const prefs::PrefsState now = dock->state();
    // An unchanged state returns before edit() is called, so this can run after each release
    // without touching the stored preferences.
    if (files_.app_state.value().preferences == now) return;
    files_.app_state.edit().preferences = now;
}

// Returns true when the pointer belongs to the dock, so that the caller leaves the canvas alone.
// During a drag of the dock that holds wherever the pointer is.
bool MyWindowHandler::move_preferences(window_helper_shim::WindowHelper& window, bool dragging_dock) {
    prefs::Preferences* dock = open_preferences();
    if (!dock) return false;
    const graphics::Point p = pointer_pixels();
    const float s = view_.scale_factor;
    if (dragging_dock) {
        const float before = dock->dock.width;
        config::setting::ModelsMut models = files_.models_mut();
        dock->dragged(p.x, p.y, static_cast<float>(window_size_.width) / s, models, s);
        // The canvas gives way to the dock as its edge is dragged.
        if (dock->dock.width != before) set_window(window_size_, s);
    }
    const auto answer = dock->pointer_moved(p.x, p.y, s);
    if (!answer) return dragging_dock;
    return std::visit(vantel_core::Overload{[&](const prefs::CursorAnswer::Show& show) {
                                                // The pointer is over the dock, so what was lit on
                                                // the canvas and in the title bar goes out.
                                                hover = {};
                                                titlebar_.hovered.reset();
                                                set_cursor(window, show.icon);
                                                return true;
                                            },
                                            [&](const prefs::CursorAnswer::Release&) {
                                                set_cursor(window, CursorIcon::Default);
                                                return dragging_dock;
                                            }},
                      answer->v);
}

void MyWindowHandler::release_preferences(window_helper_shim::WindowHelper& window) {
    prefs::Preferences* dock = open_preferences();
    if (!dock) return;
    // Both questions are put to the dock ahead of released(), which finishes the press they are
    // about. The answers are used after the outcome has been handled.
    const std::optional<prefs::Setting> released = dock->released_setting();
    const std::optional<prefs::Setting> picked = dock->picked_setting();
    config::setting::ModelsMut models = files_.models_mut();
    const std::optional<prefs::Outcome> outcome = dock->released(models);
    if (outcome)
        std::visit(vantel_core::Overload{
                       [&](const prefs::Outcome::ThemePicker& o) {
                           open_theme_picker_at({o.at.x, o.at.bottom()}, false, false);
                       },
                       [&](const prefs::Outcome::SubClassMenu& o) { open_sub_class_menu(o.at, o.current); },
                       [&](const prefs::Outcome::Eyedropper&) {
                           // The same button starts the pick and, while one is under way, ends it.
                           if (cord_pick)
                               (void)end_cord_pick();
                           else
                               cord_pick = CordPick{};
                       },
                       [&](const prefs::Outcome::Type& o) {
                           begin_text(TextTarget{TextTarget::Preferences{}}, o.text);
                           // Only a value is typed over whole; other entries start with the caret at the end.
                           if (!std::holds_alternative<prefs::Typing::Value>(o.target.v) && text_entry)
                               text_entry->field.place_caret(text_entry->field.text().size());
                           // The entry needs its target as well as its text:
                           // commit_preferences_text does nothing when typing is empty.
                           // preferences_ is checked again because begin_text has run in between.
                           if (preferences_) preferences_->type_for(o.target);
                       },
                       [&](const prefs::Outcome::Forget& o) {
                           files_.app_state.mark_dirty();
                           files_.usage.mark_dirty();
                           prefs::page::forget(o.record, files_.app_state.edit().recent, files_.usage.edit());
                           refresh_browser();
                       },
                       [&](const prefs::Outcome::RemoveCollection& o) {
                           const auto name = usage::UserLabel::try_from(o.name);
                           // This leaves the lambda alone; the audio check, the stored state and
                           // the window update after the visit still run.
                           if (!name) return;
                           usage::remove_collection(files_.usage.edit(), *name);
                           refresh_browser();
                       },
                       [&](const prefs::Outcome::SpawnBinder& o) { open_spawn_binder(o.at); },
                       [&](const prefs::Outcome::CollectionIcons& o) {
                           const auto name = usage::UserLabel::try_from(o.name);
                           const usage::Collection* c = name ? files_.usage.value().collections.find(*name) : nullptr;
                           if (c) open_collection_icons(widgets::icon_picker::NamedCollection{o.name}, o.at, c->icon);
                       },
                   },
                   outcome->v);
    using config::setting::SectionKind;
    const prefs::Setting threads{SectionKind::Engine, 0}, buffer{SectionKind::Engine, 2};
    // Dragging the first of these settings writes to the models on the way, but the audio
    // configuration is requested once, at the release. The second asks for it when a value is
    // picked.
    if ((released && *released == threads) || (picked && *picked == buffer)) request_audio_configuration();
    remember_preferences();
    set_window(window_size_, view_.scale_factor);
    (void)move_preferences(window, false);
}

// Hands the finished text to whatever the entry was opened for: the key filter, a collection's
// name or a stepper's value.
void MyWindowHandler::commit_preferences_text(const std::string& text) {
    if (!preferences_ || !preferences_->typing) return;
    const prefs::Typing target = std::move(*preferences_->typing);
    // The target is taken out and cleared before anything else, so each return below leaves the
    // dock without a pending entry.
    preferences_->typing.reset();
    if (std::holds_alternative<prefs::Typing::Filter>(target.v)) {
        preferences_->key_view.editor().set_query(text);
        return;
    }
    if (std::holds_alternative<prefs::Typing::NewCollection>(target.v) ||
        std::holds_alternative<prefs::Typing::Rename>(target.v)) {
        name_collection(target, text);
        return;
    }
    const auto* value = std::get_if<prefs::Typing::Value>(&target.v);
    if (!value) return;
    const config::setting::Control control = value->setting.field().control();
    const auto* stepper = std::get_if<config::setting::Stepper>(&control);
    if (!stepper) vantel_core::fatal("a value is typed over a stepper");
    const std::optional<std::uint32_t> typed = stepper->typed(text);
    // Text the stepper cannot read leaves the setting at its old value.
    if (!typed) return;
    config::setting::ModelsMut models = files_.models_mut();
    stepper->set(models, *typed);
    // A typed value has no release on the control to follow it, so the request made in
    // release_preferences is repeated here for the same setting.
    if (value->setting == prefs::Setting{config::setting::SectionKind::Engine, 0}) request_audio_configuration();
}

void MyWindowHandler::name_collection(const prefs::Typing& target, const std::string& text) {
    // A blank name is no name: the entry closes with nothing made or renamed.
    auto label = usage::UserLabel::try_from(text);
    if (!label) return;
    usage::Usage& record = files_.usage.edit();
    if (const auto* rename = std::get_if<prefs::Typing::Rename>(&target.v)) {
        const auto from = usage::UserLabel::try_from(rename->name);
        // Renaming a collection to its own name ends quietly; otherwise it could be met with the
        // message that the name exists.
        if (!from || *from == *label) return;
        if (!usage::rename_collection(record, *from, *label))
            say_error(fmt::format("A collection named \"{}\" already exists", label->text()));
        return;
    }
    // The name is copied first because the label is moved into create_collection, and the message
    // still needs it.
    const std::string name = label->text();
    if (!usage::create_collection(record, std::move(*label), usage::default_icon()))
        say_error(fmt::format("A collection named \"{}\" already exists", name));
}

void MyWindowHandler::draw_preferences(surface::ScaledGraphics& g, float dt) {
    // Tests preferences_ and not open_preferences(), so a closing dock goes on being drawn.
    if (!preferences_ || !fonts_) return;
    const float s = view_.scale_factor;
    prefs::Preferences& dock = *preferences_;
    // The text entry may belong to another part of the window. The rows are given its field only
    // when its target is the preferences.
    const bool typing = text_entry && std::holds_alternative<TextTarget::Preferences>(text_entry->target.v);
    const prefs::RowContext ctx{
        .typed = typing ? &text_entry->field : nullptr,
        .models = files_.models(),
        .launch = &files_.started,
        .recent = &files_.app_state.value().recent,
        .usage = &files_.usage.value(),
        .backend = std::nullopt,
        .eyedropper = cord_pick.has_value(),
    };
    const prefs::Frame frame = dock_frame(dock.dock.width, files_.settings.value().general.prefs_dock, window_size_, s);
    // A false from draw means the dock is done. The reset destroys the object that dock refers to,
    // so the window is laid out without it and nothing below may run.
    if (!dock.draw(g, *fonts_, theme_, ctx, frame, dt, s)) {
        preferences_.reset();
        set_window(window_size_, s);
        return;
    }
    // The entry takes over the layout of the field as just drawn; in a frame that draws no field
    // it keeps the one it had.
    if (typing && dock.drawn.field) text_entry->layout = dock.drawn.field;
}

}  // namespace vantel
