#include "vantel/layout/widget_spec.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vantel/fonts/embolden.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/widgets/led.hpp"
#include "vantel/widgets/readout.hpp"
#include "vantel/widgets/title.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::layout::widget_spec {

using Spinner = vantel_panel_decl::decl::SlotControl::Spinner;

widgets::title::Title TitleSpec::build() const {
    if (!editable) return widgets::title::Title(text, std::nullopt);
    return widgets::title::Title(text, editable->param, editable->fallback);
}

widgets::led::Led LedSpec::build() const {
    VANTEL_ASSERT(colour < theme::kThemeColorCount, "an LED's colour is one of the 19 theme colours");
    widgets::led::Led l;
    l.led = led;
    l.colour = static_cast<theme::ThemeColor>(colour);
    if (round) {
        l.shape = widgets::led::LedShape::Circle;
        l.size = radius;
    } else {
        l.shape = widgets::led::LedShape::RoundedSquare;
        l.size = width;
        l.height = height;
        l.corner_radius = radius;
    }
    return l;
}

widgets::readout::Readout ReadoutSpec::build() const { return widgets::readout::Readout(sample); }

namespace {
// The widest text a Decimal or Count spinner shows, with its font size.
std::pair<std::string, float> widest_text(const NumberSpinnerSpec& s, const char* caller) {
    if (const auto* d = std::get_if<Spinner::Decimal>(&s.form)) {
        float v = std::max({std::fabs(s.min), std::fabs(s.max), 1.0f});
        if (s.min < 0.0f) v = -v;
        return {fmt::format("{:.{}f}", v, d->decimals), d->font_size};
    }
    if (const auto* c = std::get_if<Spinner::Count>(&s.form)) {
        const float m = std::isnan(s.max) ? 0.0f : std::clamp(std::round(s.max), 0.0f, 65535.0f);
        return {fmt::format("{}", static_cast<unsigned>(m)), c->font_size};
    }
    vantel_core::fatal(fmt::format("{} called on a hex spinner", caller));
}
}  // namespace

std::array<float, 3> NumberSpinnerSpec::estimate_decimal_dimensions() const {
    const auto [widest, font] = widest_text(*this, "estimate_decimal_dimensions");
    const float chars = static_cast<float>(widest.size());
    return {std::ceil(chars * font / 2.0f), std::ceil(1.1f * font), font};
}

std::array<float, 3> NumberSpinnerSpec::measure_decimal(fonts::Fonts& fonts) const {
    const auto [widest, font] = widest_text(*this, "measure_decimal");
    const float w = fonts.layout_with_tracking_uncached(fonts::kMonoFamily, 300, widest, font, 1.0f, 0.1f).width();
    return {std::ceil(w), std::ceil(1.1f * font), font};
}

bool WidgetSpec::is_display() const noexcept {
    switch (v.index()) {
        case 4:   // Machine
        case 8:   // MultiLed
        case 9:   // SliderBank
        case 10:  // Spectrum
        case 11:  // Clipper
        case 12:  // Envelope
        case 13:  // Scope
        case 14:  // Sampler
        case 15:  // KeyzoneSampler
        case 16:  // Roller
        case 18:  // RetroMseg
        case 22:  // TrackerPattern
        case 23:  // ArrangementMatrix
            return true;
        default: return false;
    }
}

void check_knob(const KnobSpec& spec) {
    if (spec.mode != KnobMode::Log) return;
    const float start = spec.range.min;
    const float end = spec.range.max;
    if (!(start > 0.0f || (start == 0.0f && end > start)))
        vantel_core::fatal("assertion failed: range.start > 0.0 || (range.start == 0.0 && (range.end > range.start))");
    if (!(end > 0.0f)) vantel_core::fatal("assertion failed: range.end > 0.0");
}

void check_cycle_selector(const CycleSelectorSpec& spec) {
    if (spec.pictures && spec.pictures->size() != spec.labels.size())
        vantel_core::fatal(fmt::format("one picture per choice: {} pictures for {} labels", spec.pictures->size(),
                                       spec.labels.size()));
}

}  // namespace vantel::layout::widget_spec
