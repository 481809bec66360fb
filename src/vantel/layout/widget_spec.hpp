#pragma once
// The size-free form of one widget inside a panel description: what kind of widget it is and the
// values it binds to. The layout passes ask it for its cell footprint and its visual size; the
// module panel turns it into a live widget.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vantel/widgets/button_shape.hpp"
#include "vantel/widgets/display_info.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/modules/envelope/envelope_bank.hpp"
#include "vantel_dsp/modules/envelope/handle.hpp"
#include "vantel_panel_decl/decl.hpp"

namespace vantel_dsp::song_data {
struct SequencerPatternData;
}

namespace vantel::fonts {
class Fonts;
}
namespace vantel::widgets::tracker_pattern {
class TrackerPatternWidget;
}
namespace vantel::widgets::button {
class Button;
}
namespace vantel::widgets::cycle_selector {
class CycleSelector;
}
namespace vantel::widgets::knob {
class RotaryKnob;
}
namespace vantel::widgets::led {
struct Led;
}
namespace vantel::widgets::machine {
class MachineWidget;
}
namespace vantel::widgets::widget {
struct WidgetKind;
}
namespace vantel::widgets::readout {
class Readout;
}
namespace vantel::widgets::title {
class Title;
}

namespace vantel::layout::widget_spec {

using vantel_core::param::KnobMode;
using vantel_core::param::LayoutParamId;
using vantel_core::param::LedId;
using vantel_core::param::ParamId;
using vantel_core::param::ReadoutId;
using vantel_core::param::ToggleId;
using IconId = vantel_panel_decl::decl::IconId;

struct Range {
    float min = 0.0f;
    float max = 1.0f;
    bool operator==(const Range&) const = default;
};

struct KnobSpec {
    std::string label;
    ParamId param{};
    Range range{};
    float default_value = 0.0f;
    bool crossed = false;
    bool ring_centred = false;
    KnobMode mode = KnobMode::Linear;
    // The knob at a size variant (0 to 3, diameters 48 to 36 px); a Log knob's range is checked
    // first.
    widgets::knob::RotaryKnob build(std::uint8_t variant) const;
    bool operator==(const KnobSpec&) const = default;
};

// A title bound to a text layout parameter shows that text, or the fallback while it is empty.
struct TitleBinding {
    LayoutParamId param{};
    std::string fallback;
    bool operator==(const TitleBinding&) const = default;
};

struct TitleSpec {
    std::string text;
    std::optional<TitleBinding> editable{};
    // The live title, its text cache empty.
    widgets::title::Title build() const;
    bool operator==(const TitleSpec&) const = default;
};

using widgets::button::ButtonShape;

struct ButtonSpec {
    enum class Size : std::uint8_t { Square = 0, Wide = 1, Explicit = 2 };
    std::optional<LedId> lit_by{};
    std::string label;
    std::optional<std::string> second_text{};
    ToggleId toggle{};
    Size size = Size::Square;
    float width = 0.0f;   // Explicit only
    float height = 0.0f;  // Explicit only
    std::optional<IconId> icon_off{};
    std::optional<IconId> icon_on{};
    bool default_on = false;
    bool sized_by_content = false;
    bool pulses = false;
    bool name_below = false;
    ButtonShape shape = ButtonShape::Pad;
    // The button at a size variant: its half extents, and its body colours background, yellow
    // and bright yellow.
    widgets::button::Button build(std::uint8_t variant) const;
    bool operator==(const ButtonSpec&) const = default;
};

struct CycleSelectorSpec {
    std::optional<std::vector<IconId>> pictures{};
    std::vector<std::string> labels;
    std::uint8_t default_index = 0;
    ParamId param{};
    float width = 36.0f;
    float height = 13.0f;
    bool quiet_at_default = false;
    bool locked = false;
    // The selector, after `check_cycle_selector`.
    widgets::cycle_selector::CycleSelector build() const;
    bool operator==(const CycleSelectorSpec&) const = default;
};

struct MachineSpec {
    std::vector<widgets::machine::PadDisplayInfo> pads;
    // 0 no pad in a choke group, 1 every pad in the one group, 2 anything else.
    std::uint8_t group_display = 0;
    std::uint8_t group_count = 0;  // distinct groups in use
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    widgets::machine::MachineWidget build(float width, float height) const;
    bool operator==(const MachineSpec&) const = default;
};

struct FaderSpec {
    ParamId param{};
    float width = 0.0f;
    float travel = 0.0f;
    float min = 0.0f;
    float max = 1.0f;
    float default_value = 0.0f;
    bool operator==(const FaderSpec&) const = default;
};

struct IconSpec {
    IconId icon = 0;
    float size = 16.0f;
    std::uint8_t colour = 0;  // a theme colour code
    bool operator==(const IconSpec&) const = default;
};

struct LedSpec {
    LedId led{};
    bool round = true;
    float radius = 3.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::uint8_t colour = 0;
    std::uint8_t extra = 0;  // the declaration's byte, cleared for the later lights of a run
    bool first = false;
    // A round spec is a circle of `radius`; any other a width x height square with corners of
    // `radius`.
    widgets::led::Led build() const;
    bool operator==(const LedSpec&) const = default;
};

struct MultiLedSpec {
    bool operator==(const MultiLedSpec&) const = default;
};
struct SliderBankSpec {
    std::uint16_t lanes = 0;
    // From the backdrop area's sides and from its top and bottom.
    float inset_x = 0.0f;
    float inset_y = 0.0f;
    bool operator==(const SliderBankSpec&) const = default;
};
struct SpectrumSpec {
    bool operator==(const SpectrumSpec&) const = default;
};
struct ClipperSpec {
    std::array<float, 2> values{};
    bool operator==(const ClipperSpec&) const = default;
};
struct EnvelopeSpec {
    std::uint8_t form = 0;  // 0 AD, 1 ADSR
    // The plot's handles with the parameters they drag, the kind's own table.
    std::vector<vantel_dsp::modules::envelope::Handle> controls;
    bool operator==(const EnvelopeSpec&) const = default;
};
struct ScopeSpec {
    bool operator==(const ScopeSpec&) const = default;
};
struct SamplerSpec {
    bool operator==(const SamplerSpec&) const = default;
};
struct KeyzoneSamplerSpec {
    // One list of zones per key map, in map order.
    std::vector<std::vector<widgets::keyzone_sampler::KeyzoneDisplayInfo>> maps;
    bool operator==(const KeyzoneSamplerSpec&) const = default;
};
struct RollerSpec {
    std::vector<widgets::roller::SlotDisplayInfo> slots;
    bool operator==(const RollerSpec&) const = default;
};

struct ReadoutSpec {
    std::string sample;  // the template text the readout is sized by
    ReadoutId readout{};
    widgets::readout::Readout build() const;
    bool operator==(const ReadoutSpec&) const = default;
};

struct RetroMsegSpec {
    std::vector<vantel_dsp::modules::retro_mseg::EnvelopeData> shapes;
    std::uint8_t companion = 0;  // the envelope's role
    bool operator==(const RetroMsegSpec&) const = default;
};

struct NumberSpinnerSpec {
    using Form = vantel_panel_decl::decl::SlotControl::Spinner::Form;
    ParamId param{};
    float min = 0.0f;
    float max = 0.0f;
    Form form{};
    bool operator==(const NumberSpinnerSpec&) const = default;

