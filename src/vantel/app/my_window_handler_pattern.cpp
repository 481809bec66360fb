// The pattern editor's side of the window: which trackers are edited, the cursor's moves over the
// first one's viewed pattern, the block clipboard, the pattern actions, and the road by which
// every changed song reaches the registry and the engine. A finished slot drag of the matrix
// lands here too, as edits of the songs behind the dragged tracks.
#include <algorithm>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/config/actions.hpp"
#include "vantel/widgets/arrangement_matrix.hpp"
#include "vantel/widgets/tracker_pattern.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/formats/effect.hpp"

namespace vantel {

using keymap::action::Action;
using keymap::action::Tag;
using vantel_core::ids::ModuleId;
namespace tp = widgets::tracker_pattern;
namespace te = tracker_edit;

namespace {

// Rests on the order of the Tag enumerators: everything from CursorUp through CursorPrevLane
// counts as a move, ends included. A tag inserted between those two is taken as navigation without
// any change here, and a move added outside them makes tracker_nav stop with a fatal error.
bool is_navigation(Tag tag) {
    const auto t = static_cast<unsigned>(tag);
    return t >= static_cast<unsigned>(Tag::CursorUp) && t <= static_cast<unsigned>(Tag::CursorPrevLane);
}

// The cursor move a selection move extends the block with.
Tag selection_move(Tag tag) {
    // SelectPageDown has no case of its own and gets its answer from the return below the switch.
    // Any other tag would get CursorPageDown too, so the caller must pass only the six selection
    // moves, as perform_pattern does.
    switch (tag) {
        case Tag::SelectUp: return Tag::CursorUp;
        case Tag::SelectDown: return Tag::CursorDown;
        case Tag::SelectLeft: return Tag::CursorLeft;
        case Tag::SelectRight: return Tag::CursorRight;
        case Tag::SelectPageUp: return Tag::CursorPageUp;
        default: break;
    }
    return Tag::CursorPageDown;
}

}  // namespace

// Gathers the selected modules that have a panel of the tracker kind, lowest id first. Callers
// take front() as the tracker the cursor moves over and the clipboard copies from, while edits go
// to the whole list. An empty list means no tracker is selected, and callers must test for it
// before using front().
std::vector<ModuleId> MyWindowHandler::selected_tracker_ids() const {
    // From the selection, which is small and mostly empty, not the panels: every frame asks.
    std::vector<ModuleId> out;
    for (const ModuleId module : selection_) {
        // A selected id without a panel is skipped, so each id returned was found in
        // world_.panels; the callers lean on this when they use at() with it.
        const auto it = world_.panels.find(module);
        if (it != world_.panels.end() && it->second.kind == vantel_dsp::modules::ModuleDiscriminants::TrackerSequencer)
            out.push_back(module);
    }
    // Sorting makes the first tracker independent of the order the selection yields: with trackers
    // 7 and 3 selected, the cursor belongs to 3 either way.
    std::sort(out.begin(), out.end());
    return out;
}

// Builds the bounds of a cursor move afresh from the first selected tracker's view and the current
// settings, so nothing here goes stale when the pattern or a setting changes. It answers nothing
// without a selected tracker, an editor, a viewed pattern or any row, so a grid that is returned
// has at least one row.
std::optional<te::NavGrid> MyWindowHandler::tracker_grid() const {
    const std::vector<ModuleId> trackers = selected_tracker_ids();
    if (trackers.empty()) return std::nullopt;
    const auto editor = world_.panels.at(trackers.front()).tracker_pattern();
    if (!editor) return std::nullopt;
    const tp::Pattern* pattern = editor->widget->viewed_pattern(*editor->view);
    if (!pattern || pattern->num_rows == 0) return std::nullopt;
    const auto& settings = files_.settings.value().tracker;
    return te::NavGrid{.rows = pattern->num_rows,
                       .lanes = editor->view->lane_count(),
                       .compact_mask = editor->widget->compact_lanes_mask,
                       .format = editor->widget->song.format,
                       .page_step = settings.page_step,
                       .wrap = settings.cursor_wrap};
}

// Moves the shared cursor by one navigation action. The action must pass is_navigation, as
// anything else is fatal. Without a grid the call does nothing at all; with one the editors are
// settled even when te::navigate yields no new place and the cursor stays.
void MyWindowHandler::tracker_nav(const Action& action) {
    if (!is_navigation(action.tag())) vantel_core::fatal("tracker_nav called with non-navigation action");
    const auto grid = tracker_grid();
    if (!grid) return;
    if (const auto moved = te::navigate(tracker_edit.cursor, action, *grid)) tracker_edit.cursor = *moved;
    settle_editors();
}

// Moves the cursor down after an entry, by the edit step from the settings. Step 0 leaves the
// cursor where it is but still settles the editors, so the entry just made is followed up in both
// cases. Only the row changes; lane and sub-column stay, so typing goes on down the same column.
void MyWindowHandler::tracker_advance_edit_step() {
    const std::uint8_t step = files_.settings.value().tracker.edit_step;
    if (step != 0) {
        const std::vector<ModuleId> trackers = selected_tracker_ids();
        if (trackers.empty() || !world_.panels.at(trackers.front()).tracker_pattern()) return;
        if (const auto grid = tracker_grid())
            tracker_edit.cursor.row = te::advance_row(tracker_edit.cursor.row, grid->rows, step);
    }
    settle_editors();
}

// Gives the block actions one rectangle to work on, whether or not there is a selection. The
// fields run first row, last row, first lane, last lane, both ends included: with no selection and
// the cursor on row 5 of lane 2 the block is {5, 5, 2, 2}, that single cell.
te::BlockRect MyWindowHandler::tracker_block_rect() const {
    if (tracker_edit.selection) return tracker_edit.selection->rect();
    const te::Cursor& c = tracker_edit.cursor;
    return te::BlockRect{c.row, c.row, c.lane, c.lane};
}

// Copies from the first selected tracker only. True means the clipboard was replaced; on any
// failure the earlier clipboard content stays, and the cut action reads the answer before it
// clears anything.
bool MyWindowHandler::tracker_block_copy() {
    const std::vector<ModuleId> trackers = selected_tracker_ids();
    if (trackers.empty()) return false;
    const auto editor = world_.panels.at(trackers.front()).tracker_pattern();
    if (!editor) return false;
    auto block = editor->widget->copy_block(*editor->view, tracker_block_rect());
    if (!block) return false;
    tracker_edit.clipboard = std::move(*block);
    return true;
}

// Finds the tracker cell under a point given in canvas coordinates, that is with the pan already
// added. Panels are walked from the last to the first, the last being the one on top; a panel
// without a rectangle is passed over.
std::optional<MyWindowHandler::TrackerCellUnder> MyWindowHandler::tracker_cell_under(graphics::Point at) const {
    for (auto it = world_.panels.rbegin(); it != world_.panels.rend(); ++it) {
        const auto rect = it->second.rect();
        if (!rect) continue;
        // All four edges belong to the panel, so a point on a border shared by two panels goes to
        // the one met first, the upper one.
        if (at.x < rect->x || at.y < rect->y || at.x > rect->x + rect->w || at.y > rect->y + rect->h) continue;
        // The topmost panel under the point answers, whatever it is.
        const auto editor = it->second.tracker_pattern_at();
        // Returning instead of going on to the next panel is what makes a panel of another kind
        // hide a tracker that lies beneath it.
        if (!editor) return std::nullopt;
        const auto cell = editor->widget->cell_at_point(*editor->view, at.x, at.y, editor->origin);
        if (!cell) return std::nullopt;
        return TrackerCellUnder{it->first, *cell};
    }
    return std::nullopt;
}

// Describes the effect under the pointer for the hint card, or nothing when hints are off in the
// settings or for this widget, or when the pointer is over no effect column.
std::optional<screens::effect_hint::Target> MyWindowHandler::effect_hint_target() const {
    if (!files_.settings.value().general.show_hints) return std::nullopt;
    const auto under = tracker_cell_under({view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y});
    // Compares by the order of SubCol: FxCmd and whatever follows it count as the effect column,
    // and what comes before it gives no hint.
    if (!under || under->cell.sub < te::SubCol::FxCmd) return std::nullopt;
    const auto editor = world_.panels.at(under->module).tracker_pattern_at();
    if (!editor || !editor->widget->effect_hints) return std::nullopt;
    const tp::TrackerPatternWidget& widget = *editor->widget;
    // The card redraws the whole effect column, so it is placed by the column's first character.
    const te::Cursor column{under->cell.row, under->cell.lane, te::SubCol::FxCmd};
    // The anchor is asked for the first effect character while the target below keeps the
    // sub-column really pointed at, so the card stays put as the pointer crosses the column.
    const auto left = widget.cell_anchor(*editor->view, column, editor->origin);
    const auto cell = widget.cell_at(*editor->view, under->cell);
    if (!left || !cell) return std::nullopt;
    return screens::effect_hint::Target{.module = under->module,
                                        .cell = *left,
                                        .char_w = widget.glyph_width,
                                        .row_h = tp::TrackerPatternWidget::row_height,
                                        .row = under->cell.row,
                                        .lane = under->cell.lane,
                                        .sub = under->cell.sub,
                                        .param = cell->event.effect_val,
                                        .command = static_cast<std::uint8_t>(cell->event.effect_cmd),
                                        .format = widget.song.format};
}

// Runs one operation on every selected tracker and ships the songs it changed. The operation edits
// the widget in place and answers whether it changed anything; the snapshot is taken after it, so
// it holds the new state. The songs leave in a single ship_songs call, and an operation that
// changes nothing ships no song.
bool MyWindowHandler::tracker_apply(const PatternOp& op) {
    std::vector<std::pair<ModuleId, vantel_dsp::song_data::SharedSong>> changed;
    for (ModuleId module : selected_tracker_ids()) {
        const auto editor = world_.panels.at(module).tracker_pattern_mut();
        if (!editor) continue;
        if (op(*editor->widget, *editor->view)) changed.emplace_back(module, editor->widget->snapshot_song_data());
    }
    // Read before the list is moved into ship_songs, since a moved-from vector no longer tells
    // whether it had entries.
    const bool any = !changed.empty();
    ship_songs(std::move(changed));
    return any;
}

// Applies one cell edit at the same cursor place in each selected tracker. The cursor is copied
// first, so every tracker gets the same cell; an empty result from apply_cell_edit counts as no
// change.
bool MyWindowHandler::tracker_apply_edit(const tp::CellEdit& edit) {
    const te::Cursor cursor = tracker_edit.cursor;
    return tracker_apply([&](tp::TrackerPatternWidget& widget, const tp::TrackerView& view) {
        return widget.apply_cell_edit(view, cursor, edit).has_value();
    });
}

// Carries out one pattern action, or ignores it when its tag lies outside the pattern range. Tags
// without a case reach the end, drop the selection and go to tracker_nav. A tag added inside the
// range must therefore be a cursor move or get a case here, or tracker_nav stops with a fatal
// error.
void MyWindowHandler::perform_pattern(const Action& action) {
    const Tag tag = action.tag();
    const auto t = static_cast<unsigned>(tag);
    // The range test depends on the enumerators from TrackerToggleWrite to Interpolate standing
    // together. The two effect tags are named because they sit within reach of the range but are
    // not handled here.
    if (t < static_cast<unsigned>(Tag::TrackerToggleWrite) || t > static_cast<unsigned>(Tag::Interpolate) ||
        tag == Tag::ShowEffectReference || tag == Tag::ShowEffectPicker)
        return;
    te::TrackerEdit& edit = tracker_edit;
    // The cursor advances only if at least one tracker took the edit, so a refused key leaves it
    // on the same cell.
    const auto edit_then_advance = [&](const tp::CellEdit& cell, bool advance = true) {
        if (tracker_apply_edit(cell) && advance) tracker_advance_edit_step();
    };
    const auto settings_changed = [&](auto&& change) {
        change(files_.settings.edit().tracker);
        settle_editors();
    };
    // The rectangle is worked out once and handed to every selected tracker, so all of them are
    // changed over the same rows and lanes.
    const auto over_block = [&](auto&& op) {
        const te::BlockRect rect = tracker_block_rect();
        tracker_apply([&](tp::TrackerPatternWidget& w, const tp::TrackerView& v) { return op(w, v, rect); });
    };
    const auto rows_at_cursor = [&](bool insert, bool all_lanes) {
        const te::Cursor cursor = edit.cursor;
        tracker_apply([&](tp::TrackerPatternWidget& w, const tp::TrackerView& v) {
            return insert ? w.insert_row(v, cursor, all_lanes) : w.delete_row(v, cursor, all_lanes);
        });
    };
    const auto transpose = [&](std::int16_t semitones) {
        over_block([&](tp::TrackerPatternWidget& w, const tp::TrackerView& v, te::BlockRect r) {
            return w.transpose_block(v, r, semitones);
        });
    };
    const auto clear_block = [&] {
        over_block(
            [](tp::TrackerPatternWidget& w, const tp::TrackerView& v, te::BlockRect r) { return w.clear_block(v, r); });
    };
    switch (tag) {
        case Tag::TrackerToggleWrite:
            // The key has two stages: with a block selected it only drops the selection, and a
            // further press then flips write mode.
            if (edit.selection)
                edit.selection.reset();
            else
                edit.write = !edit.write;
            settle_editors();
            return;
        case Tag::NoteEnter: {
            // Octave 4 and key number 0 give 12 * 5 + 0 = 60. The highest note let through is 119,
            // octave 8 with number 11; octave 9 starts at 120 and is refused, so the narrowing
            // below loses nothing.
            const unsigned note = 12u * (files_.settings.value().tracker.octave + 1u) + action.number();
            if (note >= 120) return;
            edit_then_advance(tp::CellEdit{tp::CellEdit::NoteEntry{static_cast<std::uint8_t>(note), edit.instrument}});
            return;
        }
        case Tag::NoteOff: edit_then_advance(tp::CellEdit{tp::CellEdit::NoteOff{}}); return;
        case Tag::NoteCut: edit_then_advance(tp::CellEdit{tp::CellEdit::NoteCut{}}); return;
        case Tag::ClearCell:
            // Clearing a block leaves the cursor where it is, while clearing a single cell
            // advances it like a typed entry.
            if (edit.selection)
                clear_block();
            else
                edit_then_advance(tp::CellEdit{tp::CellEdit::Clear{}});
            return;
        case Tag::HexDigit:
            // Holding Shift keeps the cursor on the cell after the digit is entered; the effect
            // command below follows the same rule.
            edit_then_advance(tp::CellEdit{tp::CellEdit::HexDigit{action.number()}}, !modifiers.shift);
            return;
        case Tag::FxCommand: {
            const char32_t typed = action.character();
            const std::vector<ModuleId> trackers = selected_tracker_ids();
            // Non-ASCII characters are turned away before the cast to char. Cut down to one byte,
            // U+0141 would arrive as 0x41 and be taken for the letter A.
            if (trackers.empty() || typed > 0x7F) return;
            const auto first = world_.panels.at(trackers.front()).tracker_pattern();
            // The first tracker's song format decides whether the letter is an effect command at
            // all, though the edit then goes to every selected tracker.
            if (!first ||
                !vantel_dsp::formats::effect::accepts_symbol(static_cast<char>(typed), first->widget->song.format))
                return;
            edit_then_advance(tp::CellEdit{tp::CellEdit::EffectCommand{static_cast<char>(typed)}}, !modifiers.shift);
            return;
        }
        case Tag::OctaveUp:
            config::step_octave(files_.settings, config::setting::Direction::Up);
            settle_editors();
            return;
        case Tag::OctaveDown:
            config::step_octave(files_.settings, config::setting::Direction::Down);
            settle_editors();
            return;
        case Tag::EditStepSet: settings_changed([&](config::Tracker& s) { s.edit_step = action.number(); }); return;
        case Tag::EditStepInc:
            config::set_edit_step(files_.settings, files_.settings.value().tracker.edit_step + 1u);
            settle_editors();
            return;
        case Tag::EditStepDec: {
            const std::uint8_t step = files_.settings.value().tracker.edit_step;
            // Step 0 is handled apart because the subtraction is unsigned: 0 - 1 would ask for a
            // huge step instead of staying at 0.
            config::set_edit_step(files_.settings, step == 0 ? 0u : step - 1u);
            settle_editors();
            return;
        }
        case Tag::EditStepDouble: {
            const std::uint8_t step = files_.settings.value().tracker.edit_step;
            // Twice 0 is still 0, so doubling from 0 asks for 1 instead; repeated presses then ask
            // for 2, 4, 8 and so on.
            config::set_edit_step(files_.settings, step == 0 ? 1u : 2u * step);
            settle_editors();
            return;
        }
        case Tag::EditStepHalve:
            // Whole-number division: 5 asks for 2, and 1 asks for 0.
            config::set_edit_step(files_.settings, files_.settings.value().tracker.edit_step / 2u);
            settle_editors();
            return;
        case Tag::RowInsert: rows_at_cursor(true, false); return;
        case Tag::RowInsertAll: rows_at_cursor(true, true); return;
        case Tag::RowDelete: rows_at_cursor(false, false); return;
        case Tag::RowDeleteAll: rows_at_cursor(false, true); return;
        case Tag::CellPickup: {
            const std::vector<ModuleId> trackers = selected_tracker_ids();
            if (trackers.empty()) return;
            const auto editor = world_.panels.at(trackers.front()).tracker_pattern();
            if (!editor) return;
            const auto cell = editor->widget->cell_at(*editor->view, edit.cursor);
            if (!cell) return;
            // The stamp remembers the whole event together with the column group the cursor stood
            // in, and that group later decides where it may be put down.
            edit.stamp = te::PickedCell{te::group_of(edit.cursor.sub), cell->event};
            // Picking up a note also makes its instrument the current one for later note entry.
            // Instrument 0 is left out, so a note without one keeps the current choice.
            if (edit.cursor.sub == te::SubCol::Note && cell->event.instrument != 0) {
                edit.instrument = cell->event.instrument;
                settle_editors();
            }
            return;
        }
        case Tag::CellStamp: {
            // A stamp goes only into the column group it was picked from; with the cursor in
            // another group, or nothing picked up yet, the key does nothing.
            if (!edit.stamp || edit.stamp->group != te::group_of(edit.cursor.sub)) return;
            const te::NoteEvent& c = edit.stamp->cell;
            edit_then_advance(tp::CellEdit{tp::Stamp{.group = edit.stamp->group,
                                                     .vol_cmd = c.vol_cmd,
                                                     .effect_cmd = c.effect_cmd,
                                                     .note = c.note,
                                                     .instrument = c.instrument,
                                                     .volume = c.volume,
                                                     .vol_val = c.vol_val,
                                                     .effect_val = c.effect_val}});
            return;
        }
        case Tag::InstrumentNext:
            // Stops at 255, as one more would wrap the 8-bit number round to 0.
            if (edit.instrument < 255) ++edit.instrument;
            settle_editors();
            return;
        case Tag::InstrumentPrev:
            // Raising the value to at least 2 before subtracting keeps the result at 1 or more: 5
            // becomes 4, 2 becomes 1, and both 1 and 0 end at 1.
            edit.instrument = static_cast<std::uint8_t>(std::max(edit.instrument, std::uint8_t{2}) - 1);
            settle_editors();
            return;
        case Tag::SelectUp:
        case Tag::SelectDown:
        case Tag::SelectLeft:
        case Tag::SelectRight:
        case Tag::SelectPageUp:
        case Tag::SelectPageDown: {
            // The anchor has to be taken before tracker_nav moves the cursor. A new block starts
            // at the old cursor cell and an existing one keeps its own anchor: from row 4, moving
            // to row 5 selects rows 4 to 5, and moving on to row 6 selects 4 to 6.
            const te::Cursor before = edit.cursor;
            const auto anchor = edit.selection ? std::pair{edit.selection->anchor_row, edit.selection->anchor_lane}
                                               : std::pair{before.row, before.lane};
            // Goes straight to tracker_nav and not through the plain cursor moves at the end,
            // which would reset the selection.
            tracker_nav(Action(selection_move(tag)));
            edit.selection = te::BlockSel{anchor.first, anchor.second, edit.cursor.row, edit.cursor.lane};
            settle_editors();
            return;
        }
        case Tag::SelectAll: {
            const std::vector<ModuleId> trackers = selected_tracker_ids();
            if (trackers.empty()) return;
            const auto editor = world_.panels.at(trackers.front()).tracker_pattern();
            if (!editor) return;
            const tp::Pattern* pattern = editor->widget->viewed_pattern(*editor->view);
            if (!pattern || pattern->num_rows == 0) return;
            edit.selection =
                te::select_all(edit.selection, edit.cursor.lane, pattern->num_rows, editor->view->lane_count());
            settle_editors();
            return;
        }
        case Tag::Deselect:
            edit.selection.reset();
            settle_editors();
            return;
        case Tag::BlockCut:
            // The clear waits for the copy to succeed; when nothing could be copied, the cells
            // stay as they are.
            if (tracker_block_copy()) clear_block();
            return;
        case Tag::BlockCopy: (void)tracker_block_copy(); return;
        case Tag::BlockPaste:
        case Tag::BlockMixPaste: {
            if (!edit.clipboard) return;
            // Works on a copy of the clipboard, so the paste does not depend on tracker_edit
            // staying unchanged. The block is laid down from the cursor, not from the selection,
            // and the mix flag is the only difference between the two pastes.
            const te::Block block = *edit.clipboard;
            const te::Cursor cursor = edit.cursor;
            const bool mix = tag == Tag::BlockMixPaste;
            tracker_apply([&](tp::TrackerPatternWidget& w, const tp::TrackerView& v) {
                return w.paste_block(v, cursor, block, mix);
            });
            return;
        }
        case Tag::TransposeSemitoneUp: transpose(1); return;
        case Tag::TransposeSemitoneDown: transpose(-1); return;
        case Tag::TransposeOctaveUp: transpose(12); return;
        case Tag::TransposeOctaveDown: transpose(-12); return;
        case Tag::Interpolate: {
            // Unlike the other block actions this one does not fall back to the cursor cell:
            // without a selection it does nothing. The cursor's sub-column picks the column group
            // that is filled in.
            if (!edit.selection) return;
            const te::ColumnGroup group = te::group_of(edit.cursor.sub);
            over_block([&](tp::TrackerPatternWidget& w, const tp::TrackerView& v, te::BlockRect r) {
                return w.interpolate_block(v, r, group);
            });
            return;
        }
        default: break;
    }
    // What is left are the cursor moves.
    edit.selection.reset();
    tracker_nav(action);
}

// Applies a finished matrix drag to the tracker behind each track it covers, first_track and
// last_track included. Tracks without a tracker, a panel or an editor are passed over, and the
// others still get the edit. Each changed song is shipped on its own.
void MyWindowHandler::apply_slot_gesture(ModuleId owner, const widgets::arrangement_matrix::SlotOutcome& gesture) {
    using Kind = widgets::arrangement_matrix::SlotOutcome::Kind;
    // Read when the gesture is applied, at the button's release, so what is held then counts, not
    // what was held at the press. Shift wins when Ctrl or the Super key is held with it.
    const tp::CarryMode mode = modifiers.shift                         ? tp::CarryMode::Copy
                               : modifiers.ctrl || modifiers.super_key ? tp::CarryMode::CopyOwnPatterns
                                                                       : tp::CarryMode::Move;
    // The counter is wider than a track number so that the loop can end at track 65535, where a
    // 16-bit counter would wrap to 0 and start again.
    for (std::uint32_t lane = gesture.first_track; lane <= gesture.last_track; ++lane) {
        const auto tracker = row_module(owner, static_cast<std::uint16_t>(lane));
        if (!tracker) continue;
        const auto seat = world_.panels.find(*tracker);
        if (seat == world_.panels.end()) continue;
        const auto editor = seat->second.tracker_pattern_mut();
        if (!editor) continue;
        tp::TrackerPatternWidget& w = *editor->widget;
        bool changed = false;
        switch (gesture.kind) {
            case Kind::Move: changed = w.carry_run(gesture.from, gesture.to, mode); break;
            case Kind::Carry:
                changed = w.carry_span(gesture.span_first, gesture.span_last, gesture.from, gesture.to, mode);
                break;
            // Stretching and splitting take no carry mode, so the modifier keys make no difference
            // to them.
            case Kind::Stretch: changed = w.stretch_run(gesture.end, gesture.from, gesture.to); break;
            case Kind::Split: changed = w.split_run(gesture.from); break;
        }
        // Only a run that really changed is snapshotted and shipped; a drag dropped where it has
        // no effect sends no song on.
        if (changed) ship_song(*tracker, w.snapshot_song_data());
    }
}

}  // namespace vantel
