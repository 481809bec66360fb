// The controls layer of a panel: every body widget, then every belt widget on its slot, each
// drawn with its value from the UI store and the panel's live readings. Widgets keep no copy of
// what they show, so everything is read here each frame.
#include <algorithm>
#include <string>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/panel_draw.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/widget.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"

namespace vantel::layout::module_panel {

using graphics::Point;
using vantel_core::param::ParamValue;
namespace w = vantel::widgets;

namespace {

// What every widget of one panel is drawn with.
struct ControlsPass {
    // The panel is held by mutable reference because the belt pass writes widget centres back. The
    // origin is the panel's corner in the same space as the pointer; every widget centre is
    // relative to it.
    surface::ScaledGraphics& g;
    ModulePanel& panel;
    Point origin;
    const PanelDrawContext& ctx;

    bool hovered(const w::widget::Widget& widget) const { return ctx.hover.widget == widget.key; }
    // True implies that ctx.held is set. spinner() relies on this when it reads the held half
    // without testing the pointer again.
    bool held(const w::widget::Widget& widget) const { return ctx.held && ctx.held->key == widget.key; }

    // On or off comes from the stored setting and the light from the panel's view, both looked up
    // by the button's toggle. Body buttons pass false for on_band; belt buttons pass whether the
    // section band is drawn behind them.
    void button(w::button::Button& b, const w::widget::Widget& widget, Point at, bool on_band) const {
        b.draw(g, at.x, at.y, ctx.fonts, ctx.theme, ctx.settings.switch_(b.toggle), panel.view.leds.button(b.toggle),
               hovered(widget), on_band);
    }

    // The stored value must be a U8 index; another type is fatal, since it means the widget and
    // its parameter disagree.
    void selector(w::cycle_selector::CycleSelector& s, const w::widget::Widget& widget, Point at) const {
        const ParamValue& v = ctx.settings.param(s.param());
        const auto* index = v.get_if<ParamValue::U8>();
        if (!index) vantel_core::fatal("a selector reads an index, not " + vantel_core::param::debug_string(v));
        // The index is clamped to the last entry, so with 4 entries a stored 9 draws entry 3. An
        // empty selector uses 0, which keeps count() - 1 from wrapping around.
        const std::size_t last = s.count() == 0 ? 0 : s.count() - 1;
        s.draw(g, at.x, at.y, ctx.fonts, ctx.theme, std::min<std::size_t>(index->value, last), hovered(widget),
               held(widget));
    }

    void spinner(w::number_spinner::NumberSpinner& s, const w::widget::Widget& widget, Point at) const {
        float shown = 0.0f;
        // An override for this parameter replaces the stored value, which is then neither read nor
        // checked for type.
        if (ctx.spinner_override && ctx.spinner_override->param == s.param()) {
            shown = static_cast<float>(ctx.spinner_override->value);
        } else {
            const ParamValue& v = ctx.settings.param(s.param());
            const auto* f = v.get_if<ParamValue::F32>();
            const auto* u = v.get_if<ParamValue::U16>();
            // A decimal spinner needs an F32 and the others a U16. Only the form that is needed
            // gets tested, which is what allows the matching pointer to be dereferenced below.
            if (s.is_decimal() ? f == nullptr : u == nullptr)
                vantel_core::fatal("a " + w::number_spinner::debug_string(s.display()) + " spinner reads " +
                                   vantel_core::param::debug_string(v));
            shown = s.is_decimal() ? f->value : static_cast<float>(u->value);
        }
        const bool over = hovered(widget);
        std::optional<float> hover;
        // The offset is measured from the spinner's centre, so a pointer left of it gives a
        // negative number. It stays empty unless the widget is hovered and a pointer position is
        // known.
        if (over && ctx.pointer) hover = ctx.pointer->x - at.x;
        auto zone = w::number_spinner::ZoneShown::None;
        // Half 0 is the primary zone and any other half the secondary. A spinner held without a
        // half shows no zone.
        if (held(widget) && ctx.held->spinner_half)
            zone = *ctx.held->spinner_half == 0 ? w::number_spinner::ZoneShown::Primary
                                                : w::number_spinner::ZoneShown::Secondary;
        s.draw(g, at.x, at.y, ctx.fonts, ctx.theme, held(widget), hover, shown, zone);
    }

    void title(w::title::Title& t, const w::widget::Widget& widget, Point at) const {
        // The open text entry draws the title being renamed in its place.
        if (ctx.contexts.text_target == widget.key) return;
        t.draw(g, at.x, at.y, ctx.fonts, ctx.theme);
    }

    void led(const w::led::Led& l, Point at) const { l.draw(g, at.x, at.y, ctx.theme, panel.view.leds.level(l.led)); }
    void multi_led(const w::multi_led::MultiLed& m, Point at) const {
        m.draw(g, at.x, at.y, ctx.theme, panel.view.leds);
    }

