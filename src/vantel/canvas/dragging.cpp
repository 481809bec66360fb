/*
 * Ties a pointer gesture, which stores only ids and keys, back to the live widget it holds. One
 * part answers questions about the gesture itself: whether a widget is still of the kind it drags,
 * and whether it holds a given control. The other part looks the widget up afresh in the panel map
 * and returns references with a canvas centre. Those references point into the panel, so they must
 * not be kept past a change that removes or moves the widget. A failed lookup is fatal, so a
 * gesture whose panel or widget has gone must be dropped before it is looked up.
 */
#include "vantel/canvas/dragging.hpp"

#include "vantel/widgets/widget.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"

namespace vantel {

namespace {

using widgets::DisplayKindDiscriminant;
using widgets::WidgetKindDiscriminant;

// The widget kind a control's hand drags.
WidgetKindDiscriminant kind_of(const input::nudge::Hand& hand) {
    using H = input::nudge::Hand;
    // There is no catch-all here, so a new hand alternative does not compile until it is given a
    // widget kind.
    return std::visit(vantel_core::Overload{
                          [](const H::Knob&) { return WidgetKindDiscriminant::Knob; },
                          [](const H::Selector&) { return WidgetKindDiscriminant::CycleSelector; },
                          [](const H::Spinner&) { return WidgetKindDiscriminant::NumberSpinner; },
                          [](const H::Slider&) { return WidgetKindDiscriminant::Slider; },
                          [](const H::Fader&) { return WidgetKindDiscriminant::Fader; },
                          [](const H::Range&) { return WidgetKindDiscriminant::Range; },
                      },
                      hand.v);
}

}  // namespace

bool Dragging::takes(const widgets::widget::Widget& w) const {
    const widgets::Discriminant d = w.kind.discriminant();
    return std::visit(vantel_core::Overload{
                          [&](const Control& c) { return d.kind == kind_of(c.hand); },
                          [&](const DisplayGrip&) {
                              // Being a display is not enough: if the widget has become another
                              // sort of display, the grip no longer fits it.
                              return d.kind == WidgetKindDiscriminant::Display &&
                                     (d.display == DisplayKindDiscriminant::SliderBank ||
                                      d.display == DisplayKindDiscriminant::EnvelopeDisplay);
                          },
                          [&](const MatrixScroll&) { return d.kind == WidgetKindDiscriminant::ArrangementMatrix; },
                          [&](const LoopMarker&) { return d.kind == WidgetKindDiscriminant::ArrangementMatrix; },
                          [&](const MatrixSlots&) { return d.kind == WidgetKindDiscriminant::ArrangementMatrix; },
                          [&](const TrackLabel&) { return d.kind == WidgetKindDiscriminant::ArrangementMatrix; },
                          [](const auto&) -> bool {
                              // Gestures without a case above land here, so a new widget-holding
                              // gesture compiles without one and fails only when asked.
                              vantel_core::fatal("only a gesture that holds a widget is asked what it takes");
                          },
                      },
                      v);
}

const Dragging* Dragging::holding(ModuleId module, const widgets::WidgetKey& key) const {
    // Only a control records its widget's key; the display and matrix gestures name theirs once
    // those widgets take presses.
    const auto* c = std::get_if<Control>(&v);
    // The key is compared along with the module, so another control on the same panel does not
    // match.
    return c && c->module == module && c->key == key ? this : nullptr;
}

namespace input {

Held held(const layout::module_panel::PanelMap& panels, vantel_core::ids::ModuleId module,
          const widgets::WidgetKey& key) {
    const auto seat = panels.find(module);
    if (seat == panels.end()) vantel_core::fatal("a held widget's panel is live");
    const auto& panel = seat->second;
    const auto origin = panel.pos();
    if (!origin) vantel_core::fatal("a held widget's panel is placed");
    const auto* w = panel.widget(key);
    const auto centre = panel.widget_centre(key);
    if (!w || !centre) vantel_core::fatal("a held widget is on its panel");
    // Widget centres are panel-local: a panel at (100, 40) with a widget centred at (30, 20) gives
    // (130, 60).
    return {*w, {origin->x + centre->x, origin->y + centre->y}};
}

HeldMatrix held_matrix(layout::module_panel::PanelMap& panels, vantel_core::ids::ModuleId module) {
    const auto seat = panels.find(module);
    if (seat == panels.end()) vantel_core::fatal("a held widget's panel is live");
    auto& panel = seat->second;
    const auto origin = panel.pos();
    if (!origin) vantel_core::fatal("a held widget's panel is placed");
    // Matrix gestures carry no widget key, so the panel's first arrangement matrix is taken. The
    // loop is by reference because the caller gets the widget itself to change, not a copy.
    for (auto& w : panel.widgets)
        if (auto* m = w.kind.get_if<widgets::arrangement_matrix::ArrangementMatrixWidget>()) {
            if (!panel.view.matrix) vantel_core::fatal("a matrix's panel has a matrix's view");
            return {*m, *panel.view.matrix, {origin->x + w.centre.x, origin->y + w.centre.y}};
        }
    vantel_core::fatal("a held matrix gesture holds a matrix");
}

}  // namespace input

}  // namespace vantel
