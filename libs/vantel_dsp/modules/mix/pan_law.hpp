#pragma once
// Small laws shared by the mixing kinds.
#include <cstdint>
#include <utility>

namespace vantel_dsp::modules::utils {

// How a position across the stereo field becomes a left and a right gain.
enum class PanLaw : std::uint8_t { EqualPower, Linear };

// The left and right gains at position p, -1 hard left to +1 hard right (clamped). Equal power
// keeps the summed power constant (both sides at cos(pi/4) in the centre); linear is the
// trackers' law, unity on both sides in the centre and double on one side at the edges.
std::pair<float, float> pan_gains(PanLaw law, float position);

}  // namespace vantel_dsp::modules::utils