    // Draws one body widget at the centre the layout gave it. Kinds without a branch of their own
    // fall through to the empty one, so a new kind stays invisible here until it gets a branch.
    void body(w::widget::Widget& widget) const {
        const Point at{origin.x + widget.centre.x, origin.y + widget.centre.y};
        // Stands in for the meter of a fader whose parameter has no entry in the view, so the
        // fader is still drawn.
        static const w::meter::LevelMeter kSilent{};
        std::visit(vantel_core::Overload{
                       [&](w::button::Button& b) { button(b, widget, at, false); },
                       [&](w::knob::RotaryKnob& k) {
                           // A knob without an entry in swings passes no swing and shows just its
                           // stored value.
                           const auto swing = panel.view.swings.find(k.param);
                           k.draw(g, at.x, at.y, ctx.fonts, ctx.theme, ctx.settings.param(k.param),
                                  swing == panel.view.swings.end() ? std::nullopt : std::optional(swing->second),
                                  held(widget), hovered(widget));
                       },
                       [&](w::cycle_selector::CycleSelector& s) { selector(s, widget, at); },
                       [&](w::fader::Fader& f) {
                           const auto meter = panel.view.meters.find(f.param);
                           f.draw(g, at.x, at.y, ctx.theme, ctx.settings.param(f.param).as_float(),
                                  meter == panel.view.meters.end() ? kSilent : meter->second, hovered(widget));
                       },
                       [&](w::icon::IconWidget& i) { i.draw(g, at.x, at.y, ctx.theme); },
                       [&](w::number_spinner::NumberSpinner& s) { spinner(s, widget, at); },
                       [&](w::led::Led& l) { led(l, at); },
                       [&](w::multi_led::MultiLed& m) { multi_led(m, at); },
                       [&](w::range::Range& r) {
                           // The live level is filed under the range's low parameter alone; the
                           // high one is used just for its stored value. Without an entry the
                           // range draws no level.
                           std::optional<float> level;
                           if (const auto it = panel.view.ranges.find(r.low); it != panel.view.ranges.end())
                               level = it->second.shown();
                           r.draw(g, at.x, at.y, ctx.theme, ctx.settings.param(r.low).as_float(),
                                  ctx.settings.param(r.high).as_float(), level, hovered(widget));
                       },
                       [&](w::slider::Slider& s) {
                           s.draw(g, at.x, at.y, ctx.theme, ctx.settings.param(s.param).as_float(), hovered(widget));
                       },
                       [&](w::title::Title& t) { title(t, widget, at); },
                       // Displays draw in their own pass; readouts show only in belts.
                       [](auto&) {},
                   },
                   widget.kind.v);
    }

    void belt(w::widget::Widget& widget, const graphics::Rect& slot, bool band) const {
        // The centre is recomputed from the slot on each draw, so a belt widget follows a changed
        // layout: a slot at x 10 and 40 wide gives 30. label_band() in panel_draw.cpp reads the
        // same centre, so it must stay relative to the panel.
        widget.centre = {slot.x + slot.w / 2.0f, slot.y + slot.h / 2.0f};
        const Point at{origin.x + widget.centre.x, origin.y + widget.centre.y};
        std::visit(vantel_core::Overload{
                       [&](w::button::Button& b) { button(b, widget, at, band); },
                       [&](w::cycle_selector::CycleSelector& s) { selector(s, widget, at); },
                       [&](w::number_spinner::NumberSpinner& s) { spinner(s, widget, at); },
                       [&](w::led::Led& l) { led(l, at); },
                       [&](w::multi_led::MultiLed& m) { multi_led(m, at); },
                       [&](w::title::Title& t) { title(t, widget, at); },
                       [&](w::readout::Readout& r) {
                           // A readout with no text in the view draws nothing and leaves its slot
                           // empty.
                           if (const auto text = panel.view.readout(r.id()))
                               r.draw(g, at.x, at.y, ctx.fonts, ctx.theme, *text);
                       },
                       [](auto&) {},
                   },
                   widget.kind.v);
    }
};

}  // namespace

void draw_controls(surface::ScaledGraphics& g, ModulePanel& panel, Point origin, const PanelDrawContext& ctx) {
    const ControlsPass pass{g, panel, origin, ctx};
    for (w::widget::Widget& widget : panel.widgets) pass.body(widget);
    // The same three conditions decide in draw_section_band() whether the band is filled. Keep
    // them equal, or belt buttons would be drawn for a background that is not there.
    const bool band = panel.section && panel.section->placement && panel.section_face;
    // Widgets and slots are paired by index. Taking the shorter length keeps the loop in bounds
    // when the two lists differ; the surplus is not drawn.
    const std::size_t n = std::min(panel.belt_widgets.size(), panel.layout_cache.belt_slots.size());
    for (std::size_t i = 0; i < n; ++i) pass.belt(panel.belt_widgets[i], panel.layout_cache.belt_slots[i].rect, band);
}

}  // namespace vantel::layout::module_panel
