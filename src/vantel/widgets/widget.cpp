/*
 * Finds which record a panel widget holds and passes the work on to it. `open` and `grip_at`
 * return nothing for the kinds that have no part in them, so a caller can ask any widget without
 * checking its kind first. The settings, swings and random source are borrowed for the call.
 */
#include "vantel/widgets/widget.hpp"

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/widgets/random.hpp"

namespace vantel::widgets::widget {

Discriminant WidgetKind::discriminant() const noexcept {
    // The variant's index is taken as the kind's number, so `KindVariant` and the enum must change
    // together; the static_assert beside the variant compares only the counts, not the order.
    Discriminant d{static_cast<WidgetKindDiscriminant>(v.index())};
    if (const auto* display = std::get_if<display::DisplayKind>(&v)) d.display = display->kind();
    return d;
}

std::optional<engine::ModuleWrite> WidgetKind::open(std::uint8_t mode, const engine::ui_param_store::Settings& settings,
                                                    knob::SwingMap& swings, random::Random& rng) const {
    if (const auto* b = std::get_if<button::Button>(&v)) return b->open(mode, settings.switch_(b->toggle), rng);
    if (const auto* k = std::get_if<knob::RotaryKnob>(&v)) return k->open(mode, settings.param(k->param), swings, rng);
    // Faders and sliders answer with a bare number, which still needs its parameter's id to become
    // a write.
    const auto f32 = [](vantel_core::param::ParamId p, float x) {
        return engine::ModuleWrite{engine::ModuleWrite::Param{p, vantel_core::param::ParamValue::F32{x}}};
    };
    if (const auto* c = std::get_if<cycle_selector::CycleSelector>(&v)) {
        // The choice goes out as a byte: index 3 is written as U8{3}.
        const auto index = static_cast<std::uint8_t>(c->open(mode, rng));
        return engine::ModuleWrite{engine::ModuleWrite::Param{c->param(), vantel_core::param::ParamValue::U8{index}}};
    }
    if (const auto* f = std::get_if<fader::Fader>(&v)) return f32(f->param, f->open(mode, rng));
    if (const auto* s = std::get_if<slider::Slider>(&v)) return f32(s->param, s->open(mode, rng));
    return std::nullopt;
}

std::optional<display::DisplayGrip> WidgetKind::grip_at(graphics::Point point, graphics::Point origin,
                                                        const engine::ui_param_store::Settings& settings,
                                                        bool one_lane) const {
    const auto* display = std::get_if<display::DisplayKind>(&v);
    if (!display) return std::nullopt;
    return display->grip_at(point, origin, settings, one_lane);
}

}  // namespace vantel::widgets::widget
