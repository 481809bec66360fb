/*
 * Sets the starting phase of added lanes and emits the Phasor pack.
 */
#include "vantel_dsp/modules/phasor.hpp"

#include <random>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::phasor {

void Phasor::lanes_resized(std::span<PhasorVoice> lanes, stream::StreamShape, stream::StreamShape before) const {
    if (!state.random_phase) return;
    thread_local std::mt19937 generator{std::random_device{}()};
    // Existing lanes keep their phase. Dropping 8 bits leaves 24, which a float holds exactly, so
    // the phase stays below 1.
    for (std::size_t i = before.lanes(); i < lanes.size(); ++i)
        lanes[i].phase = static_cast<float>(generator() >> 8) * 0x1p-24f;
}

}  // namespace vantel_dsp::modules::phasor

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::phasor::Phasor, 4, 1>;
