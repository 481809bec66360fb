/*
 * Turns presses, drags and wheel steps into parameter writes according to the widget's kind. A
 * press either writes at once through `Writes` or answers with a hand, which later goes to
 * nudge_widget for each movement. nudge_kind reads the current value afresh from the settings, so
 * the hand carries no value, only which part was taken and the movement not yet spent.
 * nudge_widget then does the write and reports its consequences.
 */
#include "vantel/widgets/control_steps.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vantel/config/config.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/widgets/widget.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::steps {

namespace {

using widget::Widget;

// Indexed by the variant's position, so the names must follow the order of Hand's alternatives,
// and a new alternative needs a name here.
const char* hand_name(const Hand& h) {
    constexpr const char* names[] = {"Knob", "Selector", "Spinner", "Slider", "Fader", "Range"};
    return names[h.v.index()];
}

// Does not return, so the branches of nudge_kind may use the widget pointer freely after their
// null test.
[[noreturn]] void misfit(const Hand& h, const Widget& w) {
    vantel_core::fatal(fmt::format("internal error: entered unreachable code: {} holds a {}", hand_name(h),
                                   debug_string(w.kind.discriminant())));
}

// Only for kinds that take_hand knows; one without a hand is fatal here rather than an ignored
// press.
PressOutcome held(const Widget& w, Point point, Context& cx) {
    const auto hand = take_hand(w, point, w.centre, cx.settings);
    if (!hand) vantel_core::fatal("a control takes a hand");
    return {PressOutcome::Held{*hand}};
}

// A toggle without a reading counts as off, so pressing a command toggle writes on every time.
PressOutcome flip(const button::Button& b, Context& cx) {
    const bool on = !cx.settings.switch_(b.toggle).value_or(false);
    return {PressOutcome::Wrote{
        cx.writes.write(cx.module, engine::ModuleWrite{engine::ModuleWrite::Toggle{b.toggle, on}})}};
}

}  // namespace

// The centre is passed apart from the widget, so a caller can test the point against a place other
// than `w.centre`.
std::optional<Hand> take_hand(const Widget& w, Point point, Point centre,
                              const engine::ui_param_store::Settings& settings) {
    const auto& k = w.kind;
    if (k.get_if<knob::RotaryKnob>()) return Hand{Hand::Knob{}};
    if (k.get_if<fader::Fader>()) return Hand{Hand::Fader{}};
    if (k.get_if<slider::Slider>()) return Hand{Hand::Slider{}};
    if (k.get_if<cycle_selector::CycleSelector>()) return Hand{Hand::Selector{}};
    if (const auto* n = k.get_if<number_spinner::NumberSpinner>()) {
        // Only the horizontal offset decides the half. It is stored in the hand, so a drag keeps
        // adjusting that half wherever the pointer goes afterwards.
        const bool secondary = n->zone_at(point.x - centre.x) == number_spinner::DragZone::Secondary;
        return Hand{Hand::Spinner{static_cast<std::uint8_t>(secondary ? 1 : 0)}};
    }
    if (const auto* r = k.get_if<range::Range>()) {
        // The handle is chosen once, from the band as it stands at the press; nudge_kind later
        // looks only at `upper`, so a drag does not swap handles midway.
        const auto [lo, hi] = r->band(settings);
        return Hand{
            Hand::Range{r->nearest_handle(lo, hi, point.x, point.y, centre.x, centre.y) == range::Handle::High}};
    }
    return std::nullopt;
}

