// The keyboard: a press offered to the open modal consumers in their order, then resolved through
// the key map in the focused editor's contexts and performed; keys that resolve to nothing
// audition a note. A release ends the note and the held stroke. Also the editors' focus and the
// binding editors' capture of keys, presses, releases and the wheel.
#include <algorithm>

#include "vantel/app/key_routing.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel_core/log.hpp"

namespace vantel {

using keymap::action::Action;
using keymap::action::Tag;
using vantel_core::ids::ModuleId;
using vantel_dsp::modules::ModuleDiscriminants;

void MyWindowHandler::on_key_down_impl(std::optional<input::KeyCode> code, std::optional<char32_t> text, bool repeat) {
    // A key the system could not name is dropped, whatever it typed.
    if (!code) return;
    const input::KeyCode key = *code;
    const bool modifier = key_routing::is_modifier(key);
    if (key_icon_picker(key, text)) return;
    if (theme_picker_key(key, text)) return;
    if (menu_key(key, text, modifiers)) return;
    if (screen_key(key, text, modifier, repeat)) return;
    if (binding_editors) {
        if (key == input::KeyCode::Escape && binding_editors->mouse.armed()) {
            binding_editors->mouse.disarm();
            return;
        }
        if (binding_editors->keys.armed()) {
            // The capture waits for a chord: a held key's repeats and a modifier alone are no chord.
            if (repeat || modifier) return;
            binding_editors->keys.key(key, text, modifiers, files_.keymap);
            return;
        }
    }
    if (!modifier && key_spawn_card(key, text)) return;
    if (text_entry) {
        switch (text_entry->field.key(key, text, modifiers)) {
            case widgets::text_field::FieldOutcome::Commit: commit_text(); return;
            case widgets::text_field::FieldOutcome::Cancel: escape_text(); return;
            case widgets::text_field::FieldOutcome::Continue: return;
        }
        return;
    }
    if (key_browser(key, text)) return;
    if (key_effect_picker(key, text, modifier)) return;
    // The screens come in here; with none open, the key map.
    const std::vector<keymap::Context> stack = keymap_context_stack();
    const bool writing = tracker_write_active();
    const std::optional<Action> action =
        key_routing::resolve(files_.keymap.value(), stack, key, text, modifiers, writing);
    if (repeat) {
        // Only the actions that repeat while held; a held key auditions nothing more.
        if (action && action->repeats()) perform(*action);
        return;
    }
    if (action) perform(*action);
    // While nothing is written the key sounds the note it would enter; while the pattern is
    // written only an entered note sounds.
    std::optional<std::uint8_t> note;
    if (!writing)
        note = files_.keymap.value().preview_note(key);
    else if (action && action->tag() == Tag::NoteEnter)
        note = key_routing::entered_note(action->number(), files_.settings.value().tracker.octave);
    if (!note) return;
    if (performers.note_event) performers.note_event(*note, true);
    held_notes[key] = *note;
}

void MyWindowHandler::on_key_up_impl(std::optional<input::KeyCode> code, std::optional<char32_t> text) {
    if (code) {
        // The gate-off goes out even while a field is open, so a note sounding when a title entry
        // opened does not hang.
        if (const auto held = held_notes.find(*code); held != held_notes.end()) {
            const std::uint8_t note = held->second;
            held_notes.erase(held);
            if (performers.note_event) performers.note_event(note, false);
        }
        const bool stroke_key = !text_entry && files_.keymap.value().key_binds_action(*code, text, [](const Action& a) {
            return a.tag() == Tag::CutCords || a.tag() == Tag::TeleportCords;
        });
        if (stroke_key && performers.finish_stroke) performers.finish_stroke();
    }
    // Any key let go closes the module palette, a key the system could not name too.
    release_spawner();
}

std::vector<keymap::Context> MyWindowHandler::keymap_context_stack() const {
    key_routing::EditorState editors;
    const Focus f = effective_focus();
    editors.matrix_focus = f == Focus::Matrix;
    editors.matrix_writing = matrix_edit && matrix_edit->write;
    // The first tracker sequencer met among the selected modules.
    editors.tracker_selected = std::any_of(selection_.begin(), selection_.end(), [&](ModuleId m) {
        return world_.registry.is(m, ModuleDiscriminants::TrackerSequencer);
    });
    editors.tracker_writing = tracker_edit.write;
    editors.tracker_column = static_cast<std::uint8_t>(tracker_edit.cursor.sub);
    // The operation targets: the selected modules in id order, or the hovered one.
    std::vector<ModuleId> targets(selection_.begin(), selection_.end());
    std::sort(targets.begin(), targets.end());
    if (targets.empty())
        if (const auto hovered = hover.module()) targets.push_back(*hovered);
    std::vector<ModuleDiscriminants> kinds;
    for (ModuleId m : targets)
        if (const auto entry = world_.registry.entries().find(m); entry != world_.registry.entries().end())
            kinds.push_back(entry->second.kind);
    return key_routing::context_stack(editors, kinds);
}

MyWindowHandler::Focus MyWindowHandler::effective_focus() const {
    if (focus != Focus::Unset) return focus;
    if (!matrix_cohort) return Focus::Unset;
    return matrix_cohort->kind == GridKind::Matrix ? Focus::Matrix : Focus::Pattern;
}

bool MyWindowHandler::tracker_write_active() const { return effective_focus() == Focus::Pattern && tracker_edit.write; }

void MyWindowHandler::settle_editors() {
    std::vector<std::pair<ModuleId, GridKind>> grids;
    for (ModuleId m : selection_) {
        if (world_.registry.is(m, ModuleDiscriminants::TrackerSequencer))
            grids.emplace_back(m, GridKind::Pattern);
        else if (world_.registry.is(m, ModuleDiscriminants::Arranger))
            grids.emplace_back(m, GridKind::Matrix);
    }
    matrix_cohort = Cohort::of(grids);
    if (matrix_edit && !world_.registry.entries().contains(matrix_edit->module)) matrix_edit.reset();
    place_matrix_cursor();
    const bool tracker_selected =
        std::any_of(grids.begin(), grids.end(), [](const auto& g) { return g.second == GridKind::Pattern; });
    if (!tracker_selected) tracker_edit.write = false;
}

bool MyWindowHandler::capture_binding_press(input::MouseButton button) {
    if (!binding_editors) return false;
    mousemap::editor::Editor& mouse = binding_editors->mouse;
    const auto& armed = mouse.armed();
    // A scroll row waits for the wheel; a press goes on past it.
    if (!armed || armed->place.kind == mousemap::Place::Kind::Scroll) return false;
    const auto window = std::chrono::milliseconds(files_.settings.value().pointer.double_click_ms);
    mouse.press(button, modifiers, clock_->now(), window, files_.mousemap);
    return true;
}

bool MyWindowHandler::capture_binding_release(input::MouseButton button) {
    if (!binding_editors) return false;
    std::optional<input::MouseButton>& pressed = binding_editors->mouse.pressed();
    if (pressed != button) return false;
    pressed.reset();
    return true;
}

bool MyWindowHandler::capture_binding_wheel(const input::wheel::Wheel& wheel) {
    if (!binding_editors) return false;
    mousemap::editor::Editor& mouse = binding_editors->mouse;
    const auto& armed = mouse.armed();
    // Only a scroll row binds the wheel.
    if (!armed || armed->place.kind != mousemap::Place::Kind::Scroll) return false;
    const auto source = wheel.kind == input::wheel::WheelKind::Notches ? mousemap::ScrollSource::Wheel
                                                                       : mousemap::ScrollSource::Trackpad;
    mouse.scroll(source, modifiers, files_.mousemap);
    return true;
}

void MyWindowHandler::tick_binding_capture() {
    if (!binding_editors) return;
    const auto window = std::chrono::milliseconds(files_.settings.value().pointer.double_click_ms);
    binding_editors->mouse.tick(clock_->now(), window, files_.mousemap);
}

}  // namespace vantel
