#pragma once
// Start-up of logging: the filter from VANTEL_LOG with the program's forced directives.
#include <string>
#include <string_view>
#include <vector>

#include "vantel_core/log_filter.hpp"

namespace vantel::logging {

// The targets the GPU layer and the 2-D renderer log under. They are kept at warn whatever
// VANTEL_LOG says, as is the program's own target `vantel` at info.
inline constexpr std::string_view gpu_target = "opengl";
inline constexpr std::string_view renderer_target = "cairo";

// The filter of a run: VANTEL_LOG's directives (`env`, empty when unset), then the forced
// directives in their place. Skipped directives are explained in `problems`.
vantel_core::log::Filter startup_filter(std::string_view env, std::vector<std::string>& problems);

// Reads VANTEL_LOG, explains each skipped directive on standard error, installs the filter and
// logs "Starting Vantel v{version}". Runs once per process; a second start is a broken invariant.
void start();

}  // namespace vantel::logging
