/*
 * Draws one module panel by reducing the frame-wide state to what concerns that panel.
 * draw_one_panel fills a draw context in stages: the shared inputs with the hover and contexts
 * looked up by module, then the gesture under way if it belongs to this module, then a spinner
 * override taken from the panel's view. The finished context goes to the panel's own draw. It
 * holds pointers into the frame, the gesture and a local, so these must stay alive until that call
 * returns.
 */
#include "vantel/drawing/one_panel.hpp"

#include <variant>

#include "vantel/canvas/cord_target.hpp"
#include "vantel/canvas/hover.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel_core/overload.hpp"

namespace vantel::drawing {

using layout::module_panel::PanelHover;
using canvas::hover::HoveredWidget;

PanelHover hover_on(const canvas::hover::Hover* hover, ModuleId module) {
    PanelHover out;
    if (!hover || hover->module() != module) return out;
    const HoveredWidget* item = hover->item();
    if (!item) return out;
    // The item holds one alternative, so at most one field of the result is set. There is no
    // catch-all handler, so a new kind of hovered item has to be given its own case here.
    std::visit(vantel_core::Overload{
                   [&](const HoveredWidget::Widget& w) { out.widget = w.key; },
                   [&](const HoveredWidget::Port& p) { out.port = p.handle; },
                   [&](const HoveredWidget::AttenBadge& b) { out.badge = b.cord; },
                   [&](const HoveredWidget::ResizeCorner&) { out.resize_corner = true; },
                   [&](const HoveredWidget::SectionCorner& s) { out.section_corner = s.corner; },
               },
               item->v);
    return out;
}

bool add_cord_hint(bool shift, const Dragging* dragging) {
    if (!shift || !dragging) return false;
    // Any gesture other than a cord drag gives a null pointer here and so no hint, even with shift
    // held.
    const auto* cord = std::get_if<Dragging::Cord>(&dragging->v);
    return cord && canvas::cord_target::is_output_end(cord->handle);
}

void draw_one_panel(ModuleId module, layout::module_panel::ModulePanel& panel, const PanelFrame& frame,
                    surface::ScaledGraphics& g, const elevation::RimToken& shadow) {
    const engine::ui_param_store::Settings settings(frame.params, module);
    const PanelContexts::Of contexts = frame.contexts.of(module);
    layout::module_panel::PanelDrawContext ctx{
        .fonts = frame.fonts,
        .theme = frame.theme,
        .look = frame.look,
        .settings = settings,
        .contexts = contexts,
        .cords = &frame.cords,
        .shadow = &shadow,
        .hover = hover_on(frame.hover, module),
        .pointer = frame.pointer,
        .add_cord_hint = add_cord_hint(frame.look.shift, frame.dragging),
    };
    // The gesture is a variant, so at most one of the tests below matches. Each also compares the
    // module, which leaves the context's defaults in place on the panels the gesture is not on.
    if (frame.dragging) {
        if (const auto* badge = std::get_if<Dragging::Badge>(&frame.dragging->v); badge && badge->module == module)
            ctx.dragged_badge = badge->cord;
        // The frame's preview wins when there is one; otherwise the preview kept in the gesture
        // itself is shown.
        if (const auto* resize = std::get_if<Dragging::Resize>(&frame.dragging->v); resize && resize->module == module)
            ctx.resize_preview = frame.resize_preview ? frame.resize_preview : &resize->preview;
        if (const auto* control = std::get_if<Dragging::Control>(&frame.dragging->v);
            control && control->module == module) {
            // The half stays empty unless the hand on the control is a spinner's, so other held
            // controls are marked by their key alone.
            layout::module_panel::HeldControl held{control->key, std::nullopt};
            if (const auto* spinner = std::get_if<input::nudge::Hand::Spinner>(&control->hand.v))
                held.spinner_half = spinner->half;
            ctx.held = held;
        }
        if (const auto* grip = std::get_if<Dragging::DisplayGrip>(&frame.dragging->v); grip && grip->module == module)
            ctx.grip = &grip->grip;
        if (const auto* pad = std::get_if<Dragging::MachinePad>(&frame.dragging->v); pad && pad->module == module)
            ctx.held_pad = pad->pad;
    }
    // The matrix shows the gesture under way on it: the dragged control, slots or track.
    widgets::arrangement_matrix::TrackDrag track_drag{};
    if (frame.dragging) {
        const auto& v = frame.dragging->v;
        if (const auto* s = std::get_if<Dragging::MatrixScroll>(&v); s && s->module == module)
            ctx.matrix_gesture.scrolling = s->grab.control;
        if (const auto* s = std::get_if<Dragging::MatrixSlots>(&v); s && s->module == module)
            ctx.matrix_gesture.slot_drag = &s->drag;
        if (const auto* t = std::get_if<Dragging::TrackLabel>(&v); t && t->module == module) {
            // track_drag is declared outside this block because the context keeps its address
            // until the panel is drawn; a variable local to the block would be gone by then.
            track_drag = {t->start_row, t->row};
            ctx.matrix_gesture.track_drag = &track_drag;
        }
    }
    // The Roller's slot spinner shows the slot its view names.
    if (panel.view.display)
        if (const auto* roller = std::get_if<widgets::display::RollerView>(&panel.view.display->v))
            for (const auto& w : panel.widgets)
                if (const auto* d = w.kind.get_if<widgets::display::DisplayKind>())
                    if (const auto* r = std::get_if<widgets::roller::RollerDisplay>(&d->v)) {
                        // The slot count comes from the widget, the followed and shown slots from
                        // the view, so both are needed. The first Roller display found decides,
                        // and a panel without one keeps its spinner as it is.
                        ctx.spinner_override = layout::module_panel::roller_spinner_override(
                            r->slots.size(), roller->followed, roller->shown);
                        break;
                    }
    // The tracker's order spinner shows the position its editor views.
    if (panel.view.display)
        if (const auto* tracker = std::get_if<widgets::tracker_pattern::TrackerView>(&panel.view.display->v))
            ctx.spinner_override = layout::module_panel::tracker_spinner_override(tracker->viewed_position);
    panel.draw(g, ctx);
}

}  // namespace vantel::drawing
