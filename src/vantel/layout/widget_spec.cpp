/*
 * Builds the simple text and light widgets from their specs, sizes decimal spinners, and holds the
 * checks that the knob and selector builders run first. A spec that breaks a rule ends in a fatal
 * error, not in a returned failure.
 */
#include "vantel/layout/widget_spec.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vantel/fonts/fonts.hpp"
#include "vantel/widgets/led.hpp"
#include "vantel/widgets/number_spinner.hpp"
#include "vantel/widgets/readout.hpp"
#include "vantel/widgets/title.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::layout::widget_spec {

using Spinner = vantel_panel_decl::decl::SlotControl::Spinner;

widgets::title::Title TitleSpec::build() const {
    // Without a binding the title gets no parameter and shows its fixed text.
    if (!editable) return widgets::title::Title(text, std::nullopt);
    return widgets::title::Title(text, editable->param, editable->fallback);
}

widgets::led::Led LedSpec::build() const {
    VANTEL_ASSERT(colour < theme::kThemeColorCount, "an LED's colour is one of the 19 theme colours");
    widgets::led::Led l;
    l.led = led;
    l.colour = static_cast<theme::ThemeColor>(colour);
    // A circle sets neither height nor corner radius, which keep the Led's own defaults.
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

widgets::readout::Readout ReadoutSpec::build() const { return widgets::readout::Readout(sample, readout); }

std::array<float, 3> NumberSpinnerSpec::estimate_decimal_dimensions() const {
    const auto estimate = widgets::number_spinner::estimate_decimal(form, min, max);
    // The estimate is empty for forms it does not cover, so callers must sort those out
    // beforehand, as spinner_visual does.
    if (!estimate) vantel_core::fatal("estimate_decimal_dimensions called on a hex spinner");
    return *estimate;
}

std::array<float, 3> NumberSpinnerSpec::measure_decimal(fonts::Fonts& fonts) const {
    const auto measured = widgets::number_spinner::measure_decimal(form, min, max, fonts);
    if (!measured) vantel_core::fatal("measure_decimal called on a hex spinner");
    return *measured;
}

bool WidgetSpec::is_display() const noexcept {
    // The numbers are positions in WidgetSpecVariant: inserting or moving an alternative there
    // shifts them, and this list must follow.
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

// A Log range may start at 0 if it ends above it: 0 to 1 passes, -1 to 1 and 0 to 0 fail. The
// negated comparisons also reject NaN bounds.
void check_knob(const KnobSpec& spec) {
    if (spec.mode != KnobMode::Log) return;
    const float start = spec.range.min;
    const float end = spec.range.max;
    if (!(start > 0.0f || (start == 0.0f && end > start)))
        vantel_core::fatal("assertion failed: range.start > 0.0 || (range.start == 0.0 && (range.end > range.start))");
    if (!(end > 0.0f)) vantel_core::fatal("assertion failed: range.end > 0.0");
}

// Pictures are optional, but when given they must pair up one to one with the labels.
void check_cycle_selector(const CycleSelectorSpec& spec) {
    if (spec.pictures && spec.pictures->size() != spec.labels.size())
        vantel_core::fatal(fmt::format("one picture per choice: {} pictures for {} labels", spec.pictures->size(),
                                       spec.labels.size()));
}

}  // namespace vantel::layout::widget_spec
