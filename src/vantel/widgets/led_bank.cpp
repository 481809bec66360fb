/*
 * Keeps a brightness for single LEDs, row lamps and button lights, and moves them toward their
 * reported state on each service call. Reports and flash write state between frames; time passes
 * in service alone. There the button pass reads `lit` and `seen` from the lamps before the lamp
 * pass clears `seen`, so the two passes must keep that order.
 */
#include "vantel/widgets/led_bank.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vantel::widgets::led_bank {

void LedBank::declare(LedId led, bool lit) { lamps_.try_emplace(led, Lamp{lit ? 1.0f : 0.0f, lit, false}); }

void LedBank::size_row(std::size_t n) {
    row_len_ = std::min(n, kRowMax);
    // row_ grows but is not cut, so row_len_ stays within its size and the span from row() stays
    // valid.
    if (row_.size() < row_len_) row_.resize(row_len_, 0.0f);
}

void LedBank::report_mask(std::uint64_t mask) {
    for (auto& [id, lamp] : lamps_) {
        // A mask has 64 bits: lamps past them are never lit from one.
        if (id.value >= 64) continue;
        const bool on = (mask >> id.value) & 1u;
        lamp.lit = on;
        if (on) lamp.seen = true;
    }
    // Gives a lamp to reported bits that have none yet; try_emplace leaves the others as set
    // above. Each step drops the lowest set bit: 0b1010, 0b1000, 0.
    for (std::uint64_t rest = mask; rest != 0; rest &= rest - 1) {
        const auto b = static_cast<std::uint64_t>(std::countr_zero(rest));
        lamps_.try_emplace(LedId{b}, Lamp{0.0f, true, true});
    }
}

void LedBank::flash(ToggleId toggle) {
    auto [it, added] = buttons_.try_emplace(toggle, ButtonLight{});
    it->second.flash = 1.0f;
}

ButtonLight LedBank::button(ToggleId toggle) const {
    const auto it = buttons_.find(toggle);
    return it == buttons_.end() ? ButtonLight{} : it->second;
}

std::optional<Lamp> LedBank::lamp(LedId led) const {
    const auto it = lamps_.find(led);
    if (it == lamps_.end()) return std::nullopt;
    return it->second;
}

float LedBank::level(LedId led) const {
    const auto it = lamps_.find(led);
    return it == lamps_.end() ? 0.0f : it->second.level;
}

void LedBank::service(float dt, std::span<const ButtonLamp> buttons) {
    for (const ButtonLamp& b : buttons) {
        bool lit = false, seen = false;
        if (b.lit_by)
            if (const auto it = lamps_.find(*b.lit_by); it != lamps_.end()) {
                lit = it->second.lit;
                seen = it->second.seen;
            }
        ButtonLight& light = buttons_.try_emplace(b.toggle, ButtonLight{}).first->second;
        // A blink shorter than a frame still restarts the fade from full.
        if (seen) light.flash = 1.0f;
        if (lit || b.on) {
            light.flash = 1.0f;
            const float p = light.phase + light.rate * dt;
            // Keeps the fraction: at rate 1.2 and dt 0.1, a phase of 0.95 reaches 1.07 and wraps
            // to 0.07.
            light.phase = p - std::floor(p);
        } else {
            light.flash = std::clamp(light.flash - 8.0f * dt, 0.0f, 1.0f);
            light.phase = 0.0f;
        }
    }
    for (auto& [id, lamp] : lamps_) {
        lamp.level = lamp.lit ? 1.0f : std::clamp(lamp.level - 16.0f * dt, 0.0f, 1.0f);
        lamp.seen = false;
    }
    for (std::size_t i = 0; i < row_len_; ++i) {
        // row_len_ is at most 256, so i / 64 stays within the four words: lamp 70 is bit 6 of word
        // 1.
        const bool on = (row_lit_[i / 64] >> (i % 64)) & 1u;
        float& v = row_[i];
        if (on && v < 1.0f)
            v = std::min(v + 16.0f * dt, 1.0f);
        else if (!on && v > 0.0f)
            v = std::max(v - 8.0f * dt, 0.0f);
    }
}

}  // namespace vantel::widgets::led_bank
