// A Left press on a panel's widget, by kind: a value written at once, a reset on a double click,
// or a held control that later moves and the release finish. The held control's moves and the
// wheel over a control write through the router; a cord's gain badge keeps its coefficient with
// the wiring and the engine; a resize grip's drag ends in layout writes.
#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/routed_writes.hpp"
#include "vantel/layout/panel_draw.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel/widgets/random.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"

namespace vantel {

namespace {

using widgets::WidgetKindDiscriminant;
using widgets::steps::PressOutcome;

// The kinds a double click resets.
bool resets_on_double_click(WidgetKindDiscriminant kind) {
    // A kind left out here is not counted by clicks.widget in press_on_widget, so two quick
    // presses on it stay two plain presses.
    return kind == WidgetKindDiscriminant::Knob || kind == WidgetKindDiscriminant::Fader ||
           kind == WidgetKindDiscriminant::Slider;
}

// The gain badge of a cord on the module's panel, if both are there.
widgets::atten::AttenWidget* badge_of(layout::module_panel::PanelMap& panels, vantel_core::ids::ModuleId module,
                                      vantel_core::ids::CordId cord) {
    // A missing panel and a cord without a badge both come back as nullptr, which the callers
    // below treat as fatal. The result points into the panel's own map, so use it at once and do
    // not keep it across a rebuild of the panel.
    const auto seat = panels.find(module);
    if (seat == panels.end()) return nullptr;
    const auto it = seat->second.view.attens.find(cord);
    return it == seat->second.view.attens.end() ? nullptr : &it->second;
}

}  // namespace

// The hold is read from admission_ once, as the object is built. The methods here therefore make a
// new RoutedWrites for each event and let it go at the end of the scope; one kept from press to
// release would carry the answer of an earlier moment.
RoutedWrites MyWindowHandler::routed_writes() {
    // While a device transition is under way the old control queues may be cut: the writes wait
    // with the admission, stamped with this world's generation, for the first hand-over after it.
    std::optional<engine::router::HoldBack> hold;
    // Outside a transition hold_back() gives null and hold stays empty.
    if (auto* held = admission_.hold_back()) hold.emplace(engine::router::HoldBack{*held, generation_});
    return RoutedWrites(world_.panels, destinations_, views_.controls, world_.shape_rules, early_writes_, world_.params,
                        document_.dirty_since, hold);
}

widgets::knob::Fine MyWindowHandler::fine() const { return {modifiers.shift, modifiers.ctrl}; }

MyWindowHandler::WidgetPress MyWindowHandler::press_widget(vantel_core::ids::ModuleId module,
                                                           const widgets::WidgetKey& key) {
    return press_on_widget(module, key, false);
}

MyWindowHandler::WidgetPress MyWindowHandler::press_belt_slot(vantel_core::ids::ModuleId module,
                                                              const widgets::WidgetKey& key) {
    return press_on_widget(module, key, true);
}

// Handles a press from the panel and one from the belt. Work that needs more than this press is
// split in two: a held control goes into dragging_ here, while a title edit or a panel grab is
// returned as follow_up for the caller to carry out.
MyWindowHandler::WidgetPress MyWindowHandler::press_on_widget(vantel_core::ids::ModuleId module,
                                                              const widgets::WidgetKey& key, bool belt) {
    const auto seat = world_.panels.find(module);
    // The module and key come from the hover, so a panel or widget that cannot be found means the
    // hover is out of step with the world. That stops the program instead of dropping the press.
    if (seat == world_.panels.end()) vantel_core::fatal("the hover named it");
    auto& panel = seat->second;
    const widgets::widget::Widget* w = panel.widget(key);
    const auto origin = panel.pos();
    if (w == nullptr || !origin) vantel_core::fatal("the hover named it");
    // Pan and pointer are added without a zoom factor, so both must already be in canvas units.
    // With pan (80, 0), pointer (50, 60) and a panel at (100, 40), at is (130, 60) and local below
    // is (30, 20).
    const graphics::Point at{view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y};
    // The steps measure the press from the widget's centre, which is the panel's own.
    const graphics::Point local{at.x - origin->x, at.y - origin->y};
    const auto kind = w->kind.discriminant().kind;
    // Displays, matrices and pad grids on a panel leave through their own press methods, before
    // the click counters and the widget steps below. On the belt the same kinds go on to
    // press_belt_slot.
    if (!belt && kind == WidgetKindDiscriminant::Display) {
        press_display(module, key, at);
        return {};
    }
    if (!belt && kind == WidgetKindDiscriminant::ArrangementMatrix) return press_matrix(module, at);
    if (!belt && kind == WidgetKindDiscriminant::Machine) {
        press_machine(module, key, at);
        return {};
    }
    bool double_click = false;
    // The belt counts double clicks on titles alone, by module and by the pointer without the pan.
    // Panel widgets are counted by module and key at the panned point. A counter has to see the
    // first press to recognise the second, so it is asked on each press of these kinds, before the
    // outcome is known.
    if (belt && kind == WidgetKindDiscriminant::Title)
        double_click =
            clicks.title.press(module, {view_.pointer.x, view_.pointer.y}, clock_->now(), double_click_window());
    else if (!belt && resets_on_double_click(kind))
        double_click = clicks.widget.press({module, key}, at, clock_->now(), double_click_window());

    const engine::ui_param_store::Settings settings(world_.params, module);
    RoutedWrites writes = routed_writes();
    // A press only ever resets (mode 2), which draws nothing.
    widgets::random::Random no_draws{0};
    widgets::steps::Context cx{module, settings, panel.view.swings, no_draws, writes};
    const PressOutcome outcome = belt ? widgets::steps::press_belt_slot(*w, local, double_click, cx)
                                      : widgets::steps::press_widget(*w, local, double_click, cx);

    WidgetPress pressed;
    std::visit(vantel_core::Overload{
                   [](const PressOutcome::Nothing&) {},
                   [&](const PressOutcome::Wrote& wrote) {
                       // The graph is recomputed only when the step reports that its write calls
                       // for it; other values have already gone out through writes.
                       if (wrote.recompute) recompute_graph_for(crew_);
                   },
                   [&](const PressOutcome::Held& held) {
                       // The hand returned by the step is stored with the module and key, since
                       // the moves that follow look the widget up again instead of keeping a
                       // pointer to it.
                       dragging_ = Dragging{Dragging::Control{module, held.hand, key}};
                   },
                   [&](const PressOutcome::EditTitle&) {
                       // begin_panel_text takes this follow-up and opens the text entry; nothing
                       // has changed on the panel yet.
                       pressed.follow_up = WidgetPress::EditText{module, key};
                   },
                   [&](const PressOutcome::ToggleSection&) { toggle_section(module); },
                   [&](const PressOutcome::GrabPanel&) { pressed.follow_up = WidgetPress::GrabPanel{module}; },
               },
               outcome.v);
    return pressed;
}

// Finds what lies under the press and turns it into a drag in dragging_, a follow-up for the
// caller, or an appended order. The caller gets matrix_focus in each case, even if the press did
// no more than take hold of the scroll bar.
MyWindowHandler::WidgetPress MyWindowHandler::press_matrix(vantel_core::ids::ModuleId module, graphics::Point at) {
    namespace am = widgets::arrangement_matrix;
    const input::HeldMatrix m = input::held_matrix(world_.panels, module);
    const widgets::panel_context::MatrixReads reads = matrix_reads(module);
    // The stored section text is adopted before press_target runs, because labels are among its
    // targets and holder_of below asks the same sections. If the parameter is absent or is not a
    // string, the widget keeps the sections it has.
    if (const auto sections = world_.params.get_layout_param(module, vantel_core::param::LayoutParamId{6}))
        if (const auto* text = sections->get_if<vantel_core::param::ParamValue::Str>())
            m.widget.adopt_sections(text->value);
    const am::MatrixTarget target = m.widget.press_target(m.view, m.centre, at, reads);
    WidgetPress pressed;
    pressed.matrix_focus = true;
    const auto now = clock_->now();
    // A press on a slot run starts its drag; on a position without one it names a follow-up.
    const auto on_grid = [&](const am::GridPress& press) {
        // The cell is noted before the drag is tried, so it is reported even when press_slot gives
        // no drag. In that case control falls through to the column code: a press on position 5,
        // track 2 reports the cell (5, 2) and then names column 5.
        if (const auto slot = press.slot()) {
            pressed.cell = std::pair{slot->position, slot->track};
            if (auto drag = m.widget.press_slot(m.view, *slot, reads)) {
                dragging_ = Dragging{Dragging::MatrixSlots{module, *drag}};
                return;
            }
        }
        std::optional<std::uint16_t> column;
        // A header names its column directly, while a slot lends its position. The append column
        // has no position to name, so it is dealt with and left before the follow-ups.
        if (const auto* header = std::get_if<am::GridPress::Header>(&press.v)) {
            // The append column grows the order list of the tracker's own pattern editor.
            if (header->column.kind == am::ColumnHit::Kind::Append) {
                append_tracker_order(module);
                return;
            }
            column = header->column.position;
        } else if (const auto slot = press.slot()) {
            column = slot->position;
        }
        // With neither a header position nor a slot there is nothing to name, and the press gives
        // the focus alone.
        if (!column) return;
        // Alt wins over the other modifiers. Ctrl or super asks for a section only if one holds
        // the column; on a column outside all sections it cues the column just as a plain press
        // does.
        if (modifiers.alt)
            pressed.follow_up = WidgetPress::LoopRegion{module, *column};
        else if ((modifiers.ctrl || modifiers.super_key) && m.widget.sections().holder_of(*column))
            pressed.follow_up = WidgetPress::PlaySection{module, *column};
        else
            pressed.follow_up = WidgetPress::CueColumn{module, *column};
    };
    std::visit(
        vantel_core::Overload{
            [&](const am::MatrixTarget::Nothing&) { vantel_core::fatal("hover let this press through"); },
            [&](const am::MatrixTarget::LoopMarker& l) {
                dragging_ = Dragging{Dragging::LoopMarker{module, l.grabbed, l.other, false}};
            },
            [&](const am::MatrixTarget::Scroll&) {
                dragging_ = Dragging{Dragging::MatrixScroll{module, m.widget.press_scroll(m.view, m.centre, at)}};
            },
            [&](const am::MatrixTarget::TrackName& t) {
                // Shift is tested first, so a shift press starts a label drag without being
                // counted as a click. Of two quick plain presses the first grabs the panel and the
                // second opens the name for editing.
                if (modifiers.shift) {
                    dragging_ = Dragging{Dragging::TrackLabel{module, t.track, t.track}};
                } else if (clicks.track_label.press({module, t.track}, at, now, double_click_window())) {
                    pressed.follow_up = WidgetPress::TrackLabelText{module, t.track};
                } else {
                    pressed.follow_up = WidgetPress::GrabPanel{module};
                }
            },
            [&](const am::MatrixTarget::Label& l) {
                // A label lies over the grid. A single press on it acts on the grid position
                // beneath, if there is one, and the second press of a double click goes to the
                // section name instead.
                if (clicks.section.press({module, l.section}, at, now, double_click_window()))
                    pressed.follow_up = WidgetPress::SectionName{module, l.section};
                else if (l.press)
                    on_grid(*l.press);
            },
            [&](const am::MatrixTarget::Grid& g) { on_grid(g.press); },
        },
        target.v);
    return pressed;
}

// A tracker pattern takes presses on its lane headers alone. Other displays look for a grip under
// the pointer: a double click puts it back to neutral, a single press holds it for drag_display.
void MyWindowHandler::press_display(vantel_core::ids::ModuleId module, const widgets::WidgetKey& key,
                                    graphics::Point at) {
    // press_on_widget has already found this panel, its widget and its position, so they are used
    // here without another check. A new caller must make sure of the same things first.
    auto& panel = world_.panels.at(module);
    const widgets::widget::Widget* w = panel.widget(key);
    const auto* display = w->kind.get_if<widgets::display::DisplayKind>();
    if (std::holds_alternative<widgets::tracker_pattern::TrackerPatternWidget>(display->v)) {
        if (!panel.tracker_pattern()) vantel_core::fatal("a pressed grid is on a tracker's panel");
        (void)flip_lane_header(module, at, false);
        return;
    }
    const engine::ui_param_store::Settings settings(world_.params, module);
    const graphics::Point corner = layout::module_panel::display_origin(*w, *panel.pos());
    // Shift and ctrl count as one flag for the choice of grip, and a press that meets no grip ends
    // without a drag.
    auto grip = display->grip_at(at, corner, settings, modifiers.shift || modifiers.ctrl);
    if (!grip) return;
    // The handle is made while the grip is still whole, as the grip is moved into dragging_
    // further down. Together with the module it is the key for double clicks, so quick presses on
    // two different handles do not make one.
    const widgets::display::GripHandle handle = widgets::display::GripHandle::of(*grip);
    if (clicks.grip.press({module, handle}, at, clock_->now(), double_click_window())) {
        // A grip without a neutral value writes nothing. The return below applies either way, so
        // the second press of a double click never starts a drag.
        if (auto write = widgets::display::neutral(*grip, settings)) {
            RoutedWrites writes = routed_writes();
            if (writes.param(module, write->first, std::move(write->second))) recompute_graph_for(crew_);
        }
        return;
    }
    // A bank's lane follows the pointer from the press on; an envelope handle moves by its travel.
    const bool lane = std::holds_alternative<widgets::display::DisplayGrip::Bank>(grip->v);
    dragging_ = Dragging{Dragging::DisplayGrip{module, lane, std::move(*grip), key}};
    // The first move is applied at the press itself. The delta can be empty because an absolute
    // grip reads the point and not the travel. The grip is fetched back from dragging_, as the
    // local one has been moved from.
    if (lane) drag_display(std::get<Dragging::DisplayGrip>(dragging_->v), {}, at);
}

// A pad gets the value 1 and is held; the two scroll targets move the view by one step and start
// no drag.
void MyWindowHandler::press_machine(vantel_core::ids::ModuleId module, const widgets::WidgetKey& key,
                                    graphics::Point at) {
    auto& panel = world_.panels.at(module);
    const widgets::widget::Widget* w = panel.widget(key);
    const auto* grid = w->kind.get_if<widgets::machine::MachineWidget>();
    // The view is null both when the panel has no display state and when that state belongs to
    // another kind of display. The check two lines down covers the two cases together.
    auto* view = panel.view.display ? std::get_if<widgets::machine::MachineView>(&panel.view.display->v) : nullptr;
    if (!grid) vantel_core::fatal("a held pad grid is on its panel");
    if (!view) vantel_core::fatal("a pad grid's panel has a Machine's view");
    const auto target = grid->press_target(at, layout::module_panel::display_origin(*w, *panel.pos()), *view);
    if (!target) vantel_core::fatal("hover let this press through");
    using Target = widgets::machine::PressTarget;
    std::visit(vantel_core::Overload{
                   [&](const Target::Pad& pad) {
                       // The pads' parameters start at 64, so pad 5 is written through ParamId 69.
                       const auto index = static_cast<std::uint32_t>(pad.index);
                       RoutedWrites writes = routed_writes();
                       if (writes.write_param(module, vantel_core::param::ParamId{64u + index},
                                              vantel_core::param::ParamValue::F32{1.0f}))
                           recompute_graph_for(crew_);
                       // The hold starts whether or not the write asked for a recompute. It keeps
                       // the bare index, from which strike_machine_slot works out the same
                       // parameter again.
                       dragging_ = Dragging{Dragging::MachinePad{module, index}};
                   },
                   [&](const Target::Earlier&) { grid->scroll_by(*view, -1); },
                   [&](const Target::Later&) { grid->scroll_by(*view, 1); },
               },
               target->v);
}

// Writes 0 to the parameter that press_machine set to 1; pad 5 is ParamId 69 here too. The two
// offsets must stay equal, or a pad would be set through one parameter and cleared through
// another.
void MyWindowHandler::strike_machine_slot(vantel_core::ids::ModuleId module, std::uint32_t pad) {
    RoutedWrites writes = routed_writes();
    if (writes.write_param(module, vantel_core::param::ParamId{64u + pad}, vantel_core::param::ParamValue::F32{0.0f}))
        recompute_graph_for(crew_);
}

// Returns true when the point is on a lane header, even if no mask changed, and false when there
// is no panel, no tracker pattern or no header there. With solo the lane flips in the solo mask,
// otherwise in the compact mask.
bool MyWindowHandler::flip_lane_header(vantel_core::ids::ModuleId module, graphics::Point at, bool solo) {
    const auto seat = world_.panels.find(module);
    if (seat == world_.panels.end()) return false;
    const auto editor = seat->second.tracker_pattern_at();
    if (!editor) return false;
    const auto lane = editor->widget->lane_header_at(*editor->view, at.x, at.y, editor->origin);
    if (!lane) return false;
    // Only the first 64 lanes have a bit in the masks.
    if (*lane >= 64) return true;
    // Exclusive or flips one lane and leaves the rest. With lanes 1 and 3 set the mask is 10; a
    // press on lane 3 flips the bit worth 8 and gives 2, and a second press gives 10 again. The
    // check above also keeps the shift below the width of the type.
    const std::uint64_t mask =
        (solo ? editor->widget->solo_lanes_mask : editor->widget->compact_lanes_mask) ^ (std::uint64_t{1} << *lane);
    {
        // The whole mask is written, not the single bit, and the write is over before
        // rematerialize is called for the panel.
        RoutedWrites routed = routed_writes();
        routed.layout(module, vantel_core::param::LayoutParamId{solo ? 2u : 1u},
                      vantel_core::param::ParamValue::U64{mask});
    }
    rematerialize(module);
    return true;
}

void MyWindowHandler::append_tracker_order(vantel_core::ids::ModuleId module) {
    const auto seat = world_.panels.find(module);
    if (seat == world_.panels.end()) return;
    const auto editor = seat->second.tracker_pattern_mut();
    if (!editor) return;
    using widgets::tracker_pattern::AppendMode;
    // Shift is looked at first, so shift with ctrl repeats the slot and does not clone the
    // pattern.
    const AppendMode mode = modifiers.shift                         ? AppendMode::RepeatSlot
                            : modifiers.ctrl || modifiers.super_key ? AppendMode::ClonePattern
                                                                    : AppendMode::NewPattern;
    // The song is shipped only if append_order reports a change; a refused append sends nothing.
    if (editor->widget->append_order(*editor->view, mode)) ship_song(module, editor->widget->snapshot_song_data());
}

// Turns one pointer move into parameter writes. An absolute grip is told the point, another the
// travel since the last move, and the display answers with the list of values to write.
void MyWindowHandler::drag_display(Dragging::DisplayGrip& held, graphics::Point delta, graphics::Point at) {
    // Unlike a press, a move can come after the panel or its widget has gone, so a failed lookup
    // here drops the move quietly.
    const auto seat = world_.panels.find(held.module);
    if (seat == world_.panels.end()) return;
    auto& panel = seat->second;
    const widgets::widget::Widget* w = panel.widget(held.key);
    const auto* display = w ? w->kind.get_if<widgets::display::DisplayKind>() : nullptr;
    const auto origin = panel.pos();
    if (!display || !origin) return;
    const engine::ui_param_store::Settings settings(world_.params, held.module);
    const widgets::display::GripMotion motion =
        held.absolute ? widgets::display::GripMotion{widgets::display::GripMotion::To{at}}
                      : widgets::display::GripMotion{widgets::display::GripMotion::By{delta}};
    const auto writes = display->drag(held.grip, motion, layout::module_panel::display_origin(*w, *origin), settings);
    if (writes.empty()) return;
    RoutedWrites routed = routed_writes();
    bool recompute = false;
    // The write stands to the left of || on purpose. With recompute first, the short circuit would
    // skip the remaining writes as soon as one had asked for a recompute. The graph is then
    // recomputed once for the whole list.
    for (const auto& [param, value] : writes) recompute = routed.param(held.module, param, value) || recompute;
    if (recompute) recompute_graph_for(crew_);
}

// hand is the caller's and is passed on by reference, so what one nudge leaves in it is there for
// the next.
void MyWindowHandler::nudge_widget(vantel_core::ids::ModuleId module, const widgets::WidgetKey& key,
                                   input::nudge::Hand& hand, const input::nudge::Amount& amount) {
    const input::Held held = input::held(world_.panels, module, key);
    RoutedWrites writes = routed_writes();
    const widgets::steps::Nudged nudged = widgets::steps::nudge_widget(held.widget, hand, amount, world_.params, module,
                                                                       files_.settings.value().pointer, fine(), writes);
    // The two flags are independent: a nudge may touch a saved parameter without needing a new
    // graph, and the other way round.
    if (nudged.saved_param) document_.mark_dirty(clock_->now());
    if (nudged.recompute) recompute_graph_for(crew_);
}

// nudge_atten and reset_atten both end here, so that the badge, the wiring and the engine are
// given the same number. A gain changed in one of them alone would show one value and sound
// another.
void MyWindowHandler::set_coefficient(widgets::atten::AttenWidget& badge, vantel_core::ids::CordId cord, float coef) {
    badge.value = coef;
    (void)world_.wiring.set_new_coef(cord, coef);
    // A request the engine cannot take is dropped: the wiring keeps the gain for the next graph.
    send_request(engine::EngineReq{engine::EngineReq::CordCoef{coef, cord}});
}

void MyWindowHandler::nudge_atten(vantel_core::ids::ModuleId module, vantel_core::ids::CordId cord,
                                  const input::nudge::Amount& amount) {
    auto* badge = badge_of(world_.panels, module, cord);
    if (badge == nullptr) vantel_core::fatal("a nudged attenuator's cord is on its panel");
    const float fine_by = modifiers.shift || modifiers.ctrl ? 0.1f : 1.0f;
    // The sign is turned, so a negative amount.y raises the gain. With amount.y at -10 and a
    // slider sensitivity of 50, d is 5, or 0.5 while shift or ctrl is down.
    const float d = -amount.y * files_.settings.value().pointer.slider_sensitivity / 100.0f * fine_by;
    set_coefficient(*badge, cord, badge->nudged(d));
}

void MyWindowHandler::reset_atten(vantel_core::ids::ModuleId module, vantel_core::ids::CordId cord) {
    auto* badge = badge_of(world_.panels, module, cord);
    if (badge == nullptr) vantel_core::fatal("a reset attenuator's cord is on its panel");
    set_coefficient(*badge, cord, badge->reset_value());
}

vantel_dsp::layout_ctx::UiConcepts MyWindowHandler::ui_concepts() const { return world_.ui_concepts(); }

input::nudge::Amount MyWindowHandler::logical_drag(graphics::Point delta) const {
    // The zoom turns canvas travel into pixels and the scale factor turns those into logical
    // pixels. A travel of 10 at zoom 3 and scale 2 becomes 15, so a control follows the hand
    // equally at each zoom.
    const float k = view_.zoom / view_.scale_factor;
    return input::nudge::drag_amount(delta.x * k, delta.y * k);
}

// Carries out the EditText follow-up of a press. A panel or title no longer there, or a title that
// offers no text to edit, opens no entry.
void MyWindowHandler::begin_panel_text(const WidgetPress::EditText& edit) {
    const auto seat = world_.panels.find(edit.module);
    if (seat == world_.panels.end()) return;
    const auto* w = seat->second.widget(edit.key);
    const auto* title = w == nullptr ? nullptr : w->kind.get_if<widgets::title::Title>();
    if (title == nullptr) return;
    if (auto text = title->begin_edit()) begin_text(TextTarget{TextTarget::PanelPart{edit.module, edit.key}}, *text);
}

// A panel without a resize part ignores the press, and no drag starts if the first preview cannot
// be made.
void MyWindowHandler::press_resize_corner(vantel_core::ids::ModuleId module) {
    const auto seat = world_.panels.find(module);
    if (seat == world_.panels.end()) vantel_core::fatal("the hover named it");
    const auto& panel = seat->second;
    if (!panel.resize) return;
    // The grab shows the panel at the steps it has now.
    layout::module_panel::DraggedAxes now;
    // An axis the panel cannot be resized along stays empty in the steps.
    if (panel.resize->axes.main) now.main = panel.resize->axes.main->current;
    if (panel.resize->axes.cross) now.cross = panel.resize->axes.cross->current;
    if (auto preview = panel.resize_preview(now, ui_concepts()))
        dragging_ = Dragging{Dragging::Resize{module, std::move(*preview)}};
}

// Moves change the preview only; the panel and its layout parameters stay as they are until
// commit_resize.
void MyWindowHandler::drag_resize(Dragging::Resize& resize, graphics::Point at) {
    const auto seat = world_.panels.find(resize.module);
    if (seat == world_.panels.end()) return;
    const auto& panel = seat->second;
    const auto origin = panel.pos();
    if (!origin) return;
    const auto steps = panel.snap_steps_for_mouse({at.x - origin->x, at.y - origin->y});
    // Most moves stay within one snap step, and those return before a new preview is built.
    if (!steps || *steps == resize.preview.steps) return;
    // If no preview can be made for the new steps the last one stays, and commit_resize takes its
    // steps from that.
    if (auto preview = panel.resize_preview(*steps, ui_concepts())) resize.preview = std::move(*preview);
}

void MyWindowHandler::commit_resize(const Dragging::Resize& resize) {
    const auto seat = world_.panels.find(resize.module);
    if (seat == world_.panels.end()) vantel_core::fatal("the resize committed on it");
    auto& panel = seat->second;
    if (!panel.resize) return;
    // The old step is copied now because the rebuild further down renews the panel, after which
    // the value before the drag could not be read from it.
    const std::optional<std::uint16_t> cross_before =
        panel.resize->axes.cross ? std::optional{panel.resize->axes.cross->current} : std::nullopt;
    const bool top_grip = panel.resize->mirrored;
    const auto writes = panel.resize->axes.commit(resize.preview.steps);
    // A drag that ends on the steps it began with yields no writes, and so no rebuild and no new
    // placement.
    if (writes.empty()) return;
    {
        // rebuild_panel is given the world and not the steps, so the layout writes have to go in
        // ahead of it.
        RoutedWrites routed = routed_writes();
        for (const auto& w : writes) routed.layout(resize.module, w.param, vantel_core::param::ParamValue::U16{w.step});
    }
    // A copy of the old footprint, needed for the height change once the rebuild has replaced it.
    const vantel_panel_decl::grid::GridSize before = panel.footprint;
    world::rebuild_panel(world_, resize.module, fonts_);
    // A grip at the top grows the panel upwards: its cell moves by the change of its height so
    // that its bottom edge stays where the preview showed it.
    const auto cell = panel.placement.claimed_cell();
    // The cell is moved only if the grip is at the top, the cross step really changed and the
    // panel has a claimed cell. In other cases the panel keeps its place and just the new
    // footprint is resolved.
    if (top_grip && cross_before && resize.preview.steps.cross && *resize.preview.steps.cross != *cross_before &&
        cell) {
        // Growing from 4 to 6 rows gives 2, so a cell at y 10 moves to 8 and the bottom edge stays
        // at 14. Shrinking gives a negative number and moves the cell down. The cast keeps the
        // subtraction signed.
        const std::int32_t grown = static_cast<std::int32_t>(panel.footprint.h) - before.h;
        resolve_footprint_change_at(resize.module, cell->x, cell->y - grown);
    } else {
        resolve_footprint_change(resize.module);
    }
}

}  // namespace vantel
