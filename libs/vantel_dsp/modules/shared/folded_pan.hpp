#pragma once
// A pan law whose two gains always sum to 2, and its inverse: how a slot chain's level and pan
// position become a pair of channel levels and back.
#include <utility>

namespace vantel_dsp::modules::utils {

// (left, right) at a position from -1 to +1 (clamped; a NaN passes): (2, 0), (1, 1), (0, 2).
std::pair<float, float> folded_pan_gains(float pan);

// (mid, pan) of two channel levels, negative ones counting as 0: mid times the gains at pan
// gives the levels back.
std::pair<float, float> folded_pan_split(float left, float right);

}  // namespace vantel_dsp::modules::utils
