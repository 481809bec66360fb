#pragma once
// A feedback group run one sample at a time: within a sample the members run in member order,
// so a member reads the current sample of the members before it and the previous sample of
// itself and of the members after it.
#include <cstddef>

#include "vantel/engine/run/names.hpp"
#include "vantel/engine/run/ramps.hpp"
#include "vantel/engine/schedule/tasks.hpp"

namespace vantel::engine {

template <std::size_t N>
void process_scc(SCCStruct& group, Population& population, BufferPool& pool, const RampStorage<N>& ramps,
                 SubBlockValues block_start, float sample_period);

extern template void process_scc<64>(SCCStruct&, Population&, BufferPool&, const RampStorage<64>&, SubBlockValues,
                                     float);
extern template void process_scc<128>(SCCStruct&, Population&, BufferPool&, const RampStorage<128>&, SubBlockValues,
                                      float);
extern template void process_scc<256>(SCCStruct&, Population&, BufferPool&, const RampStorage<256>&, SubBlockValues,
                                      float);

}  // namespace vantel::engine
