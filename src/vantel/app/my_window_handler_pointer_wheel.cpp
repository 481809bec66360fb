// The wheel and the trackpad: the floating parts first, then the title bar (themes, zoom), the
// control under the pointer and at last the canvas, zoomed or panned as the mouse map says.
#include <cmath>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/titlebar/titlebar.hpp"
#include "vantel/utils/zoom.hpp"
#include "vantel_core/overload.hpp"

namespace vantel {

using input::wheel::Wheel;
using input::wheel::WheelKind;

// Offers the event to one taker after another and stops at the first that takes it, so the order
// of the calls is the priority. Mind the two conventions: capture_binding_wheel and
// theme_picker_wheel return true when they take the wheel, while the scroll functions return
// false.
void MyWindowHandler::on_wheel_impl(const Wheel& wheel) {
    if (capture_binding_wheel(wheel)) return;
    {
        const bool pixels = wheel.kind == WheelKind::Pixels;
        const float step = static_cast<float>(files_.settings.value().pointer.wheel_step);
        // Pixel deltas pass through unchanged, and notches are multiplied by the wheel step: 2
        // notches at a step of 40 scroll by 80.
        if (!scroll_spawn_card(pixels, pixels ? wheel.dy : wheel.dy * step)) return;
        if (!scroll_screen(pixels, pixels ? wheel.dy : wheel.dy * step)) return;
        if (!scroll_icon_picker(pixels, pixels ? wheel.dy : wheel.dy * step)) return;
    }
    if (theme_picker_wheel(wheel)) return;
    // An open context menu under the pointer keeps the wheel off the title bar once menus are
    // laid out.
    if (const auto hit = titlebar_hit()) {
        using titlebar::HitCode;
        const auto& pointer = files_.settings.value().pointer;
        // The stepper lives on between events and turns deltas into whole steps with a direction.
        const auto steps =
            titlebar_stepper.take(wheel.kind, wheel.dy, wheel_tuning().step(), view_.scale_factor, clock_->now());
        // No step came out of this event, yet it ends here, so a wheel over the title bar does not
        // reach the canvas.
        if (!steps.direction) return;
        const bool down = *steps.direction == input::wheel::Direction::Down;
        if (hit->code == HitCode::ThemeControl) {
            // The theme moves once per step, but the follow-up work runs once, after the last one.
            for (std::uint32_t i = 0; i < steps.count; ++i) down ? theme_.next() : theme_.prev();
            after_theme_change();
        } else if (hit->code == HitCode::ZoomValue || hit->code == HitCode::ZoomStep) {
            // With ZoomsIn scrolling up zooms in.
            const bool zooms_in = pointer.zoom_direction == config::ZoomDirection::ZoomsIn;
            // Two steps down with ZoomsIn give -2, and two steps up give 2. With the other
            // direction setting both signs turn round.
            const int n = static_cast<int>(steps.count) * (down == zooms_in ? -1 : 1);
            // The target is a logarithm, so exp gives the factor: a target of 0 is zoom 1.
            // Stepping from the target and not from the current zoom lets quick notches add up
            // while the view is still moving.
            view_.motion.zoom_to(utils::zoom::step(std::exp(view_.motion.zoom.target), n),
                                 utils::view::Anchor::centre());
        }
        // The other parts of the title bar have no wheel action but still use up the event.
        return;
    }
    const bool pixels = wheel.kind == WheelKind::Pixels;
    if (!scroll_browser(pixels,
                        pixels ? wheel.dy : wheel.dy * static_cast<float>(files_.settings.value().pointer.wheel_step)))
        return;
    if (!scroll_preferences(
            pixels, pixels ? wheel.dy : wheel.dy * static_cast<float>(files_.settings.value().pointer.wheel_step)))
        return;
    if (!scroll_control(wheel)) return;
    scroll_canvas(wheel);
}

// Returns true when no control takes the wheel, which sends it on to the canvas, and false once a
// control has been nudged.
bool MyWindowHandler::scroll_control(const Wheel& wheel) {
    const auto& pointer = files_.settings.value().pointer;
    if (pointer.control_wheel == config::ControlWheel::PassesThrough) return true;
    // Refreshed before hover is read, so that the control is looked up for this event and not an
    // earlier one.
    update_hover();
    // Only a panel's widget or a cord's gain badge takes the wheel.
    using H = canvas::hover::Hover;
    using W = canvas::hover::HoveredWidget;
    const auto* item = std::get_if<H::PanelItem>(&hover.v);
    if (item == nullptr) return true;
    const auto* widget = std::get_if<W::Widget>(&item->item.v);
    const auto* badge = std::get_if<W::AttenBadge>(&item->item.v);
    if (widget == nullptr && badge == nullptr) return true;
    const input::nudge::Amount amount = input::nudge::wheel_amount(wheel, control_notches, clock_->now(),
                                                                   pointer.control_wheel_step, view_.scale_factor);
    // A badge is nudged directly; only a widget needs the hand worked out below.
    if (badge != nullptr) {
        nudge_atten(item->module, badge->cord, amount);
        return false;
    }
    const input::Held held = input::held(world_.panels, item->module, widget->key);
    // The pointer is put into canvas units by adding the pan, to go with the widget's centre in
    // take_hand.
    const graphics::Point at{view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y};
    const auto fresh = widgets::steps::take_hand(held.widget, at, held.centre,
                                                 engine::ui_param_store::Settings(world_.params, item->module));
    // A widget that offers no hand at this spot lets the wheel through to the canvas.
    if (!fresh) return true;
    // The same control again carries its rest, drift or half on from the notch before.
    input::nudge::Hand hand = widgets::steps::hand_for(wheel_hold, item->module, widget->key, *fresh);
    nudge_widget(item->module, widget->key, hand, amount);
    // Kept with its module and key, so that the next notch can tell the same control from a
    // different one.
    wheel_hold = widgets::steps::WheelHold{item->module, widget->key, hand};
    return false;
}

void MyWindowHandler::scroll_canvas(const Wheel& wheel) {
    const auto source =
        wheel.kind == WheelKind::Notches ? mousemap::ScrollSource::Wheel : mousemap::ScrollSource::Trackpad;
    // The modifiers held now choose the gesture. If none is bound, the scroll does nothing.
    const auto gesture = files_.mousemap.value().scroll(source, modifiers);
    if (!gesture) return;
    using Scroll = input::wheel::CanvasScroll;
    // The canvas has its own notch state, apart from those of the controls and the title bar, so
    // what has gathered over one does not spill into another.
    const Scroll outcome =
        input::wheel::canvas_scroll(wheel, *gesture, wheel_tuning(), canvas_notches, clock_->now(), view_.scale_factor);
    std::visit(vantel_core::Overload{
                   [](const Scroll::Nothing&) {},
                   [&](const Scroll::ZoomSteps& s) {
                       // Steps from the target as the title bar does, but around the pointer, so
                       // the spot being looked at stays in place.
                       view_.motion.zoom_to(utils::zoom::step(std::exp(view_.motion.zoom.target), s.steps),
                                            utils::view::Anchor::pointer());
                   },
                   [&](const Scroll::ZoomBy& z) { view_.motion.zoom_by(z.change, utils::view::Anchor::pointer()); },
                   [&](const Scroll::PanBy& p) {
                       // The offset is in pixels and the pan in canvas units: 30 pixels at zoom 2
                       // move the pan by 15.
                       view_.pan.x += p.offset.x / view_.zoom;
                       view_.pan.y += p.offset.y / view_.zoom;
                       view_.motion.panned(view_.zoom);
                   }},
               outcome.v);
}

// A pinch zooms without asking the mouse map or the wheel settings. A delta from which pinch makes
// no change is dropped.
void MyWindowHandler::on_pinch_impl(double delta) {
    if (const auto c = input::wheel::pinch(delta)) view_.motion.zoom_by(*c, utils::view::Anchor::pointer());
}

}  // namespace vantel
