#pragma once
// The lamps of one module panel: a brightness for every single LED, every lamp of the panel's
// LED row and every toggle button's light, eased once a frame toward what the engine last
// reported as lit.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "vantel_core/param.hpp"

namespace vantel::widgets::led_bank {

using vantel_core::param::LedId;
using vantel_core::param::ToggleId;

inline constexpr std::size_t kRowMax = 256;

struct Lamp {
    float level = 0.0f;  // the brightness drawn, 0..1
    bool lit = false;    // the latest report lights it
    bool seen = false;   // a report lit it since the last step, even if a later one put it out
    bool operator==(const Lamp&) const = default;
};

struct ButtonLight {
    float rate = 1.2f;   // pulse cycles a second
    float phase = 0.0f;  // 0..1 through the pulse
    float flash = 0.0f;  // how lit the button's lamp is, 0..1
    bool operator==(const ButtonLight&) const = default;
};

// What a panel hands in for each of its toggle buttons every frame.
struct ButtonLamp {
    ToggleId toggle{};
    bool on = false;                // the toggle's current state
    std::optional<LedId> lit_by{};  // the LED that lights the button, when it has one
};

class LedBank {
public:
    // A lamp for `led` unless it has one: full and lit when `lit`, else dark.
    void declare(LedId led, bool lit);
    // Uses the first min(n, 256) row lamps; the row never shrinks.
    void size_row(std::size_t n);
    // One released single-LED report: bit b lights LED b.
    void report_mask(std::uint64_t mask);
    // One released row report replaces the lit row whole.
    void report_row(const std::array<std::uint64_t, 4>& lit) { row_lit_ = lit; }
    // A toggle just turned on: its button lights at once.
    void flash(ToggleId toggle);
    ButtonLight button(ToggleId toggle) const;
    std::optional<Lamp> lamp(LedId led) const;
    // The brightness a widget showing `led` draws: 0 when it was never declared or reported.
    float level(LedId led) const;
    // One frame of dt seconds.
    void service(float dt, std::span<const ButtonLamp> buttons);

    std::span<const float> row() const { return {row_.data(), row_len_}; }
    std::size_t row_len() const { return row_len_; }
    std::size_t row_capacity() const { return row_.size(); }

private:
    std::vector<float> row_;
    std::size_t row_len_ = 0;
    std::array<std::uint64_t, 4> row_lit_{};
    std::unordered_map<LedId, Lamp> lamps_;
    std::unordered_map<ToggleId, ButtonLight> buttons_;
};

}  // namespace vantel::widgets::led_bank
