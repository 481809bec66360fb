#pragma once
// Which widget of a panel something is about. A key survives a panel rebuild because it is made
// of what the widget is bound to (its parameter or toggle), of where its slot sits, or of its
// belt slot, never of its place in the panel's widget list.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "vantel_core/param.hpp"

namespace vantel::widgets {

using vantel_core::param::ParamId;
using vantel_core::param::ToggleId;

// The fifteen widget kinds without their records, in the order of the widget record.
enum class WidgetKindDiscriminant : std::uint8_t {
    Display,
    ArrangementMatrix,
    Button,
    Knob,
    CycleSelector,
    Machine,
    Fader,
    Icon,
    NumberSpinner,
    Led,
    MultiLed,
    Readout,
    Range,
    Slider,
    Title,
};
inline constexpr std::size_t kWidgetKindCount = 15;

enum class DisplayKindDiscriminant : std::uint8_t {
    Scope,
    Spectrum,
    ClipperDisplay,
    EnvelopeDisplay,
    Sampler,
    KeyzoneSampler,
    Roller,
    RetroMseg,
    SliderBank,
    TrackerPattern,
};

// A kind with, for a display, which display it is. Two displays of different kinds differ; for
// every other kind the display field is left over and never told apart.
struct Discriminant {
    WidgetKindDiscriminant kind = WidgetKindDiscriminant::Display;
    DisplayKindDiscriminant display = DisplayKindDiscriminant::Scope;  // read for displays only

    bool operator==(const Discriminant& o) const {
        return kind == o.kind && (kind != WidgetKindDiscriminant::Display || display == o.display);
    }
};

const char* kind_name(WidgetKindDiscriminant kind) noexcept;
const char* display_name(DisplayKindDiscriminant kind) noexcept;
// "Knob"; a display as "Display(Scope)".
std::string debug_string(Discriminant d);

// A widget bound to nothing that has a value of its own: the cell it stands on and its kind.
struct SlotKey {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    WidgetKindDiscriminant kind = WidgetKindDiscriminant::Display;
    DisplayKindDiscriminant display = DisplayKindDiscriminant::Scope;  // read for displays only

    Discriminant discriminant() const { return {kind, display}; }
    bool operator==(const SlotKey& o) const { return x == o.x && y == o.y && discriminant() == o.discriminant(); }
};

struct BeltSlotKey {
    std::uint16_t index = 0;
    bool operator==(const BeltSlotKey&) const = default;
};

// The backdrop widget's key.
struct NoKey {
    bool operator==(const NoKey&) const = default;
};

struct WidgetKey {
    std::variant<ParamId, ToggleId, SlotKey, BeltSlotKey, NoKey> v{NoKey{}};
    bool operator==(const WidgetKey&) const = default;
};

// Agrees with the keys' equality: the display field counts for displays only.
std::size_t hash_value(const WidgetKey& key) noexcept;

}  // namespace vantel::widgets

template <>
struct std::hash<vantel::widgets::WidgetKey> {
    std::size_t operator()(const vantel::widgets::WidgetKey& k) const noexcept {
        return vantel::widgets::hash_value(k);
    }
};
