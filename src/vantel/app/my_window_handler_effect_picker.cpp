// The effect picker of one pattern cell: opened beside the cell under the pointer, fed the keys
// and presses while it is up, drawn each frame, and what it answers written into the pattern.
#include "vantel/app/my_window_handler.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel_core/overload.hpp"

namespace vantel {

using effect_help::picker::PickerAction;
using effect_help::picker::PickOutcome;
using input::MouseButton;
using keymap::action::Action;
using keymap::action::Tag;
namespace tp = widgets::tracker_pattern;
namespace te = tracker_edit;

// Answers whether a picker was opened. A point over no tracker cell, a column before the effect
// command, a module without a tracker pattern or a cell that cell_at finds nothing for returns
// false before any state changes. On success a picker already held is replaced.
bool MyWindowHandler::open_effect_picker(graphics::Point canvas, graphics::Point window) {
    // Only the effect command and its digits have a command to pick, and only on a note event.
    const std::optional<TrackerCellUnder> under = tracker_cell_under(canvas);
    // The columns are compared by their numeric order in SubCol, so FxCmd and whatever is numbered
    // after it pass. Reordering that enum changes which columns open the picker.
    if (!under || static_cast<unsigned>(under->cell.sub) < static_cast<unsigned>(te::SubCol::FxCmd)) return false;
    const auto editor = world_.panels.at(under->module).tracker_pattern_at();
    if (!editor) return false;
    const std::optional<tp::CellAt> at = editor->widget->cell_at(*editor->view, under->cell);
    if (!at) return false;
    effect_picker_ =
        effect_help::picker::EffectPicker::open(window, under->module, at->cursor, editor->widget->song.format,
                                                static_cast<std::uint8_t>(at->event.effect_cmd), at->event.effect_val);
    if (live_menu()) menu_->set_closing();
    note_frame_input();
    return true;
}

// Carries the outcome of one key or press into the pattern. The target is the cell the picker was
// opened on, not the pattern cursor, which may stand elsewhere by now.
void MyWindowHandler::settle_effect_pick(const PickOutcome& outcome) {
    if (!effect_picker_) return;
    const te::Cursor cell = effect_picker_->cell();
    std::visit(vantel_core::Overload{
                   [](const PickOutcome::Stay&) {},
                   [](const PickOutcome::Dismissed&) {},
                   [&](const PickOutcome::Act& act) {
                       if (act.action == PickerAction::FullReference) {
                           (void)perform_app(Action(Tag::ShowEffectReference), false, std::nullopt);
                           return;
                       }
                       // perform_pattern is handed no cell, so the cursor must stand on the
                       // picker's cell before the clear.
                       tracker_edit.cursor = cell;
                       perform_pattern(Action(Tag::ClearCell));
                   },
                   [&](const PickOutcome::Chosen& chosen) {
                       tracker_edit.cursor = cell;
                       using Key = effect_help::catalog::Key;
                       // Stays empty when the key is neither an Effect nor an Extended: nothing is
                       // edited then, though the cursor still moves. An Extended key with sub 9
                       // becomes the code Extended with value 9, while a plain Effect carries no
                       // value.
                       std::optional<tp::CellEdit::EffectPick> pick;
                       if (const auto* e = std::get_if<Key::Effect>(&chosen.key.v))
                           pick = tp::CellEdit::EffectPick{e->code, std::nullopt};
                       else if (const auto* x = std::get_if<Key::Extended>(&chosen.key.v))
                           pick = tp::CellEdit::EffectPick{tp::EffectCode::Extended, x->sub.value};
                       // Only a tracker whose cell the pick changed is shipped.
                       const te::Cursor at = tracker_edit.cursor;
                       if (pick)
                           (void)tracker_apply([&](tp::TrackerPatternWidget& w, const tp::TrackerView& v) {
                               const std::optional<tp::CellAt> before = w.cell_at(v, at);
                               if (!before || !w.apply_cell_edit(v, at, tp::CellEdit{*pick})) return false;
                               const std::optional<tp::CellAt> after = w.cell_at(v, at);
                               // An edit that was accepted but left the event equal to what it was
                               // also answers false.
                               return after && !(after->event == before->event);
                           });
                       tracker_edit.cursor.sub = te::SubCol::FxHi;
                       settle_editors();
                   },
               },
               outcome.v);
    note_frame_input();
}

// True means the picker took the key. A picker that is closing takes none, so keys pass by it
// while it is still drawn.
bool MyWindowHandler::key_effect_picker(input::KeyCode key, std::optional<char32_t> text, bool modifier) {
    if (!effect_picker_ || effect_picker_->closing()) return false;
    // A bare modifier is swallowed without reaching the picker, which gets the modifier state
    // along with the next ordinary key.
    if (modifier) return true;
    settle_effect_pick(effect_picker_->key(key, text, modifiers));
    return true;
}

// The answer runs opposite to key_effect_picker: true means no open picker took the press, false
// means it was used up here. Any button but the left one closes the picker.
bool MyWindowHandler::press_effect_picker(MouseButton button) {
    if (!effect_picker_ || effect_picker_->closing()) return true;
    if (button.kind == MouseButton::Kind::Left) {
        const graphics::Point p = pointer_pixels();
        settle_effect_pick(effect_picker_->press(p.x, p.y));
    } else {
        effect_picker_->close();
    }
    note_frame_input();
    return false;
}

void MyWindowHandler::draw_effect_picker(surface::ScaledGraphics& g, float dt) {
    if (!effect_picker_ || !fonts_) return;
    const graphics::Point p = pointer_pixels();
    effect_picker_->hover(p.x, p.y);
    // A false answer from draw ends the picker's life. Until then a closing picker stays in
    // effect_picker_, which is why the key and press paths test closing() as well.
    if (!effect_picker_->draw(g, *fonts_, theme_, dt, static_cast<float>(window_size_.width),
                              static_cast<float>(window_size_.height), view_.scale_factor))
        effect_picker_.reset();
}

}  // namespace vantel
