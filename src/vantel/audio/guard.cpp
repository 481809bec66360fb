/*
 * Mends output samples on the audio path and lets another caller collect the matching notices
 * later. The two sides share only atomic flags: the guard sets what it saw, and guard_notices
 * marks what it told, so the audio path neither locks nor builds strings.
 */
#include "vantel/audio/guard.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

#include "vantel_dsp/magnitudes.hpp"

namespace vantel::audio {

namespace {

std::atomic<bool> saw_not_a_number{false};
std::atomic<bool> saw_beyond_full_scale{false};
std::atomic<bool> told_not_a_number{false};
std::atomic<bool> told_beyond_full_scale{false};

}  // namespace

void guard_output(std::span<float> stereo, bool limit) noexcept {
    // Almost every block needs no mending: one pass over the magnitudes' bits, without a branch
    // per sample, shows it.
    constexpr std::int32_t infinity = 0x7f800000, full_scale = 0x3f800000;
    // As magnitude bits order like the floats themselves, full_scale + 1 is the first value above
    // 1.0, so exactly ±1 passes untouched.
    if (!vantel_dsp::any_magnitude_from(stereo.data(), stereo.size(), limit ? full_scale + 1 : infinity)) return;
    bool not_a_number = false, beyond = false;
    for (float& x : stereo) {
        // Tested before the limit, so an infinity becomes 0 rather than ±1.
        if (!std::isfinite(x)) {
            x = 0.0f;
            not_a_number = true;
        } else if (limit && (x > 1.0f || x < -1.0f)) {
            x = x > 0.0f ? 1.0f : -1.0f;
            beyond = true;
        }
    }
    if (not_a_number) saw_not_a_number.store(true, std::memory_order_relaxed);
    if (beyond) saw_beyond_full_scale.store(true, std::memory_order_relaxed);
}

std::vector<std::string> guard_notices() {
    std::vector<std::string> out;
    // The exchange runs only after something was seen, and its old value lets just one call tell
    // the sentence.
    if (saw_not_a_number.load(std::memory_order_relaxed) && !told_not_a_number.exchange(true))
        out.emplace_back(kNotANumberNotice);
    if (saw_beyond_full_scale.load(std::memory_order_relaxed) && !told_beyond_full_scale.exchange(true))
        out.emplace_back(kLimitedNotice);
    return out;
}

void forget_guard_notices() noexcept {
    for (std::atomic<bool>* f :
         {&saw_not_a_number, &saw_beyond_full_scale, &told_not_a_number, &told_beyond_full_scale})
        f->store(false);
}

}  // namespace vantel::audio