PressOutcome press_widget(const Widget& w, Point point, bool double_click, Context& cx) {
    using D = WidgetKindDiscriminant;
    // Each case has already settled the kind, which is why the get_if results below are used
    // without a null test.
    switch (w.kind.discriminant().kind) {
        case D::Knob:
        case D::Fader:
        case D::Slider: {
            // The first press takes hold as usual; only the double one resets, and it leaves
            // nothing held.
            if (!double_click) return held(w, point, cx);
            const auto reset = w.kind.open(2, cx.settings, cx.swings, cx.rng);
            if (!reset) vantel_core::fatal("only a widget the hover named with a param of its own is reset");
            return {PressOutcome::Wrote{cx.writes.write(cx.module, *reset)}};
        }
        case D::Range: return held(w, point, cx);
        // A locked selector answers Nothing, so no drag begins. The hand is built directly because
        // it does not depend on the point.
        case D::CycleSelector:
            if (w.kind.get_if<cycle_selector::CycleSelector>()->locked()) return {};
            return {PressOutcome::Held{Hand{Hand::Selector{}}}};
        case D::NumberSpinner: {
            const auto& n = *w.kind.get_if<number_spinner::NumberSpinner>();
            const float dx = point.x - w.centre.x;
            // The step arrows of a captioned spinner write at once and never start a drag.
            if (const auto arrow = n.arrow_at(dx)) {
                // The last argument picks the half, as in nudge_kind, so the arrows move the
                // primary one. An arrow that cannot step any further answers Nothing, and the
                // press still does not become a drag.
                const auto [changed, next] = n.step_value(n.value_of(cx.settings.param(n.param())), *arrow, false);
                if (!changed) return {};
                return {PressOutcome::Wrote{cx.writes.param(cx.module, n.param(), n.written(next))}};
            }
            return held(w, point, cx);
        }
        // `double_click` is not consulted, so a second quick press simply flips the toggle again.
        case D::Button: return flip(*w.kind.get_if<button::Button>(), cx);
        default: return {};
    }
}

// Apart from titles and buttons, only selectors and spinners respond on a belt, and a spinner is
// held at once without looking for arrows.
PressOutcome press_belt_slot(const Widget& w, Point point, bool double_click, Context& cx) {
    if (const auto* t = w.kind.get_if<title::Title>()) {
        if (!double_click) return {PressOutcome::GrabPanel{}};
        if (t->binding()) return {PressOutcome::EditTitle{}};
        return {PressOutcome::ToggleSection{}};
    }
    if (const auto* b = w.kind.get_if<button::Button>()) return flip(*b, cx);
    // Must come before the call to held, because take_hand gives a hand to a locked selector as
    // well.
    if (const auto* c = w.kind.get_if<cycle_selector::CycleSelector>(); c != nullptr && c->locked()) return {};
    if (w.kind.get_if<cycle_selector::CycleSelector>() || w.kind.get_if<number_spinner::NumberSpinner>())
        return held(w, point, cx);
    return {};
}

// Unspent movement is reused only on the same control with a matching hand; otherwise it would
// leak into the first step of another control.
Hand hand_for(const std::optional<WheelHold>& hold, ModuleId module, const WidgetKey& key, Hand fresh) {
    if (hold && hold->holds(module, key) && hold->hand.carries(fresh)) return hold->hand;
    return fresh;
}

