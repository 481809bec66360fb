#pragma once
// `Module` by name, with the kinds: for code that holds, orders or routes modules without calling
// them (the engine's schedule), so that it does not pay for the variant of every kind.
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules {
class Module;
}
