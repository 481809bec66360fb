#pragma once
// What the wheel or a drag holds on a control, with the state it carries from one nudge to the
// next: a knob's and a fader's travel remainder, a selector's fractional index, which step of a
// decimal spinner applies, which end of a range.
#include <chrono>
#include <cstdint>
#include <variant>

#include "vantel/input/wheel.hpp"
#include "vantel/input/wheel_steps.hpp"

namespace vantel::input::nudge {

struct Hand {
    struct Knob {
        float rest = 0.0f;
        bool operator==(const Knob&) const = default;
    };
    struct Selector {
        float drift = 0.0f;
        bool operator==(const Selector&) const = default;
    };
    struct Spinner {
        std::uint8_t half = 0;  // 0 the primary step, 1 the secondary
        // Trackpad travel short of a 20 px step, so that small scrolls add up.
        float rest = 0.0f;
        bool operator==(const Spinner&) const = default;
    };
    struct Slider {
        bool operator==(const Slider&) const = default;
    };
    struct Fader {
        float rest = 0.0f;
        bool operator==(const Fader&) const = default;
    };
    struct Range {
        bool upper = false;  // which end is held
        bool operator==(const Range&) const = default;
    };
    std::variant<Knob, Selector, Spinner, Slider, Fader, Range> v{Knob{}};

    // Whether a held hand carries on for this one: the same kind, and for a spinner the same half.
    bool carries(const Hand& fresh) const;
    bool operator==(const Hand&) const = default;
};

// One nudge: a wheel notch (its step, +1 up, -1 down, 0 when coalesced away) or none, and the
// drag it amounts to in logical pixels (x right, y down).
struct Amount {
    bool notch = false;
    int step = 0;
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Amount&) const = default;
};

// A drag of (dx, dy) logical pixels.
inline Amount drag_amount(float dx, float dy) { return {false, 0, dx, dy}; }

// The wheel over a control: a notch acts like a drag of `control_wheel_step` pixels up and to
// the right per notch scrolled up; trackpad pixels like a drag of as many logical pixels.
Amount wheel_amount(const wheel::Wheel& wheel, wheel::NotchCoalescer& notches, wheel::time_point now,
                    std::uint32_t control_wheel_step, float scale_factor);

}  // namespace vantel::input::nudge
