#pragma once
// The engine-fed side of one module panel: what the engine reports back (lamp masks and rows,
// fader levels, range levels, readout texts) held until it is heard, and the short-lived state
// of the panel's controls and ports (knob swings, port motions, attenuator badges).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "vantel/widgets/atten.hpp"
#include "vantel/widgets/display_view.hpp"
#include "vantel/widgets/knob.hpp"
#include "vantel/widgets/led_bank.hpp"
#include "vantel/widgets/meter.hpp"
#include "vantel/widgets/port_dynamic.hpp"
#include "vantel/widgets/staging.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel::widgets::panel_view {

using staging::Clock;
using vantel_core::ids::CordId;
using vantel_core::param::ParamId;
using vantel_core::param::ReadoutId;

using LampRowBits = std::array<std::uint64_t, 4>;

struct PanelView {
    std::unordered_map<ParamId, meter::LevelMeter> meters;
    std::unordered_map<ParamId, meter::RangeLevel> ranges;
    knob::SwingMap swings;
    port_dynamic::MotionStore motions;
    std::unordered_map<CordId, atten::AttenWidget> attens;
    led_bank::LedBank leds;
    std::unordered_map<ReadoutId, vantel_dsp::InlineText> readouts;
    staging::Audible<std::uint64_t> lamps;
    staging::Audible<LampRowBits> lamp_rows;
    std::optional<display::DisplayViewKind> display{};
    std::optional<display::MatrixView> matrix{};

    // A fresh view for a panel of that kind: its display and matrix views as they start, the
    // rest empty.
    static PanelView of(vantel_dsp::modules::ModuleDiscriminants kind);

    // Hands a display payload to the display view; a panel without one is a broken invariant.
    // `who` names the panel's module kind in the message.
    void receive(std::string_view who, vantel_core::ids::ModuleId module, vantel_dsp::DisplayPayload&& payload);

    // Stages each lamp mask at the instant it is heard. Readings of more than one lane are fatal.
    void push_lamps(const vantel_dsp::BlockRows<std::uint64_t>& rows);
    // Sizes the LED row to `count` lamps (at most 256) and stages each row.
    void push_lamp_row(std::uint64_t count, const vantel_dsp::BlockRows<LampRowBits>& rows);
    void set_readout(ReadoutId id, std::string_view text);
    std::optional<std::string_view> readout(ReadoutId id) const;

    // Moves the lamp reports heard by `now` less `delay` into the LED bank: the masks in order,
    // and of the rows only the last one due.
    void release_lamps(Clock::time_point now, Clock::duration delay);
    // One frame of the meters, range levels and knob swings.
    void service_controls(float dt, Clock::time_point now, Clock::duration delay);
};

}  // namespace vantel::widgets::panel_view
