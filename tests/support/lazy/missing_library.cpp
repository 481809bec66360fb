// The entry point of a library the stub tests cannot have: its stubs are made from this file's
// library, then pointed at the fixture library, which lacks it.
#include "support/lazy/fixture_library.hpp"

extern "C" int lazy_missing_entry(int x) { return x; }
