// The pointer's presses, moves and releases: the floating and modal parts of the window see the
// pointer first, in a fixed order, then the canvas gestures and what is under the pointer. The
// gesture under way lives in the drag record; a press starts it, moves advance it, the release
// finishes it.
#include <cmath>
#include <utility>
#include <variant>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/routed_writes.hpp"
#include "vantel/titlebar/theme_picker.hpp"
#include "vantel/titlebar/titlebar.hpp"
#include "vantel/widgets/module_ui/menus.hpp"
#include "vantel/window_helper_shim/window_helper.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"

namespace vantel {

namespace {

using input::MouseButton;
using titlebar::HitCode;
using titlebar::ResizeDir;
using window_helper_shim::CursorIcon;
using window_helper_shim::ResizeDirection;
using Kind = input::MouseButton::Kind;
using vantel_panel_decl::orient::Edge;

// Turns the title bar's resize direction into the one the window library takes. The switch covers
// all eight directions, so the return after it serves only a value outside the enumeration.
ResizeDirection direction_of(ResizeDir d) {
    switch (d) {
        case ResizeDir::North: return ResizeDirection::North;
        case ResizeDir::South: return ResizeDirection::South;
        case ResizeDir::East: return ResizeDirection::East;
        case ResizeDir::West: return ResizeDirection::West;
        case ResizeDir::NorthEast: return ResizeDirection::NorthEast;
        case ResizeDir::NorthWest: return ResizeDirection::NorthWest;
        case ResizeDir::SouthEast: return ResizeDirection::SouthEast;
        case ResizeDir::SouthWest: return ResizeDirection::SouthWest;
    }
    return ResizeDirection::East;
}

// Picks the pointer shape for the same edge or corner that direction_of would resize, so that what
// the pointer shows matches what a press starts.
CursorIcon arrow_of(ResizeDir d) {
    switch (d) {
        case ResizeDir::North: return CursorIcon::NorthResize;
        case ResizeDir::South: return CursorIcon::SouthResize;
        case ResizeDir::East: return CursorIcon::EastResize;
        case ResizeDir::West: return CursorIcon::WestResize;
        case ResizeDir::NorthEast: return CursorIcon::NorthEastResize;
        case ResizeDir::NorthWest: return CursorIcon::NorthWestResize;
        case ResizeDir::SouthEast: return CursorIcon::SouthEastResize;
        case ResizeDir::SouthWest: return CursorIcon::SouthWestResize;
    }
    return CursorIcon::Default;
}

// A panel's resize corner shows the axes it resizes: across, up and down, or both from its
// corner (the top-right one for a grip at the top).
CursorIcon corner_arrow(const layout::module_panel::ResizeSpec& resize) {
    // A grip with just one axis gets a straight arrow. With both axes set, or neither, the
    // diagonal one is used, leaning the way the mirrored flag says.
    if (resize.axes.main && !resize.axes.cross) return CursorIcon::EastWestResize;
    if (resize.axes.cross && !resize.axes.main) return CursorIcon::NorthSouthResize;
    return resize.mirrored ? CursorIcon::NorthEastResize : CursorIcon::SouthEastResize;
}

}  // namespace

// Passes the pointer's place to the click trackers that are measured without the pan. The widget
// tracker is left out on purpose: on_mouse_move_impl feeds it separately, with the pan added,
// because its places are on the canvas.
void MyWindowHandler::CanvasClicks::held_at(graphics::Point pointer) {
    canvas.held_at(pointer);
    badge.held_at(pointer);
    title.held_at(pointer);
    track_label.held_at(pointer);
    section.held_at(pointer);
}

// Read from the settings at each use, so a changed double-click time counts from the next click
// on.
std::chrono::milliseconds MyWindowHandler::double_click_window() const {
    return std::chrono::milliseconds(files_.settings.value().pointer.double_click_ms);
}

// --- Press ----------------------------------------------------------------------------------

void MyWindowHandler::on_mouse_button_down_impl(window_helper_shim::WindowHelper& window, MouseButton button) {
    // Two kinds of coordinates run through the pointer code: this one is in window pixels, for the
    // title bar, pickers and menus, while view_.pointer is divided by the zoom and needs the pan
    // added to become a canvas point.
    const graphics::Point p = pointer_pixels();
    // Comes before everything else, so a button pressed while a binding is being captured is
    // recorded and does not also act on the window.
    if (capture_binding_press(button)) return;
    // A Right press while a cord hangs loose opens the spawn card at the cord's end; nothing
    // under the cord sees it.
    if (button.kind == Kind::Right && dragging_)
        if (const auto* cord = std::get_if<Dragging::Cord>(&dragging_->v)) {
            open_spawn_card(cord->handle);
            return;
        }
    // Tested only with no gesture under way, so a drag that strays to the window's border is not
    // turned into a resize. From here the window system runs the resize.
    if (button.kind == Kind::Left && !dragging_)
        if (const auto edge = resize_edge_under(window, p)) {
            window.drag_resize_window(direction_of(*edge));
            return;
        }
    // The preferences dock comes in here.
    if (!press_spawn_card(button)) return;
    // A carried spawn waits on the pointer for a Left press to place it; no other button acts.
    if (dragging_)
        if (auto* panels = std::get_if<Dragging::Panels>(&dragging_->v);
            panels && panels->carry != Dragging::Carry::Held) {
            // Only marks the spawn as placed. The drop happens on the release that follows:
            // on_mouse_button_up_impl leaves a Carried spawn in hand but lets a Placed one through
            // to drop_panels.
            if (button.kind == Kind::Left) panels->carry = Dragging::Carry::Placed;
            return;
        }
    if (!press_effect_picker(button)) return;
    if (!press_screen(button)) return;
    if (!press_icon_picker(button)) return;
    // A picker that is already fading out is skipped, so presses reach what lies beneath it at
    // once.
    if (theme_picker_ && !theme_picker_->picker().closing()) {
        if (theme_picker_->contains(p.x, p.y)) {
            if (button.kind == Kind::Left) press_theme_picker(p);
            return;
        }
        // Outside: the theme it opened with comes back while it fades out.
        theme_.show(theme_picker_->opened_with());
        theme_picker_->picker().close();
        // A Left press outside is spent on dismissing the picker; any other button both dismisses
        // it and goes on to whatever is under the pointer.
        if (button.kind == Kind::Left) return;
    }
    // Stands before the title bar so that an open text entry sees a press there first and can
    // commit its text.
    if (text_entry && !press_text_field(button)) return;
    if (const auto hit = titlebar_hit()) {
        on_titlebar_press(window, *hit, button);
        return;
    }
    // A press on a menu's caption, rule, disabled row or bare surface does nothing else.
    if (!press_menu_surface()) return;
    if (!press_browser(button)) return;
    if (!press_preferences(button)) return;
    if (!press_cord_pick(button)) return;
    if (!press_under_canvas_hold(button)) return;
    // Gestures bound to work anywhere are offered the press before the widgets and panels are, so
    // such a binding overrides the built-in meaning of the button.
    if (!press_canvas(window, button, mousemap::Scope::Anywhere)) return;
    switch (button.kind) {
        case Kind::Left: press_left(window); return;
        case Kind::Right: press_right(window); return;
        default:
            // The hover is worked out anew before it is used, since moves during a drag leave it
            // alone and it may no longer match what is under the pointer.
            update_hover();
            if (hover.nothing()) (void)press_canvas(window, button, mousemap::Scope::EmptyCanvas);
            return;
    }
}

// Handles a Left press that nothing floating has taken. What the hover names decides: a menu row
// ends the press at once, while a panel item or body starts its gesture and closes the menu. What
// a widget asks for in return is gathered in pressed and followed up after the branches, and the
// editors' focus is settled last.
void MyWindowHandler::press_left(window_helper_shim::WindowHelper& window) {
    // Must be read before close_menu runs below, as the focus rule at the end needs to know
    // whether a menu was open when the button went down.
    const bool menu_was_open = live_menu() != nullptr;
    update_hover();
    WidgetPress pressed;
    using H = canvas::hover::Hover;
    using W = canvas::hover::HoveredWidget;
    if (std::holds_alternative<H::Nothing>(hover.v)) {
        (void)press_canvas(window, MouseButton::left(), mousemap::Scope::EmptyCanvas);
    } else {
        if (const auto* row = std::get_if<H::MenuRow>(&hover.v)) {
            // The hover was refreshed just above and can name a menu row only while a menu is
            // live, so the two disagreeing is a broken invariant, not a case to recover from.
            if (!live_menu()) vantel_core::fatal("No menu while clicked on item!");
            // A submenu row opens its flyout and the menu stays; a chosen row closes it.
            const widgets::menu::PressResult r = menu_->press(row->level, row->row);
            if (r.kind == widgets::menu::PressResult::Kind::Chosen) choose_menu_row(r.level, r.row);
            // Leaves before close_menu and the focus change, which is what keeps the menu up for a
            // flyout and leaves the matrix or editor focus untouched by menu clicks.
            return;
        }
        if (const auto* item = std::get_if<H::PanelItem>(&hover.v)) {
            if (!world_.panels.contains(item->module)) vantel_core::fatal("the hover named it");
            if (const auto* badge = std::get_if<W::AttenBadge>(&item->item.v)) {
                // A double click resets the cord's gain.
                if (clicks.badge.press(badge->cord, {view_.pointer.x, view_.pointer.y}, clock_->now(),
                                       double_click_window()))
                    reset_atten(item->module, badge->cord);
                else
                    dragging_ = Dragging{Dragging::Badge{badge->cord, item->module}};
            }
            if (std::holds_alternative<W::ResizeCorner>(item->item.v)) press_resize_corner(item->module);
            if (const auto* widget = std::get_if<W::Widget>(&item->item.v)) {
                // Belt slots have a press handler of their own; both handlers answer with the same
                // WidgetPress, so the follow-up below need not know which one ran.
                const bool belt = std::holds_alternative<widgets::BeltSlotKey>(widget->key.v);
                pressed = belt ? press_belt_slot(item->module, widget->key) : press_widget(item->module, widget->key);
                if (pressed.matrix_focus) follow_matrix_press(item->module, pressed);
            }
            if (const auto* port = std::get_if<W::Port>(&item->item.v)) begin_cord(port->handle);
            if (const auto* corner = std::get_if<W::SectionCorner>(&item->item.v)) {
                if (!world_.panels.at(item->module).section)
                    vantel_core::fatal("the corner is offered only where a section is");
                // The press is kept as a canvas point, because the section drag later works from
                // the whole distance to it and not from single steps.
                const graphics::Point at{view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y};
                dragging_ = Dragging{Dragging::Section{item->module, at, corner->grip, corner->corner == 1, true}};
            }
        }
        if (const auto* body = std::get_if<H::PanelBody>(&hover.v)) grab_panel(body->module);
        // Reached by every press on something other than a menu row, whether or not it started a
        // gesture.
        close_menu();
    }
    // A title with a text of its own opens for entry on a copy of it.
    if (const auto* edit = std::get_if<WidgetPress::EditText>(&pressed.follow_up)) begin_panel_text(*edit);
    // A widget may hand its press on to a panel, which is then grabbed just as if its bare body
    // had been pressed.
    if (const auto* grab = std::get_if<WidgetPress::GrabPanel>(&pressed.follow_up)) grab_panel(grab->module);
    // Text entry on track labels comes in with its part.
    if (pressed.matrix_focus) {
        focus = Focus::Matrix;
        settle_editors();
    } else if (!menu_was_open) {
        // A press clears the editors' focus unless it only closed a menu.
        focus = Focus::Unset;
        settle_editors();
    }
}

// Handles a Right press that nothing floating has taken. The first match ends it: the effect
// picker, the arrangement matrix's menu, a panel's own menu, a tracker's lane header, and last the
// gestures bound to the canvas.
void MyWindowHandler::press_right(window_helper_shim::WindowHelper& window) {
    update_hover();
    // The editors are settled only when there was a focus to give up, so a press without one costs
    // nothing here.
    if (focus != Focus::Unset) {
        focus = Focus::Unset;
        settle_editors();
    }
    if (open_effect_picker(canvas_pointer(), pointer_pixels())) return;
    using H = canvas::hover::Hover;
    if (const auto* item = std::get_if<H::PanelItem>(&hover.v)) {
        const auto* widget = std::get_if<canvas::hover::HoveredWidget::Widget>(&item->item.v);
        const auto seat = world_.panels.find(item->module);
        const widgets::widget::Widget* w =
            widget && seat != world_.panels.end() ? seat->second.widget(widget->key) : nullptr;
        const auto* matrix = w ? w->kind.get_if<widgets::arrangement_matrix::ArrangementMatrixWidget>() : nullptr;
        // The item under the pointer may be something other than a widget, or a widget of another
        // kind; matrix is then null and the press goes on to the tests further down.
        if (matrix && seat->second.view.matrix) {
            // A right press on a cell or a column number opens the matrix's own menu.
            namespace am = widgets::arrangement_matrix;
            const auto& panel = seat->second;
            const widgets::panel_context::MatrixReads reads = matrix_reads(item->module);
            const graphics::Point at{view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y};
            // The widget's centre is stored relative to its panel, while press_target compares it
            // with a canvas point. A panel at (100, 50) with the centre at (30, 20) puts the
            // matrix at (130, 70).
            const graphics::Point origin = panel.pos().value_or(graphics::Point{});
            const am::MatrixTarget target =
                matrix->press_target(*panel.view.matrix, {origin.x + w->centre.x, origin.y + w->centre.y}, at, reads);
            // Stays empty unless the press lands on a slot or on the header of a position column.
            // Those are the two places the menu is built for.
            std::optional<widgets::module_ui::MatrixTarget> on;
            if (const auto* grid = std::get_if<am::MatrixTarget::Grid>(&target.v)) {
                if (const auto slot = grid->press.slot())
                    on = widgets::module_ui::MatrixTarget{widgets::module_ui::MatrixTarget::Kind::Slot, slot->position};
                else if (const auto* header = std::get_if<am::GridPress::Header>(&grid->press.v);
                         header && header->column.kind == am::ColumnHit::Kind::Position)
                    on = widgets::module_ui::MatrixTarget{widgets::module_ui::MatrixTarget::Kind::Column,
                                                          header->column.position};
            }
            // Elsewhere on the matrix the press only closes an open menu. It ends here, so a
            // gesture bound to the canvas does not fire on top of the widget.
            if (!on) {
                close_menu();
                return;
            }
            // A cell takes the matrix cursor; the menu then offers what the selection left allows.
            std::optional<widgets::panel_context::MatrixCursor> cursor;
            // A column header passes no cursor to touch_matrix; only a press on a slot names a
            // track and position for it.
            if (const auto* grid = std::get_if<am::MatrixTarget::Grid>(&target.v))
                if (const auto slot = grid->press.slot())
                    cursor = widgets::panel_context::MatrixCursor{true, slot->track, slot->position};
            // Comes before the selection is read, since touching the matrix can alter it. For the
            // same reason the reads are fetched again on the next line and the earlier copy is not
            // reused.
            touch_matrix(item->module, cursor);
            const bool selected = matrix_reads(item->module).selection.has_value();
            const widgets::menu::MenuContext context{widgets::menu::MenuContext::Panel{item->module}};
            widgets::menu::Menu m(
                widgets::module_ui::matrix_menu(*on, &matrix->sections(), selected, &files_.keymap.value()), context);
            const graphics::Point p = pointer_pixels();
            // The menu is placed in window pixels, unlike the canvas point used to find the cell.
            m.placement = widgets::menu::Placement::at_point(p.x, p.y);
            open_menu(std::move(m));
            return;
        }
    }
    if (const auto* body = std::get_if<H::PanelBody>(&hover.v)) {
        const auto seat = world_.panels.find(body->module);
        if (seat == world_.panels.end()) vantel_core::fatal("the hover named it");
        const auto& builder = seat->second.menu;
        // Tests both that there is a builder and that it holds something to call; a panel without
        // a menu of its own just closes the open one.
        if (builder && *builder) {
            // A menu opened at the pointer replaces any open one.
            open_panel_menu(body->module);
        } else {
            close_menu();
        }
        // A press on a panel's body ends here with or without a menu, so the canvas gestures are
        // not set off through a panel.
        return;
    }
    // A tracker's lane header solos its lane.
    if (const auto* item = std::get_if<H::PanelItem>(&hover.v)) {
        const graphics::Point at{view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y};
        // flip_lane_header answers false when the point is not on a lane header, and the press
        // then falls through to the canvas gestures below.
        if (std::holds_alternative<canvas::hover::HoveredWidget::Widget>(item->item.v) &&
            flip_lane_header(item->module, at, true)) {
            close_menu();
            return;
        }
    }
    // The arrangement matrix's menu comes in here with its widget; any other item goes to the
    // canvas like empty canvas does. A canvas gesture closes the open
    // menu itself (a double-click gesture may open one); with none bound, it closes here.
    if (press_canvas(window, MouseButton::right(), mousemap::Scope::EmptyCanvas)) close_menu();
}

// Decides what a press does to the text being typed, and answers true when it should go on to the
// parts below. Left inside the field starts a sweep and takes the press; another button inside
// passes on with the entry still open; a press outside commits the text.
bool MyWindowHandler::press_text_field(MouseButton button) {
    const auto& target = text_entry->target.v;
    // A field that has not been laid out yet has no box to hit, so any press then counts as
    // outside and commits.
    const auto& layout = text_entry->layout;
    // The clear button comes with the filter fields that show one.
    if (layout) {
        // A panel part's field sits on the canvas, the others in window pixels.
        const graphics::Point at = std::holds_alternative<TextTarget::PanelPart>(target)
                                       ? graphics::Point{view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y}
                                       : pointer_pixels();
        if (layout->box.contains(at.x, at.y)) {
            // The project's name takes its presses in the title bar.
            if (button.kind != Kind::Left || std::holds_alternative<TextTarget::DocumentName>(target)) return true;
            place_text_caret();
            // The sweep starts along with the press, so the moves that follow extend the selection
            // from the caret just placed.
            dragging_ = Dragging{Dragging::Sweep{}};
            return false;
        }
    }
    // Worked out before commit_text, because target refers into text_entry and must not be read
    // once the commit may have ended the entry.
    const bool dock_typing = std::holds_alternative<TextTarget::Preferences>(target) && preferences_ &&
                             preferences_->typing &&
                             (std::holds_alternative<prefs::Typing::Filter>(preferences_->typing->v) ||
                              std::holds_alternative<prefs::Typing::Value>(preferences_->typing->v));
    commit_text();
    // A press off the dock's filter or a value being typed goes on to what lies under it.
    return dock_typing;
}

// --- Move -----------------------------------------------------------------------------------

void MyWindowHandler::sweep_text(Dragging::Sweep& sweep) {
    // The entry can end while the button is still down; the sweep then has nothing to select in
    // and its moves are ignored.
    if (!text_entry) return;
    if (!sweep.under_way) {
        place_text_caret();
        sweep.under_way = true;
    }
    widgets::text_field::TextField& field = text_entry->field;
    // Placing the caret by the pointer disturbs the selection, so the anchor is saved first, the
    // pointer's index is read off the caret, and the selection is rebuilt from the two. With
    // anchor 3 and the pointer at index 8 it runs from 3 to 8; with the pointer at 1 it runs
    // backwards to 1.
    const std::size_t anchor = field.anchor();
    place_text_caret();
    const std::size_t at = field.caret();
    field.place_caret(anchor);
    field.extend_to(at);
}

void MyWindowHandler::on_mouse_move_impl(window_helper_shim::WindowHelper& window, float x, float y) {
    // Kept before view_.pointer is overwritten, as both the step of this move and the place where
    // a captured pointer is pinned come from it.
    const graphics::Point previous = view_.pointer;
    // Window pixels divided by the zoom: at zoom 2, pixel 300 becomes 150, and the canvas point is
    // that plus the pan. The step below is in the same units.
    view_.pointer = {x / view_.zoom, y / view_.zoom};
    const graphics::Point delta{view_.pointer.x - previous.x, view_.pointer.y - previous.y};
    if (cord_pick) aim_cord_pick(x, y);
    // Tells whether a drag was under way when the move arrived. Calls further down may end or
    // replace the drag, so code after them asks dragging_ again.
    const bool gesture = dragging_.has_value();
    if (!gesture)
        if (const auto edge = resize_edge_under(window, {x, y})) {
            // Over the resize edge nothing else may look hovered, so both the canvas and the title
            // bar hover are cleared before leaving. The pickers below do the same.
            hover = {};
            titlebar_.hovered.reset();
            set_cursor(window, arrow_of(*edge));
            return;
        }
    // The move_ helpers answer true when they have taken the move, the opposite sense of the
    // press_ helpers.
    if (move_spawn_card()) {
        set_cursor(window, CursorIcon::Default);
        return;
    }
    if (move_screen()) {
        set_cursor(window, CursorIcon::Default);
        return;
    }
    if (!gesture && move_icon_picker()) {
        hover = {};
        titlebar_.hovered.reset();
        set_cursor(window, CursorIcon::Default);
        return;
    }
    if (theme_picker_ && !theme_picker_->picker().closing()) {
        // The picker hears of every move, also during a drag, but it previews a theme only when
        // nothing is being dragged.
        theme_picker_->pointer_moved(x, y);
        if (!gesture && theme_picker_->contains(x, y)) {
            theme_picker_->preview(theme_);
            titlebar_.hovered.reset();
            hover = {};
            set_cursor(window, CursorIcon::Default);
            return;
        }
    }
    if (gesture)
        if (auto* sweep = std::get_if<Dragging::Sweep>(&dragging_->v)) {
            // Handled before the browser and the dock, whatever lies under the pointer. This early
            // return is why the visitor further down can treat a sweep as impossible.
            sweep_text(*sweep);
            return;
        }
    // The browser and the preferences dock take their own drags.
    if (gesture && std::holds_alternative<Dragging::Dock>(dragging_->v)) {
        (void)move_preferences(window, true);
        return;
    }
    if (gesture)
        if (const auto* held = std::get_if<Dragging::Browser>(&dragging_->v)) {
            // The call may replace the drag record that held points into, so held must not be used
            // afterwards; the next line looks at dragging_ itself.
            drag_browser(held->host);
            if (!dragging_ || !std::holds_alternative<Dragging::Panels>(dragging_->v)) return;
            // A kind pulled out of the host was introduced under the pointer: this move has
            // brought it there already, and only its drop plan and graft are to be found.
            update_panel_drag(0.0f, 0.0f);
            return;
        }
    if (!gesture && move_browser(window)) return;
    if (!gesture && move_preferences(window, false)) return;
    if (!gesture) {
        // With a drag under way the title bar is not asked, so passing over it neither lights its
        // buttons nor stops the drag.
        titlebar_.hovered = titlebar_hit();
        if (titlebar_.hovered) {
            hover = {};
            set_cursor(window,
                       titlebar_.hovered->code == HitCode::DocumentName ? CursorIcon::Text : CursorIcon::Default);
            return;
        }
    }
    // For a captured drag this is the travelled place and not the real pointer, which is pinned.
    // Everything below must use it in place of view_.pointer, or the drag would seem to stand
    // still.
    const graphics::Point at = pointer_travelled(window, previous, delta);
    clicks.held_at({at.x, at.y});
    // Widget clicks are tracked on the canvas, hence the added pan; the trackers in the line above
    // go without it.
    clicks.widget.held_at({at.x + view_.pan.x, at.y + view_.pan.y});
    // Can end the gesture, which is why the next test reads dragging_ and not the flag taken at
    // the start.
    settle_gesture();
    if (!dragging_) {
        update_hover();
        // Each test below may overwrite the shape chosen before it, so the last one that holds
        // wins; picking a cord comes last and shows its crosshair over everything.
        CursorIcon shape = CursorIcon::Default;
        const canvas::hover::HoveredWidget* item = hover.item();
        if (const auto* corner = item ? std::get_if<canvas::hover::HoveredWidget::SectionCorner>(&item->v) : nullptr)
            if (const auto panel = world_.panels.find(*hover.module());
                panel != world_.panels.end() && panel->second.section && !panel->second.section->edges.empty())
                shape = corner->corner == 0 ? CursorIcon::NorthWestResize : CursorIcon::NorthEastResize;
        if (item != nullptr && std::holds_alternative<canvas::hover::HoveredWidget::ResizeCorner>(item->v))
            if (const auto panel = world_.panels.find(*hover.module());
                panel != world_.panels.end() && panel->second.resize)
                shape = corner_arrow(*panel->second.resize);
        if (const auto* widget = item ? std::get_if<canvas::hover::HoveredWidget::Widget>(&item->v) : nullptr)
            if (const auto seat = world_.panels.find(*hover.module()); seat != world_.panels.end())
                if (const auto* w = seat->second.widget(widget->key);
                    w && w->kind.get_if<widgets::arrangement_matrix::ArrangementMatrixWidget>())
                    shape = matrix_cursor(*hover.module());
        if (cord_pick) shape = CursorIcon::Crosshair;
        set_cursor(window, shape);
    } else {
        // Advances the held gesture by this move. Those the pointer cannot reach here are fatal,
        // as the early returns above have taken them. A gesture with no entry of its own, such as
        // a machine pad, ignores moves and acts only when released.
        std::visit(vantel_core::Overload{
                       [&](Dragging::CanvasHold&) { move_canvas_hold(delta.x, delta.y); },
                       [](Dragging::Browser&) { vantel_core::fatal("taken by the browser above"); },
                       [](Dragging::Dock&) { vantel_core::fatal("taken by the preferences dock above"); },
                       [](Dragging::Sweep&) { vantel_core::fatal("taken by the sweep above"); },
                       [&](Dragging::Control& c) { nudge_widget(c.module, c.key, c.hand, logical_drag(delta)); },
                       [&](Dragging::Badge& b) { nudge_atten(b.module, b.cord, logical_drag(delta)); },
                       [&](Dragging::Resize& r) {
                           drag_resize(r, {at.x + view_.pan.x, at.y + view_.pan.y});
                       },
                       [&](Dragging::Cord& c) { move_cord_end(c.handle); },
                       [&](Dragging::Panels&) { update_panel_drag(delta.x, delta.y); },
                       [&](Dragging::DisplayGrip& g) {
                           drag_display(g, delta, {at.x + view_.pan.x, at.y + view_.pan.y});
                       },
                       [&](Dragging::MatrixScroll& s) {
                           const input::HeldMatrix m = input::held_matrix(world_.panels, s.module);
                           m.widget.drag_scroll(m.view, m.centre, s.grab, delta.x, delta.y);
                       },
                       [&](Dragging::MatrixSlots& s) {
                           const input::HeldMatrix m = input::held_matrix(world_.panels, s.module);
                           m.widget.drag_slot(m.view, m.centre, s.drag, at.x + view_.pan.x);
                       },
                       [&](Dragging::TrackLabel& t) {
                           const input::HeldMatrix m = input::held_matrix(world_.panels, t.module);
                           // The label drag is put together from the stored rows for this one
                           // call, and only its target row is written back; start_row stays as it
                           // was at the press, for move_track to use at the release.
                           widgets::arrangement_matrix::TrackDrag drag{t.start_row, t.row};
                           m.widget.drag_label(m.view, m.centre, drag, at.y + view_.pan.y);
                           t.row = drag.to;
                       },
                       [&](Dragging::LoopMarker& l) {
                           const input::HeldMatrix m = input::held_matrix(world_.panels, l.module);
                           const std::uint16_t column = m.widget.column_under(m.view, m.centre, at.x + view_.pan.x);
                           // A press that stays within its column does not disturb the loop. Once
                           // the pointer has left it the flag stays set, so coming back still
                           // counts: grabbed at column 4, moved to 5 and back, the loop is set to
                           // 5 and then to 4 again.
                           if (column != l.grabbed_column) l.moved = true;
                           // The loop runs between the fixed end and the column under the pointer.
                           if (l.moved) drag_loop_marker(l.module, l.other_column, column);
                       },
                       [&](Dragging::Section& s) {
                           // Passes the whole distance since the press and not the last step, so
                           // rounding or limits along the way cannot add up.
                           drag_section(s.module, s.horizontal ? Edge::Tail : Edge::Head, s.vertical,
                                        at.x + view_.pan.x - s.press.x, at.y + view_.pan.y - s.press.y);
                       },
                       [](auto&) {}},
                   dragging_->v);
    }
    // Has to come last, as it puts view_.pointer back to the anchor and the gestures above read
    // the state of this move.
    hold_pointer(window);
}

// --- Pointer capture ------------------------------------------------------------------------

void MyWindowHandler::close_menu() {
    // The menu is only marked as closing and the object stays in place, so code that needs a menu
    // that still takes input asks live_menu() and does not test menu_.
    if (menu_) menu_->set_closing();
}

// True for the drags that work by how far the pointer moves and not by where it is: controls,
// badges, and display grips not marked absolute. These hide the pointer and pin it, so the
// screen's edge cannot stop them.
bool MyWindowHandler::captures() const {
    if (!dragging_) return false;
    if (std::holds_alternative<Dragging::Control>(dragging_->v) ||
        std::holds_alternative<Dragging::Badge>(dragging_->v))
        return true;
    const auto* grip = std::get_if<Dragging::DisplayGrip>(&dragging_->v);
    return grip && !grip->absolute;
}

// Gives the place a drag should work with. Without capture that is the real pointer; the first
// move of a capturing drag pins and hides the pointer, and from then on the lock turns each step
// into a travelled place.
graphics::Point MyWindowHandler::pointer_travelled(window_helper_shim::WindowHelper& window, graphics::Point previous,
                                                   graphics::Point delta) {
    if (!pointer_lock.on()) {
        if (!captures()) return view_.pointer;
        const bool grabbed = window.grab_cursor();
        // The anchor is where the pointer stood before this move, back in window pixels: (150, 80)
        // at zoom 2 gives (300, 160). The result of the grab is handed over so the lock knows
        // whether the system is holding the pointer.
        pointer_lock.begin({previous.x * view_.zoom, previous.y * view_.zoom}, grabbed);
        window.set_cursor_visible(false);
    }
    return pointer_lock.travelled(delta, view_.zoom);
}

void MyWindowHandler::hold_pointer(window_helper_shim::WindowHelper& window) {
    if (!pointer_lock.on()) return;
    // Only in the Warping state is the system pointer set back by hand after every move.
    if (pointer_lock.state == input::pointer_lock::Capture::Warping)
        (void)window.set_cursor_position(pointer_lock.anchor.x, pointer_lock.anchor.y);
    // The next move is measured from the anchor.
    view_.pointer = pointer_lock.home(view_.zoom);
}

// For callers without a window at hand; it uses the stored one, so window_ must be set by then.
void MyWindowHandler::release_pointer() { release_pointer(*window_); }

void MyWindowHandler::release_pointer(window_helper_shim::WindowHelper& window) {
    // Does nothing while a capturing drag is still held, so the drag record has to be cleared
    // before this is called.
    if (!pointer_lock.on() || captures()) return;
    window.release_cursor();
    (void)window.set_cursor_position(pointer_lock.anchor.x, pointer_lock.anchor.y);
    // Keeps the stored pointer in step with the system pointer just put back at the anchor, so the
    // next move does not show up as a jump.
    view_.pointer = pointer_lock.home(view_.zoom);
    // While a stroke is on, the pointer stays hidden even though it is let go.
    if (!stroke) window.set_cursor_visible(true);
    // Ended last, because the anchor and the home place above are read from the lock.
    pointer_lock.end();
}

// --- Release --------------------------------------------------------------------------------

void MyWindowHandler::on_mouse_button_up_impl(window_helper_shim::WindowHelper& window, MouseButton button) {
    if (capture_binding_release(button)) return;
    if (button.kind == Kind::Left) {
        // Cleared ahead of every early return below, so a title bar button cannot stay pressed
        // when another part takes the release.
        titlebar_.pressed.reset();
        if (theme_picker_) theme_picker_->picker().release();
    }
    // The pickers' scroll handles come in here.
    if (release_screen(button)) return;
    if (!dragging_) return;
    if (auto* hold = std::get_if<Dragging::CanvasHold>(&dragging_->v)) {
        // Only the button that started the hold ends it. Lifting the second button, the one that
        // pans, stops just the panning and leaves the hold in place.
        if (button == hold->button) {
            // Copied out first because hold points into dragging_, which is emptied before the
            // release is carried out; release_canvas_hold therefore finds no gesture under way.
            Dragging::CanvasHold done = *hold;
            dragging_.reset();
            release_canvas_hold(done, window);
        } else if (hold->pan_button && button == *hold->pan_button) {
            hold->pan_button.reset();
        }
        return;
    }
    if (std::holds_alternative<Dragging::Dock>(dragging_->v)) {
        if (button.kind != Kind::Left) return;
        dragging_.reset();
        release_preferences(window);
        return;
    }
    if (const auto* held = std::get_if<Dragging::Browser>(&dragging_->v)) {
        if (button.kind != Kind::Left) return;
        // Copied before the reset, which destroys the record held points into.
        const Dragging::Host host = held->host;
        dragging_.reset();
        release_browser(host);
        return;
    }
    // An open card keeps what is held until it commits or closes.
    if (live_spawn_card()) return;
    if (const auto* panels = std::get_if<Dragging::Panels>(&dragging_->v)) {
        // A spawn being carried stays with the pointer through releases, until a Left press has
        // marked it as placed.
        if (panels->carry == Dragging::Carry::Carried) return;
        // A spawn set down over a browser host goes back where it came from.
        if (panels->spawn && over_browser()) {
            cancel_panel_drag();
            return;
        }
    } else if (!still_held()) {
        // What the gesture held on to went away while the button was down, so the drag and its
        // cord are dropped without being carried out or marking the document.
        dragging_.reset();
        drag_cord.reset();
        return;
    }
    // The gesture is moved out and dragging_ emptied before it is finished, so what runs below
    // sees no drag under way, and its data stays valid in done.
    Dragging done = std::move(*dragging_);
    dragging_.reset();
    // The arrangement matrix's gestures come in here as their parts come; what is there marks
    // the document, but for a pad's strike, which plays and changes nothing.
    const bool changes =
        std::visit(vantel_core::Overload{[&](const Dragging::Cord& c) { return handle_cord_dragging(c.handle); },
                                         [&](const Dragging::Panels& p) {
                                             drop_panels(p);
                                             return true;
                                         },
                                         [](const Dragging::Control&) { return true; },
                                         [](const Dragging::DisplayGrip&) { return true; },
                                         [&](const Dragging::MachinePad& p) {
                                             strike_machine_slot(p.module, p.pad);
                                             return false;
                                         },
                                         [](const Dragging::Badge&) { return true; },
                                         [&](const Dragging::TrackLabel& t) {
                                             move_track(t.module, t.start_row, t.row);
                                             return false;
                                         },
                                         [&](const Dragging::MatrixSlots& s) {
                                             // Each changed song is shipped, which marks the document.
                                             if (const auto outcome = s.drag.release())
                                                 apply_slot_gesture(s.module, *outcome);
                                             return false;
                                         },
                                         [&](const Dragging::Resize& r) {
                                             commit_resize(r);
                                             // The resize arrow shown during the drag is put back
                                             // here, without waiting for the next move to choose a
                                             // shape.
                                             set_cursor(window, CursorIcon::Default);
                                             return true;
                                         },
                                         [&](const Dragging::Section&) {
                                             set_cursor(window, CursorIcon::Default);
                                             return false;
                                         },
                                         [](const auto&) { return false; }},
                   done.v);
    // Reached once for the whole gesture and only when its branch answered true; for a cord that
    // answer comes from handle_cord_dragging.
    if (changes) document_.mark_dirty(clock_->now());
}

// Chooses the pointer shape from the same press_target that a press on the matrix is judged by, so
// the shape announces what a press there would find. The module must be one whose matrix
// input::held_matrix can find; the move handler checks for the widget before asking.
CursorIcon MyWindowHandler::matrix_cursor(vantel_core::ids::ModuleId module) {
    namespace am = widgets::arrangement_matrix;
    const input::HeldMatrix m = input::held_matrix(world_.panels, module);
    const widgets::panel_context::MatrixReads reads = matrix_reads(module);
    const graphics::Point at{view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y};
    const am::MatrixTarget target = m.widget.press_target(m.view, m.centre, at, reads);
    // Arrows where a press stretches, a hand where it grabs, a pointing hand where it picks.
    const auto of_slot = [](const std::optional<am::Slot>& slot) {
        // A place in the grid without a slot, such as a column header, is for picking and shows
        // the pointing hand.
        if (!slot) return CursorIcon::Pointer;
        if (slot->part == am::SlotPart::StartEdge || slot->part == am::SlotPart::EndEdge)
            return CursorIcon::EastWestResize;
        return slot->part == am::SlotPart::Body ? CursorIcon::Grab : CursorIcon::Pointer;
    };
    return std::visit(vantel_core::Overload{
                          [](const am::MatrixTarget::Nothing&) { return CursorIcon::Default; },
                          [](const am::MatrixTarget::LoopMarker&) { return CursorIcon::EastWestResize; },
                          [](const am::MatrixTarget::Scroll&) { return CursorIcon::Grab; },
                          [](const am::MatrixTarget::TrackName&) { return CursorIcon::Pointer; },
                          [](const am::MatrixTarget::Label&) { return CursorIcon::Pointer; },
                          [&](const am::MatrixTarget::Grid& g) { return of_slot(g.press.slot()); },
                      },
                      target.v);
}

// Asked at the release, before the gesture is finished, because the panel, widget, cord badge or
// port it holds may have gone since the press. False, also with no gesture at all, means there is
// nothing left to act on.
bool MyWindowHandler::still_held() const {
    if (!dragging_) return false;
    // A held control needs its widget, of the kind its hand drags; a badge its cord's badge.
    if (const auto* c = std::get_if<Dragging::Control>(&dragging_->v)) {
        const auto seat = world_.panels.find(c->module);
        const auto* w = seat == world_.panels.end() ? nullptr : seat->second.widget(c->key);
        // Finding the key is not enough: it may by now name a widget of another kind, which this
        // drag could not work on, so takes checks the kind as well.
        return w != nullptr && dragging_->takes(*w);
    }
    if (const auto* b = std::get_if<Dragging::Badge>(&dragging_->v)) {
        const auto seat = world_.panels.find(b->module);
        // The panel may still be there without the badge, so the cord is looked up among the
        // badges the panel shows now.
        return seat != world_.panels.end() && seat->second.view.attens.contains(b->cord);
    }
    // A cord drag hangs from a port that must still be drawn.
    if (const auto* c = std::get_if<Dragging::Cord>(&dragging_->v)) {
        const auto seat = world_.panels.find(c->handle.module);
        return seat != world_.panels.end() && seat->second.find_port(c->handle).has_value();
    }
    // Any other gesture on a module's panel ends with the panel; the display and matrix gestures
    // ask for their widgets once those take presses.
    const auto held = std::visit(
        [](const auto& g) -> std::optional<vantel_core::ids::ModuleId> {
            // Decided at compile time for each gesture type: one with a module member yields its
            // id, any other yields nothing. A new gesture type with such a member is covered
            // without a change here.
            if constexpr (requires { g.module; })
                return g.module;
            else
                return std::nullopt;
        },
        dragging_->v);
    // A gesture tied to no module cannot lose its panel and counts as held.
    return !held || world_.panels.contains(*held);
}

}  // namespace vantel