    // Width, height and font size from the widest text before fonts are at hand (Decimal and
    // Count only).
    std::array<float, 3> estimate_decimal_dimensions() const;
    // The same from the widest text laid out in the light monospaced face.
    std::array<float, 3> measure_decimal(fonts::Fonts& fonts) const;
};

struct RangeSpec {
    ParamId low{};
    ParamId high{};
    float width = 0.0f;
    float height = 0.0f;
    Range range{};
    bool vertical = false;
    bool operator==(const RangeSpec&) const = default;
};

struct SliderSpec {
    ParamId param{};
    float width = 0.0f;
    float height = 0.0f;
    Range range{};
    float default_value = 0.0f;
    bool vertical = false;
    bool neutral = false;
    bool operator==(const SliderSpec&) const = default;
};

struct TrackerPatternSpec {
    std::uint32_t visible_rows = 64;
    std::uint64_t compact_lanes = 0;
    std::uint64_t solo_lanes = 0;
    std::shared_ptr<const vantel_dsp::song_data::SequencerPatternData> song{};  // shared, never copied
    bool operator==(const TrackerPatternSpec&) const = default;

    // The editor, with its own copy of the song.
    widgets::tracker_pattern::TrackerPatternWidget build(float width, float height) const;
};

struct ArrangementMatrixSpec {
    std::uint16_t columns = 0;
    std::optional<std::uint16_t> rows{};
    std::uint64_t value = 0;
    std::optional<std::string> text{};
    bool operator==(const ArrangementMatrixSpec&) const = default;
};

// In this order; the index is the variant's number.
using WidgetSpecVariant =
    std::variant<KnobSpec, TitleSpec, ButtonSpec, CycleSelectorSpec, MachineSpec, FaderSpec, IconSpec, LedSpec,
                 MultiLedSpec, SliderBankSpec, SpectrumSpec, ClipperSpec, EnvelopeSpec, ScopeSpec, SamplerSpec,
                 KeyzoneSamplerSpec, RollerSpec, ReadoutSpec, RetroMsegSpec, NumberSpinnerSpec, RangeSpec, SliderSpec,
                 TrackerPatternSpec, ArrangementMatrixSpec>;

struct WidgetSpec {
    WidgetSpecVariant v;

    template <class T>
        requires std::is_constructible_v<WidgetSpecVariant, T> WidgetSpec(T x) : v(std::move(x)) {}

        std::size_t index() const noexcept { return v.index(); }
        template <class T>
        const T* get_if() const noexcept {
            return std::get_if<T>(&v);
        }
        template <class T>
        T* get_if() noexcept {
            return std::get_if<T>(&v);
        }
        // Machine pads, multi-LEDs, every display and the arrangement matrix: what may fill a body.
        bool is_display() const noexcept;
        // The live widget at a size variant in the rectangle the layout gave it; a spinner
        // measures its text with the fonts (estimated without them).
        widgets::widget::WidgetKind realize(std::uint8_t variant, float width, float height, fonts::Fonts* fonts) const;
        bool operator==(const WidgetSpec&) const = default;
};

// The checks the widget builders make of a spec before they build a widget of it.
void check_knob(const KnobSpec& spec);
void check_cycle_selector(const CycleSelectorSpec& spec);

}  // namespace vantel::layout::widget_spec