// The hand may change even when the answer is none: movements too small to alter the value add up
// there until one does.
std::optional<std::pair<ParamId, ParamValue>> nudge_kind(const Widget& w, Hand& hand, const Amount& amount,
                                                         const engine::ui_param_store::Settings& settings,
                                                         const config::Pointer& pointer, knob::Fine fine) {
    using Out = std::optional<std::pair<ParamId, ParamValue>>;
    const float s = pointer.slider_sensitivity;
    if (auto* h = std::get_if<Hand::Knob>(&hand.v)) {
        const auto* k = w.kind.get_if<knob::RotaryKnob>();
        if (k == nullptr) misfit(hand, w);
        const ParamValue& now = settings.param(k->param);
        const auto moved = k->handle_mouse_delta(now, h->rest, amount.y, pointer.knob_sensitivity, fine);
        if (!moved) return std::nullopt;
        ParamValue next = std::get<engine::ModuleWrite::Param>(moved->v).value;
        // An equal value counts as no move, so nudge_widget neither writes it nor marks the
        // document as changed.
        if (next == now) return std::nullopt;
        return Out{{k->param, std::move(next)}};
    }
    if (auto* h = std::get_if<Hand::Selector>(&hand.v)) {
        const auto* c = w.kind.get_if<cycle_selector::CycleSelector>();
        if (c == nullptr) misfit(hand, w);
        if (c->locked()) return std::nullopt;
        const std::size_t index = c->index_of(settings.param(c->param()));
        std::size_t next = index;
        // A notch moves by whole choices and drops the drift, so a leftover from smooth movement
        // cannot tip a later step.
        if (amount.notch) {
            next = c->step(index, amount.step).index;
            h->drift = 0.0f;
        } else {
            // With sensitivity 1, index 2, drift 0.3 and y = -6 give 2.6: the choice becomes 3 and
            // the drift -0.4, so the next movement goes on from 2.6. Clamping before rounding
            // discards travel past either end, so turning back takes effect at once.
            const float last = static_cast<float>(c->count() - 1);
            const float moved = std::clamp(
                static_cast<float>(index) + h->drift - amount.y * pointer.selector_sensitivity / 20.0f, 0.0f, last);
            const float rounded = std::round(moved);
            h->drift = moved - rounded;
            next = static_cast<std::size_t>(rounded);
        }
        if (next == index) return std::nullopt;
        return Out{{c->param(), ParamValue::U8{static_cast<std::uint8_t>(next)}}};
    }
    if (auto* h = std::get_if<Hand::Spinner>(&hand.v)) {
        const auto* n = w.kind.get_if<number_spinner::NumberSpinner>();
        if (n == nullptr) misfit(hand, w);
        const float value = n->value_of(settings.param(n->param()));
        std::optional<float> next;
        // The whole-step path leaves `rest` alone; only the drag path below uses it.
        if (amount.notch) {
            const auto [changed, v] = n->step_value(value, amount.step, h->half == 1);
            if (changed) next = v;
        } else {
            // The drag object lives for one step. Its rest is loaded from the hand and stored back
            // even when no value results, or slow drags would never add up to a change.
            number_spinner::SpinnerDrag drag{
                h->half == 1 ? number_spinner::DragZone::Secondary : number_spinner::DragZone::Primary, h->rest};
            next = drag.apply(*n, value, amount.y * pointer.spinner_sensitivity);
            h->rest = drag.rest;
        }
        if (!next) return std::nullopt;
        return Out{{n->param(), n->written(*next)}};
    }
    if (auto* h = std::get_if<Hand::Fader>(&hand.v)) {
        const auto* f = w.kind.get_if<fader::Fader>();
        if (f == nullptr) misfit(hand, w);
        // Follows vertical movement only, with the unspent part passed along in `rest`.
        const auto step = f->handle_mouse_delta(settings.param(f->param).as_float(), h->rest, amount.y * s);
        if (!step.changed) return std::nullopt;
        return Out{{f->param, ParamValue::F32{step.value}}};
    }
    if (std::get_if<Hand::Slider>(&hand.v)) {
        const auto* sl = w.kind.get_if<slider::Slider>();
        if (sl == nullptr) misfit(hand, w);
        // Gets both axes, and nothing is carried between steps because this hand has no state.
        const auto step = sl->handle_mouse_delta(settings.param(sl->param).as_float(), amount.x * s, amount.y * s);
        if (!step.changed) return std::nullopt;
        return Out{{sl->param, ParamValue::F32{step.value}}};
    }
    if (auto* h = std::get_if<Hand::Range>(&hand.v)) {
        const auto* r = w.kind.get_if<range::Range>();
        if (r == nullptr) misfit(hand, w);
        const auto [lo, hi] = r->band(settings);
        // Both ends go in, but only the held handle's parameter is written.
        const auto step = r->handle_mouse_delta(lo, hi, h->upper ? range::Handle::High : range::Handle::Low,
                                                amount.x * s, amount.y * s);
        if (!step.changed) return std::nullopt;
        return Out{{h->upper ? r->high : r->low, ParamValue::F32{step.value}}};
    }
    // Each kind of hand handled above returns from its own branch, so this is reached only by a
    // hand that none of them matches.
    misfit(hand, w);
}

// When nudge_kind answers none, the result is all false and `writes` is not called.
Nudged nudge_widget(const Widget& w, Hand& hand, const Amount& amount,
                    const engine::ui_param_store::UiParamStore& store, ModuleId module, const config::Pointer& pointer,
                    knob::Fine fine, Writes& writes) {
    const engine::ui_param_store::Settings settings(store, module);
    auto next = nudge_kind(w, hand, amount, settings, pointer, fine);
    if (!next) return {};
    Nudged out;
    out.wrote = true;
    // Depends on the parameter alone, not on the value, and is asked before the value is moved
    // into the write.
    out.saved_param = store.persist_param(module, next->first) == engine::ui_param_store::Persist::Store;
    out.recompute = writes.write_param(module, next->first, std::move(next->second));
    return out;
}

}  // namespace vantel::widgets::steps
