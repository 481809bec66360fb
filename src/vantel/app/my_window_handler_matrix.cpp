// The arrangement matrix's arm of `perform`: cursor and selection, the slot and column edits over
// the trackers of its rows (each change shipped with its row), the section and loop actions, and
// the label of a slot's pattern by the icon picker.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/routed_writes.hpp"
#include "vantel/arranger_ui/arranger_ui.hpp"
#include "vantel/widgets/arrangement_matrix.hpp"
#include "vantel/widgets/tracker_pattern.hpp"
#include "vantel_icons/icon.hpp"

namespace vantel {

using keymap::action::Action;
using keymap::action::Tag;
using vantel_core::ids::ModuleId;
using vantel_dsp::modules::arranger::Sections;
using widgets::tracker_pattern::TrackerPatternWidget;
using widgets::tracker_pattern::TrackerView;

namespace {

// Gives a tag's numeric value, so that `within` can test a run of tags by comparing its two ends.
unsigned number(Tag t) { return static_cast<unsigned>(t); }
// Both ends count as inside. The test rests on the order in which `Tag` declares its values, so a
// tag added between two ends used below joins that range without any change here.
bool within(Tag t, Tag first, Tag last) { return number(t) >= number(first) && number(t) <= number(last); }

// Where an edit acts along the positions: the target's columns, else the cursor's column.
std::pair<std::uint16_t, std::uint16_t> target_columns(const matrix_edit::MatrixEdit& edit) {
    if (const auto t = edit.target()) return {t->first_position, t->last_position};
    return {edit.position, edit.position};
}

}  // namespace

// The answer says whether the action was taken here, not whether it changed anything: a mute over
// empty slots still answers true.
bool MyWindowHandler::perform_matrix(const Action& action) {
    const Tag tag = action.tag();
    // The pattern editor's own rows mean nothing here.
    if (within(tag, Tag::NoteEnter, Tag::InstrumentPrev) || within(tag, Tag::BlockCut, Tag::Interpolate)) return false;
    // A plain cursor move drops the selection before it moves, while the Select tags below extend
    // it instead.
    if (within(tag, Tag::CursorUp, Tag::CursorPrevLane)) {
        if (matrix_edit) matrix_edit->selection.reset();
        matrix_nav(tag);
        settle_editors();
        return true;
    }
    if (within(tag, Tag::SelectUp, Tag::SelectPageDown)) {
        if (matrix_edit)
            if (const auto bounds = matrix_bounds(matrix_edit->module)) matrix_edit->extend(tag, *bounds);
        settle_editors();
        return true;
    }
    switch (tag) {
        case Tag::SelectAll:
            if (matrix_edit)
                if (const auto bounds = matrix_bounds(matrix_edit->module))
                    matrix_edit->selection = matrix_edit::select_all(matrix_edit->selection, matrix_edit->cursor(),
                                                                     bounds->last_track, bounds->last_position);
            settle_editors();
            return true;
        case Tag::Deselect:
            if (matrix_edit) matrix_edit->selection.reset();
            settle_editors();
            return true;
        // With a selection standing, the toggle only drops it and leaves `write` alone. Starting
        // from a selection and `write` false, the first press clears the selection and the second
        // sets `write` to true.
        case Tag::TrackerToggleWrite:
            if (matrix_edit) {
                if (matrix_edit->selection)
                    matrix_edit->selection.reset();
                else
                    matrix_edit->write = !matrix_edit->write;
            }
            settle_editors();
            return true;
        default: break;
    }
    if (!matrix_edit) return true;
    const ModuleId module = matrix_edit->module;
    const std::uint16_t position = matrix_edit->position;
    // Both ends are inclusive. A target over positions 4 to 7 gives 4 and 7; with no target and
    // the cursor at 5, both are 5, so the loop and the section cover that one column.
    const auto [first, last] = target_columns(*matrix_edit);
    // Reads the Arranger's sections, lets `edit` change them and writes them back; a matrix of
    // another module has none.
    const auto edit_sections = [&](const std::function<void(Sections&)>& edit) {
        auto sections = arranger_ui::sections(world_.panels, world_.params, module);
        // The result tells the caller whether there were sections to change.
        // `MatrixSectionOverBlock` depends on it to avoid starting a name entry for a section that
        // was not made.
        if (!sections) return false;
        edit(*sections);
        RoutedWrites writes = routed_writes();
        arranger_ui::write_sections(writes.router(), module, *sections);
        return true;
    };
    switch (tag) {
        case Tag::MatrixMakeUnique:
            edit_target_slots(
                [](TrackerPatternWidget& w, TrackerView&, std::uint16_t p) { return w.make_slot_unique(p); });
            return true;
        case Tag::MatrixToggleMute:
            // Each slot flips its own flag, so a block holding muted and unmuted slots swaps them
            // rather than bringing them to one state. Indexing by `p` relies on the bounds check
            // in `edit_target_slots`. An empty slot answers false, and its song is not shipped for
            // it.
            edit_target_slots([](TrackerPatternWidget& w, TrackerView&, std::uint16_t p) {
                auto& ref = w.song.sequence[p].ref;
                if (!ref) return false;
                ref->muted = !ref->muted;
                w.order_changed = true;
                return true;
            });
            return true;
        case Tag::MatrixClearSlot:
            // Only the slot's reference goes. The sequence keeps its length and the pattern stays
            // in the song, so other slots that refer to it are unaffected.
            edit_target_slots([](TrackerPatternWidget& w, TrackerView&, std::uint16_t p) {
                auto& ref = w.song.sequence[p].ref;
                if (!ref) return false;
                ref.reset();
                w.order_changed = true;
                return true;
            });
            return true;
        case Tag::MatrixSplitRun:
            edit_target_slots([](TrackerPatternWidget& w, TrackerView&, std::uint16_t p) { return w.split_run(p); });
            return true;
        case Tag::MatrixInsertColumn:
            edit_columns([](TrackerPatternWidget& w, TrackerView&, std::uint16_t p) { return w.insert_column(p); });
            return true;
        case Tag::MatrixDeleteColumn:
            edit_columns(
                [](TrackerPatternWidget& w, TrackerView& v, std::uint16_t p) { return w.delete_column(v, p); });
            return true;
        case Tag::MatrixDuplicateColumn:
            edit_columns([](TrackerPatternWidget& w, TrackerView&, std::uint16_t p) { return w.duplicate_column(p); });
            return true;
        case Tag::MatrixLoopHere: set_loop_region(module, first, last, true); return true;
        case Tag::MatrixNewSection:
            edit_sections([&](Sections& s) { s.open(position); });
            begin_section_name();
            return true;
        case Tag::MatrixSectionOverBlock: {
            const auto bounds = matrix_bounds(module);
            // This is a count, not an index: a last position of 15 gives 16 positions. Without
            // bounds it is 0.
            const std::uint16_t positions = bounds ? std::uint16_t(bounds->last_position + 1) : 0;
            if (edit_sections([&](Sections& s) { s.define(first, last, positions); })) begin_matrix_name(module, first);
            return true;
        }
        case Tag::MatrixCutSection: edit_sections([&](Sections& s) { s.cut(position); }); return true;
        case Tag::MatrixRemoveSection: edit_sections([&](Sections& s) { s.close(position); }); return true;
        case Tag::MatrixLoopSection: play_section_at(module, position); return true;
        case Tag::MatrixRenameSection: begin_section_name(); return true;
        case Tag::MatrixLabelSlot: label_matrix_slot(); return true;
        default: return false;
    }
}

// Runs `edit` on each slot of the target, row by row, and ships a row's song after every slot for
// which `edit` answers true. With no target it does nothing, whereas `edit_columns` falls back to
// the cursor's column.
void MyWindowHandler::edit_target_slots(const SlotEdit& edit) {
    const auto target = matrix_edit ? matrix_edit->target() : std::nullopt;
    if (!target) return;
    const ModuleId module = matrix_edit->module;
    for (unsigned track = target->first_track; track <= target->last_track; ++track) {
        const auto tracker = row_module(module, std::uint16_t(track));
        if (!tracker) continue;
        // The counter is wider than the 16-bit position passed on, so a last position of 65535
        // still ends the loop.
        for (unsigned p = target->first_position; p <= target->last_position; ++p) {
            auto editor = world_.panels.at(*tracker).tracker_pattern_mut();
            // Rows may hold sequences of different lengths. A target reaching past the end of one
            // skips the excess there, which lets the edits index `sequence[p]` without a check of
            // their own.
            if (!editor || p >= editor->widget->song.sequence.size()) continue;
            if (edit(*editor->widget, *editor->view, std::uint16_t(p)))
                ship_song(*tracker, editor->widget->snapshot_song_data());
        }
    }
}

// Runs `edit` on whole columns: the target limits the positions but not the tracks, so every row
// with a tracker is changed even if the selection covers one row. Positions are not compared with
// the sequence length here; the widget's own methods receive them as they are.
void MyWindowHandler::edit_columns(const SlotEdit& edit) {
    if (!matrix_edit) return;
    const ModuleId module = matrix_edit->module;
    // From the last column to the first, so that a deleted column leaves the others where they were.
    std::vector<std::uint16_t> positions;
    // The test reads `p` before lowering it. For columns 3 to 5, `p` starts at 6 and the body sees
    // 5, 4 and 3; a first column of 0 also ends properly, although `p` is unsigned.
    if (const auto t = matrix_edit->target())
        for (unsigned p = t->last_position + 1; p-- > t->first_position;) positions.push_back(std::uint16_t(p));
    else
        positions.push_back(matrix_edit->position);
    std::vector<ModuleId> rows;
    // A tracker edited by itself is its own single row. Otherwise the rows are the lanes coupled
    // to the module's end 0, and a lane that yields no tracker is left out.
    if (world_.registry.is(module, vantel_dsp::modules::ModuleDiscriminants::TrackerSequencer)) {
        rows.push_back(module);
    } else {
        const auto count = world_.song_coupling.tracks(vantel_core::ids::CrossEnd{module, 0}).size();
        for (std::size_t lane = 0; lane < count; ++lane)
            if (const auto tracker = row_module(module, std::uint16_t(lane))) rows.push_back(*tracker);
    }
    for (const ModuleId tracker : rows)
        for (const std::uint16_t p : positions) {
            auto editor = world_.panels.at(tracker).tracker_pattern_mut();
            if (editor && edit(*editor->widget, *editor->view, p))
                ship_song(tracker, editor->widget->snapshot_song_data());
        }
}

// Opens the picker for the slot under the cursor and changes nothing in the song. The
// `PatternSlot` it hands over names the tracker and the position, which is what `label_pattern`
// needs to apply a choice later.
void MyWindowHandler::label_matrix_slot() {
    if (!matrix_edit || !matrix_edit->on_track) return;
    const auto tracker = row_module(matrix_edit->module, matrix_edit->track);
    if (!tracker) return;
    const auto editor = world_.panels.at(*tracker).tracker_pattern();
    if (!editor) return;
    const auto& song = editor->widget->song;
    const std::uint16_t position = matrix_edit->position;
    if (position >= song.sequence.size() || !song.sequence[position].ref) return;
    const std::size_t pattern = song.sequence[position].ref->index;
    // Stays empty when the slot's pattern index lies outside the song, when the pattern has no
    // icon, or when its stored name is not in the icon catalogue.
    std::optional<vantel_icons::Icon> current;
    if (pattern < song.patterns.size() && song.patterns[pattern].icon)
        current = vantel_icons::Icon::from_name(*song.patterns[pattern].icon);
    std::vector<vantel_icons::Icon> in_use;
    for (const std::string& label : editor->widget->labels_in_use())
        if (const auto icon = vantel_icons::Icon::from_name(label)) in_use.push_back(*icon);
    icon_picker_ =
        widgets::icon_picker::IconPicker::open(widgets::picker::Placement{false, pointer_pixels()},
                                               widgets::icon_picker::PatternSlot{*tracker, position}, in_use, current);
    note_frame_input();
}

// Looks up the panel, the tracker and the slot again, because any of them may have gone since the
// picker opened; in that case the choice is dropped. No icon is passed on as no label.
void MyWindowHandler::label_pattern(const widgets::icon_picker::PatternSlot& slot,
                                    std::optional<vantel_icons::Icon> icon) {
    const auto seat = world_.panels.find(slot.module);
    if (seat == world_.panels.end()) return;
    const auto editor = seat->second.tracker_pattern_mut();
    if (!editor) return;
    const auto& sequence = editor->widget->song.sequence;
    if (slot.slot >= sequence.size() || !sequence[slot.slot].ref) return;
    const std::optional<std::string> label = icon ? std::optional<std::string>(icon->name()) : std::nullopt;
    // A refused label ends here, so the song is marked and shipped only for a change that
    // `label_slot` accepted.
    if (!editor->widget->label_slot(std::uint16_t(slot.slot), label)) return;
    editor->widget->order_changed = true;
    ship_song(slot.module, editor->widget->snapshot_song_data());
}

}  // namespace vantel
