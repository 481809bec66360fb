#pragma once
// The names the threads add to the schedule's: the garbage bins they retire into and the ways a
// worker waits between sub-blocks.
#include "vantel/engine/run/garbage.hpp"
#include "vantel/engine/run/sync.hpp"
#include "vantel/engine/schedule/names.hpp"

namespace vantel::engine {

using garbage::Bin;
using garbage::Garbage;
using garbage::GarbageKind;
using sync::SyncMode;

}  // namespace vantel::engine
