#pragma once
// Which widget of a panel something is about. A key survives a panel rebuild because it is made
// of what the widget is bound to (its parameter or toggle), of where its slot sits, or of its
// belt slot, never of its place in the panel's widget list.
#include <cstdint>
#include <variant>

#include "vantel_core/param.hpp"

namespace vantel::widgets {

using vantel_core::param::ParamId;
using vantel_core::param::ToggleId;

enum class WidgetKind : std::uint8_t {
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

enum class DisplayKind : std::uint8_t {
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

// A widget bound to nothing that has a value of its own: the cell it stands on and its kind.
struct SlotKey {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    WidgetKind kind = WidgetKind::Display;
    DisplayKind display = DisplayKind::Scope;  // read for displays only

    // Two displays on one cell are different widgets when they show different things; for every
    // other kind the display field is left over and never told apart.
    bool operator==(const SlotKey& o) const {
        if (x != o.x || y != o.y || kind != o.kind) return false;
        return kind != WidgetKind::Display || display == o.display;
    }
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

}  // namespace vantel::widgets
