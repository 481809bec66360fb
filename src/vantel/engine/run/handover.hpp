#pragma once
// What a sample or slot-configuration hand-over replaced leaves the real-time threads through
// the garbage bin, where the last references drop.
#include "vantel/engine/run/garbage.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"

namespace vantel::engine {

template <class Leftovers>
void retire_leftovers(garbage::Bin& bin, garbage::GarbageKind kind, Leftovers&& left) {
    bin.retire(kind, std::forward<Leftovers>(left));
}

}  // namespace vantel::engine
