// Turning a panel description's size-free specs into live widgets.
#include <algorithm>

#include "vantel/layout/size.hpp"
#include "vantel/layout/widget_spec.hpp"
#include "vantel/widgets/widget.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::layout::widget_spec {

namespace {

using widgets::WidgetKindDiscriminant;
using widgets::display::DisplayKind;
using widgets::widget::WidgetKind;

// The cast to the enum checks no range itself, so the code is tested first: it must lie between 0
// and kThemeColorCount - 1. `what` only names the offending widget in the message.
theme::ThemeColor theme_colour(std::uint8_t code, const char* what) {
    VANTEL_ASSERT(code < theme::kThemeColorCount, fmt::format("{}'s colour is one of the 19 theme colours", what));
    return static_cast<theme::ThemeColor>(code);
}

}  // namespace

// Every distance on the knob is derived from the variant's diameter, so the ring and label shrink
// together from variant 0 to 3. check_knob comes first because a logarithmic knob cannot work over
// an arbitrary range.
widgets::knob::RotaryKnob KnobSpec::build(std::uint8_t variant) const {
    check_knob(*this);
    const float d = size::diameter(variant);
    // At d = 48 this is min(34 / 1.7071068, 24) - 0.75 = 19.17, and at d = 36 it is 12.14. The
    // first term is the smaller for all four diameters, and the floor of 4 is not reached.
    // size::knob_extent_radius repeats the formula and adds 0.75 back, so change both together or
    // the layout's bounds stop matching the knob.
    const float r = std::max(std::min((d - 14.0f) / 1.7071068f, d / 2.0f) - 0.75f, 4.0f);
    widgets::knob::RotaryKnob k;
    k.label = label;
    k.param = param;
    k.min = range.min;
    k.max = range.max;
    k.radius = r;
    // The ring's outer extent r + 0.75 and this offset add up to d: 19.92 + 28.08 = 48 at variant
    // 0.
    k.label_offset = d - 0.75f - r;
    // Half the height the ring leaves free within d: (28.08 - 19.92) / 2 = 4.08 at variant 0.
    // WidgetSized::part_bounds uses the same distance, negated, to place the ring's box.
    k.ring_offset = ring_centred ? 0.0f : (d - 0.75f - r - (0.75f + r)) / 2.0f;
    k.text_size = variant >= 3 ? 10.0f : 12.0f;
    k.default_value = default_value;
    // Decided by the minimum alone: -1 to 1 is bipolar, 0 to 1 is not.
    k.bipolar = range.min < 0.0f;
    k.crossed = crossed;
    k.mode = mode;
    return k;
}

widgets::button::Button ButtonSpec::build(std::uint8_t variant) const {
    widgets::button::Button b;
    // Taken from the function that visual_bounds doubles, so the built button and the size the
    // layout reckons with agree.
    const size::Size2 half = size::button_half_extents(*this, variant);
    b.half = {half.w, half.h};
    b.lit_by = lit_by;
    b.label = label;
    b.second_text = second_text;
    b.toggle = toggle;
    b.icon = icon_off;
    b.icon_on = icon_on;
    b.default_on = default_on;
    b.sized_by_content = sized_by_content;
    b.pulses = pulses;
    b.name_below = name_below;
    b.shape = shape;
    b.base_color = theme::ThemeColor::Background;
    b.lit_color = theme::ThemeColor::Yellow;
    b.lit_hover_color = theme::ThemeColor::BrightYellow;
    return b;
}

widgets::cycle_selector::CycleSelector CycleSelectorSpec::build() const {
    check_cycle_selector(*this);
    // Stays empty when the spec has no pictures. The check above has ensured that a given list has
    // one picture per label, so icon i belongs to label i.
    std::optional<std::vector<vantel_icons::Icon>> icons;
    if (pictures) {
        icons.emplace();
        for (const IconId id : *pictures) icons->emplace_back(id);
    }
    return widgets::cycle_selector::CycleSelector(labels, std::move(icons), {width, height}, default_index, param,
                                                  quiet_at_default, locked);
}

// Columns go before rows here; both are 16-bit integers, so swapping them would compile unnoticed.
widgets::machine::MachineWidget MachineSpec::build(float width, float height) const {
    return widgets::machine::MachineWidget(pads, width, height, group_display, group_count, columns, rows);
}

