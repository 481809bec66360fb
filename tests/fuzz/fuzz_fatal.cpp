// A fatal assertion reached from fuzzed input is a finding: stop at once with the sentence.
#include <cstdio>
#include <cstdlib>

#include "vantel_core/fatal.hpp"

namespace vantel_core {
void fatal(std::string message, std::source_location) {
    std::fprintf(stderr, "fatal: %s\n", message.c_str());
    std::abort();
}
}  // namespace vantel_core
