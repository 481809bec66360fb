// The entry point of a library the stub tests cannot have: its stubs are made from this file's
// library, then pointed at a file that does not exist.
#include "support/lazy/fixture_library.hpp"

extern "C" int lazy_absent_entry(int x) { return x; }
