// The Arranger's side of the arrangement matrix: loop range and switch, section play, cues,
// section names, the order of a consumer's tracks, the frame's trimming of sections; and what a
// matrix reads of the editing state, with the presses that move its cursor.
#include <utility>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/routed_writes.hpp"
#include "vantel/arranger_ui/arranger_ui.hpp"
#include "vantel/widgets/arrangement_matrix.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"

namespace vantel {

using vantel_core::ids::ModuleId;
using vantel_dsp::modules::arranger::LoopRange;
using vantel_dsp::modules::arranger::Sections;

namespace {

// Turns gestures on an arrangement matrix into routed parameter writes, track-order requests and
// changes to the shared cursor matrix_edit. Loop gestures end in set_loop_region, and playing a
// section goes through it before cue_column; the graph is recomputed when a write reports the
// need. matrix_reads runs the other way, handing a panel its loop and the cursor served to it.
// Touches and presses replace matrix_edit as a whole, so its selection and write mode are carried
// over by hand.
constexpr vantel_core::param::ToggleId kLooping{0};

// The panel's matrix with its view, when it shows one.
struct ShownMatrix {
    layout::module_panel::ModulePanel& panel;
    widgets::arrangement_matrix::ArrangementMatrixWidget& widget;
    widgets::arrangement_matrix::MatrixView& view;
};

// Panel, matrix view and widget must all be present, or the answer is empty. The result holds
// references into the panel map, so it is good only while that panel stays in place.
std::optional<ShownMatrix> shown_matrix(layout::module_panel::PanelMap& panels, ModuleId module) {
    const auto seat = panels.find(module);
    if (seat == panels.end() || !seat->second.view.matrix) return std::nullopt;
    auto* widget = seat->second.arrangement_matrix_mut();
    if (widget == nullptr) return std::nullopt;
    return ShownMatrix{seat->second, *widget, *seat->second.view.matrix};
}

}  // namespace

void MyWindowHandler::set_loop_region(ModuleId module, std::uint16_t start, std::uint16_t end, bool on) {
    // A tracker's strip carries a matrix too, but no loop of its own.
    if (!arranger_ui::is_arranger(world_.panels, module)) return;
    RoutedWrites writes = routed_writes();
    // With the ends written before the switch, a loop being turned on starts from the new range,
    // not the previous one.
    arranger_ui::write_loop_ends(writes.router(), module, start, end);
    if (writes.router().toggle(module, kLooping, on)) recompute_graph_for(crew_);
}

// The switch is read and written back as it stands, so dragging a marker changes the range without
// starting or stopping the loop.
void MyWindowHandler::drag_loop_marker(ModuleId module, std::uint16_t a, std::uint16_t b) {
    if (!arranger_ui::is_arranger(world_.panels, module)) return;
    const LoopRange range = LoopRange::make(a, b);
    set_loop_region(module, range.start, range.end, arranger_ui::loop_switch(world_.params, module));
}

void MyWindowHandler::play_section_at(ModuleId module, std::uint16_t position) {
    const auto shown = shown_matrix(world_.panels, module);
    if (!shown || !arranger_ui::is_arranger(world_.panels, module)) return;
    const Sections sections = Sections::from_wire(arranger_ui::sections_wire(world_.params, module));
    const auto bounds = sections.bounds_of(position, shown->view.total_positions());
    if (!bounds) return;
    const auto [first, last] = *bounds;
    // Both bounds belong to the section. With one spanning 8 to 15 and position 10 playing, only
    // the loop is set and play runs on; from position 3 a cue to 8 follows.
    const bool inside = shown->view.playing >= first && shown->view.playing <= last;
    set_loop_region(module, first, last, true);
    if (!inside) cue_column(module, first);
}

void MyWindowHandler::cue_column(ModuleId module, std::uint16_t position) {
    const auto shown = shown_matrix(world_.panels, module);
    if (!shown) return;
    const vantel_core::param::ParamId cue = shown->widget.cue();
    // A cue the store does not keep leaves the document unmarked; the write below goes out either
    // way.
    if (world_.params.persist_param(module, cue) == engine::ui_param_store::Persist::Store)
        document_.mark_dirty(clock_->now());
    RoutedWrites writes = routed_writes();
    if (writes.write_param(module, cue, vantel_core::param::ParamValue::U16{position})) recompute_graph_for(crew_);
}

void MyWindowHandler::begin_matrix_name(ModuleId module, std::uint16_t position) {
    const std::string text = arranger_ui::sections_wire(world_.params, module);
    const auto shown = shown_matrix(world_.panels, module);
    if (!shown) return;
    const widgets::widget::Widget* host = nullptr;
    for (const auto& w : shown->panel.widgets)
        if (w.kind.get_if<widgets::arrangement_matrix::ArrangementMatrixWidget>() == &shown->widget) host = &w;
    if (host == nullptr || !Sections::from_wire(text).name_at(position)) return;
    // An entry under way lets go of its own name first, which may be on this matrix.
    if (text_entry) cancel_text();
    auto name = shown->widget.begin_section_name(shown->view, text, position);
    if (!name) return;
    begin_text(TextTarget{TextTarget::PanelPart{module, host->key}}, std::move(*name));
}

// The cursor may stand anywhere in a section, while begin_matrix_name needs the position that
// carries the name. holder_of bridges the two: from a cursor at 11 in a section starting at 8 it
// gives 8.
void MyWindowHandler::begin_section_name() {
    if (!matrix_edit) return;
    const ModuleId module = matrix_edit->module;
    const auto sections = arranger_ui::sections(world_.panels, world_.params, module);
    if (!sections) return;
    if (const auto start = sections->holder_of(matrix_edit->position)) begin_matrix_name(module, *start);
}

// The consumer must already have an entry among the couplings; asking without one is fatal rather
// than ignored.
void MyWindowHandler::move_track(ModuleId consumer, std::uint16_t from, std::uint16_t to) {
    const vantel_core::ids::CrossEnd end{consumer, 0};
    if (!world_.song_coupling.by_consumer().contains(end))
        vantel_core::fatal("reordering the tracks of a consumer that has none");
    // A refused move stops here, so no request goes out, the cursor stays and the document is not
    // marked.
    if (!world_.song_coupling.move_track(end, from, to)) return;
    auto ops = recompute::song_data_ops(recompute::PatchView::of(world_));
    if (!ops.empty()) send_request(engine::EngineReq{engine::EngineReq::SongData{std::move(ops)}});
    if (matrix_edit) matrix_edit->follow_track_move(consumer, from, to);
    document_.mark_dirty(clock_->now());
}

void MyWindowHandler::clamp_sections() {
    auto trimmed = arranger_ui::overlong_sections(world_.panels, world_.params);
    if (trimmed.empty()) return;
    RoutedWrites writes = routed_writes();
    for (const auto& [module, sections] : trimmed) arranger_ui::write_sections(writes.router(), module, sections);
}

// Needs the module's panel to exist; for a kind other than Arranger the loop fields keep their
// defaults.
widgets::panel_context::MatrixReads MyWindowHandler::matrix_reads(ModuleId module) const {
    const auto seat = world_.panels.find(module);
    if (seat == world_.panels.end()) vantel_core::fatal("a matrix reads from its module's panel");
    widgets::panel_context::MatrixReads reads;
    if (seat->second.kind == vantel_dsp::modules::ModuleDiscriminants::Arranger) {
        const LoopRange loop = arranger_ui::loop_ends(world_.params, module);
        reads.loop_start = loop.start;
        reads.loop_end = loop.end;
        reads.loop_switch = arranger_ui::loop_switch(world_.params, module);
    }
    // A set focus outranks the cohort: Focus::Matrix serves the matrix, any other set value the
    // pattern grid. Unset falls back on the cohort's kind, and with no cohort there is no focus to
    // serve.
    std::optional<GridKind> served_focus;
    if (focus != Focus::Unset)
        served_focus = focus == Focus::Matrix ? GridKind::Matrix : GridKind::Pattern;
    else if (matrix_cohort)
        served_focus = matrix_cohort->kind;
    const matrix_edit::Served served = matrix_edit::serve(matrix_edit, module, served_focus, matrix_cohort);
    reads.selection = served.selection;
    reads.cursor = served.cursor;
    reads.write = served.write;
    return reads;
}

// Without a cursor this only moves the focus to the matrix and leaves the selection and write mode
// to settle_editors.
void MyWindowHandler::touch_matrix(ModuleId module, std::optional<widgets::panel_context::MatrixCursor> cursor) {
    if (cursor) {
        std::optional<matrix_edit::MatrixBlock> keep;
        if (matrix_edit && matrix_edit->selection) {
            const auto rect = matrix_edit->selection->rect();
            const bool in_positions = cursor->position >= rect.first_position && cursor->position <= rect.last_position;
            // A cursor on no track is judged by position alone. With positions 4 to 7 and tracks 1
            // to 2 selected, position 5 on track 3 drops the selection, while position 5 on no
            // track keeps it.
            const bool off_tracks =
                cursor->on_track && (cursor->track < rect.first_track || cursor->track > rect.last_track);
            if (in_positions && !off_tracks) keep = matrix_edit->selection;
        }
        const bool write = matrix_edit && matrix_edit->write;
        matrix_edit = matrix_edit::MatrixEdit{module, cursor->on_track, cursor->track, cursor->position, keep, write};
    }
    focus = Focus::Matrix;
    settle_editors();
}

// Losing the matrix focus ends write mode but keeps the cursor. With the focus, a cursor whose
// module is still registered stands; otherwise it goes to the first module of a matrix cohort, if
// that one shows a matrix.
void MyWindowHandler::place_matrix_cursor() {
    if (effective_focus() != Focus::Matrix) {
        if (matrix_edit) matrix_edit->write = false;
        return;
    }
    if (matrix_edit && world_.registry.entries().contains(matrix_edit->module)) return;
    if (!matrix_cohort || matrix_cohort->kind != GridKind::Matrix || matrix_cohort->modules.empty()) return;
    const ModuleId first = matrix_cohort->modules.front();
    if (shown_matrix(world_.panels, first)) matrix_edit = matrix_edit::MatrixEdit{first};
}

std::optional<matrix_edit::MatrixBounds> MyWindowHandler::matrix_bounds(ModuleId module) const {
    const auto seat = world_.panels.find(module);
    if (seat == world_.panels.end() || !seat->second.view.matrix) return std::nullopt;
    const auto* widget = seat->second.arrangement_matrix();
    if (widget == nullptr) return std::nullopt;
    const auto& view = *seat->second.view.matrix;
    return matrix_edit::MatrixBounds::make(view.total_positions(), view.track_count(), widget->visible_positions());
}

void MyWindowHandler::matrix_nav(keymap::action::Tag action) {
    if (!matrix_edit) return;
    if (const auto bounds = matrix_bounds(matrix_edit->module)) matrix_edit->navigate(action, *bounds);
}

void MyWindowHandler::follow_matrix_press(ModuleId module, const WidgetPress& pressed) {
    if (pressed.cell) {
        // A pressed cell takes the cursor; the selection stays only around it.
        const auto [position, track] = *pressed.cell;
        std::optional<matrix_edit::MatrixBlock> keep;
        if (matrix_edit && matrix_edit->selection && matrix_edit->selection->rect().holds(position, track))
            keep = matrix_edit->selection;
        const bool write = matrix_edit && matrix_edit->write;
        matrix_edit = matrix_edit::MatrixEdit{module, true, track, position, keep, write};
    }
    using P = WidgetPress;
    // Runs after the cursor has moved, so a follow-up meets the new one. A LoopRegion press on
    // column 5 loops 5 to 5 and switches the loop on; kinds not named here do nothing.
    std::visit(vantel_core::Overload{
                   [&](const P::LoopRegion& l) { set_loop_region(l.module, l.column, l.column, true); },
                   [&](const P::PlaySection& s) { play_section_at(s.module, s.column); },
                   [&](const P::CueColumn& c) { cue_column(c.module, c.column); },
                   [&](const P::SectionName& s) { begin_matrix_name(s.module, s.section); },
                   [](const auto&) {},
               },
               pressed.follow_up);
}

}  // namespace vantel
