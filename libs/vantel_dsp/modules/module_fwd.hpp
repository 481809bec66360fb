#pragma once
// `Module` by name, with the kinds: for code that holds, orders or routes modules without calling
// them (the engine's schedule), so that it does not pay for the variant of every kind.
#include <cstdint>

#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::buffer {
class BufferPool;
}
namespace vantel_dsp::module::io {
struct SubBlockValues;
}

namespace vantel_dsp::modules {
class Module;
// One kind's block routine (`Module::block_routine`): what `Module::pack_process_block` runs for
// a module of that kind, without selecting the kind again.
using BlockRoutine = void (*)(Module& m, buffer::BufferPool& pool, float dt, module::io::SubBlockValues values);
}