// Dispatches on the spec's type at compile time. `variant` matters only to knobs and buttons, and
// `fonts`, which may be null, only to number spinners. Faders, ranges, sliders and icons keep the
// sizes in their specs, while displays fill the given width and height. The lambda names its
// return type because the branches yield different widget types, which must all convert to
// WidgetKind.
WidgetKind WidgetSpec::realize(std::uint8_t variant, float width, float height, fonts::Fonts* fonts) const {
    return std::visit(
        [&](const auto& s) -> WidgetKind {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, KnobSpec> || std::is_same_v<T, ButtonSpec>) {
                return s.build(variant);
            } else if constexpr (std::is_same_v<T, TitleSpec> || std::is_same_v<T, LedSpec> ||
                                 std::is_same_v<T, ReadoutSpec>) {
                return s.build();
            } else if constexpr (std::is_same_v<T, CycleSelectorSpec>) {
                return s.build();
            } else if constexpr (std::is_same_v<T, FaderSpec>) {
                return widgets::fader::Fader::build(s.param, s.width, s.travel, s.min, s.max, s.default_value);
            } else if constexpr (std::is_same_v<T, NumberSpinnerSpec>) {
                return widgets::number_spinner::NumberSpinner(s.form, s.param, s.min, s.max, {width, height}, fonts);
            } else if constexpr (std::is_same_v<T, RangeSpec>) {
                return widgets::range::Range{s.width, s.height, s.low, s.high, s.range.min, s.range.max, s.vertical};
            } else if constexpr (std::is_same_v<T, SliderSpec>) {
                return widgets::slider::Slider{s.width,     s.height,        s.param,    s.range.min,
                                               s.range.max, s.default_value, s.vertical, s.neutral};
            } else if constexpr (std::is_same_v<T, IconSpec>) {
                return widgets::icon::IconWidget{s.size, s.icon, theme_colour(s.colour, "an icon")};
            } else if constexpr (std::is_same_v<T, MultiLedSpec>) {
                return widgets::multi_led::MultiLed{width, height};
            } else if constexpr (std::is_same_v<T, MachineSpec>) {
                return s.build(width, height);
            } else if constexpr (std::is_same_v<T, ArrangementMatrixSpec>) {
                // The spec keeps the parameter as a bare integer, so it is wrapped in a ParamId
                // here. Rows precede columns, the reverse of their order in the layout spec.
                return widgets::arrangement_matrix::ArrangementMatrixSpec{s.text, vantel_core::param::ParamId{s.value},
                                                                          s.rows, s.columns}
                    .build(width, height);
            } else if constexpr (std::is_same_v<T, SliderBankSpec>) {
                return DisplayKind{widgets::slider_bank::SliderBank{width, height, s.lanes, {s.inset_x, s.inset_y}}};
            } else if constexpr (std::is_same_v<T, SpectrumSpec>) {
                return DisplayKind{widgets::spectrum::SpectrumDisplay{width, height}};
            } else if constexpr (std::is_same_v<T, ClipperSpec>) {
                return DisplayKind{widgets::clipper_display::ClipperDisplay{
                    width,
                    height,
                    {vantel_core::param::ParamId{static_cast<std::uint64_t>(s.values[0])},
                     vantel_core::param::ParamId{static_cast<std::uint64_t>(s.values[1])}}}};
            } else if constexpr (std::is_same_v<T, EnvelopeSpec>) {
                return DisplayKind{widgets::envelope_display::EnvelopeDisplay{width, height, s.form, s.controls}};
            } else if constexpr (std::is_same_v<T, ScopeSpec>) {
                return DisplayKind{widgets::scope::ScopeDisplay{width, height}};
            } else if constexpr (std::is_same_v<T, SamplerSpec>) {
                return DisplayKind{widgets::sampler::SamplerDisplay{width, height}};
            } else if constexpr (std::is_same_v<T, KeyzoneSamplerSpec>) {
                return DisplayKind{widgets::keyzone_sampler::KeyzoneSamplerDisplay::build(s.maps, width, height)};
            } else if constexpr (std::is_same_v<T, RollerSpec>) {
                return DisplayKind{widgets::roller::RollerDisplay{width, height, s.slots}};
            } else if constexpr (std::is_same_v<T, RetroMsegSpec>) {
                return DisplayKind{widgets::retro_mseg::RetroMsegDisplay::build(s.shapes, s.companion, width, height)};
            } else {
                // Makes a newly added variant alternative a compile error here until it gets its
                // own branch, instead of being treated as a tracker pattern.
                static_assert(std::is_same_v<T, TrackerPatternSpec>);
                return DisplayKind{s.build(width, height)};
            }
        },
        v);
}

widgets::tracker_pattern::TrackerPatternWidget TrackerPatternSpec::build(float width, float height) const {
    // Clamped before narrowing: 70000 visible rows become 65535, where a bare cast would wrap
    // round to 4464.
    const auto rows = static_cast<std::uint16_t>(std::min<std::uint32_t>(visible_rows, 0xFFFF));
    return widgets::tracker_pattern::TrackerPatternWidget::build(compact_lanes, solo_lanes, song, rows, width, height);
}

}  // namespace vantel::layout::widget_spec
