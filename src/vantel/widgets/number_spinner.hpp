#pragma once
// One numeric module parameter shown as text (hexadecimal, index, decimal or count), changed by
// presses on its step arrows or by dragging, one step per 20 pixels of travel.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vantel/fonts/fonts.hpp"
#include "vantel_core/param.hpp"
#include "vantel_panel_decl/decl.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}

namespace vantel::widgets::number_spinner {

using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
// HexU16, CaptionedHexU16 { caption }, IndexU16, Decimal { decimals, primary_step,
// secondary_step, font_size }, Count { font_size }.
using Display = vantel_panel_decl::decl::SlotControl::Spinner::Form;

// "HexU16", "CaptionedHexU16 { caption: \"Pos\" }", "Decimal { decimals: 2, ... }", ...
std::string debug_string(const Display& display);

// The widest text a Decimal or Count spinner over min..max shows, and its font size; none for
// the other forms.
struct Widest {
    std::string text;
    float font_size = 0.0f;
};
std::optional<Widest> widest_text(const Display& display, float min, float max);
// Width, height and font size of a Decimal or Count spinner: the widest text laid out in the
// light monospaced face, or, before fonts exist, estimated at half the font size a character.
// Any other form is none.
std::optional<std::array<float, 3>> measure_decimal(const Display& display, float min, float max, fonts::Fonts& fonts);
std::optional<std::array<float, 3>> estimate_decimal(const Display& display, float min, float max);

enum class DragZone : std::uint8_t { Primary = 0, Secondary = 1 };

// What `draw` underlines.
enum class ZoneShown : std::uint8_t { Primary = 0, Secondary = 1, None = 2 };

class NumberSpinner {
public:
    // HexU16 is 48 x 18 and IndexU16 36 x 13 whatever it is given; CaptionedHexU16 takes `size`;
    // Decimal and Count are measured with the fonts, or estimated without them. Every form but
    // Decimal keeps whole numbers within 0..65535 for its range (Count rounds them first).
    NumberSpinner(Display display, ParamId param, float min, float max, std::array<float, 2> size, fonts::Fonts* fonts);

    const Display& display() const { return display_; }
    ParamId param() const { return param_; }
    float min() const { return min_; }
    float max() const { return max_; }
    // Range changes from the panel each frame (the tracker's order spinner).
    void set_range(float min, float max) {
        min_ = min;
        max_ = max;
    }
    std::array<float, 2> size() const { return size_; }
    float font_size() const { return font_size_; }
    bool is_decimal() const;
    bool is_captioned() const;

    // Replaces the values a CaptionedHexU16 shows in place of its own (by value; an absent entry
    // shows "--").
    void set_display_map(std::optional<std::vector<std::optional<std::uint16_t>>> map) {
        display_map_ = std::move(map);
    }
    const std::optional<std::vector<std::optional<std::uint16_t>>>& display_map() const { return display_map_; }

    // Centred on the logical point (x, y); `hover` is the pointer's x offset from the centre
    // while hovered. A value that is not finite draws as the minimum.
    void draw(surface::ScaledGraphics& g, float x, float y, fonts::Fonts& fonts, const theme::Theme& theme, bool held,
              std::optional<float> hover, float value, ZoneShown zone);

    // `steps` steps from `value` (the secondary step of a Decimal with `secondary`, else its
    // primary step; 1 for every other form), clamped to the range: whether it changed, and the
    // value. A value that is not finite stays as it is.
    std::pair<bool, float> step_value(float value, std::int32_t steps, bool secondary) const;
    // The parameter value to write: F32 for Decimal, else the value rounded and clamped to a U16.
    ParamValue written(float value) const;
    // The stored value as a float: Decimal reads F32, the other forms U16; any other pairing is a
    // broken invariant.
    float value_of(const ParamValue& value) const;

    // The text shown for `value` (a value that is not finite shows as the minimum).
    std::string text_of(float value) const;

    // A press `dx` from the centre: the step arrow it lands on (-1 or +1), for a CaptionedHexU16
    // within 13 of either end; none elsewhere and for every other form.
    std::optional<std::int32_t> arrow_at(float dx) const;
    // The zone a drag from a press `dx` from the centre steps by: a Decimal's right half steps by
    // its secondary step.
    DragZone zone_at(float dx) const;

private:
    struct Text;
    std::string_view format_into(float value, Text& out) const;

    fonts::TextCache value_cache_;
    fonts::TextCache caption_cache_;
    fonts::TextCache left_cache_;
    fonts::TextCache right_cache_;
    std::optional<std::vector<std::optional<std::uint16_t>>> display_map_;
    Display display_;
    std::array<float, 2> size_{0.0f, 0.0f};
    float font_size_ = 0.0f;
    ParamId param_;
    float min_ = 0.0f;
    float max_ = 0.0f;
};

// A drag in progress: the zone it steps by and the travel not yet turned into steps.
struct SpinnerDrag {
    DragZone zone = DragZone::Primary;
    float rest = 0.0f;

    // One pointer move of `travel` (down positive, times the drag or wheel sensitivity): every
    // full 20 upward is one step up, every full 20 downward one down, clamped to the range; at
    // the bound it is moving towards the rest is dropped. The new value when it changed; a value
    // that is not finite takes no step.
    std::optional<float> apply(const NumberSpinner& spinner, float value, float travel);
};

}  // namespace vantel::widgets::number_spinner
