/*
 * Builds the log filter from the environment and the forced levels, then installs it before the
 * first message is logged.
 */
#include "vantel/app/logging.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "vantel_core/fatal.hpp"

namespace vantel::logging {

vantel_core::log::Filter startup_filter(std::string_view env, std::vector<std::string>& problems) {
    using vantel_core::log::Directive;
    using vantel_core::log::Level;
    vantel_core::log::ParsedFilter parsed = vantel_core::log::parse_filter(env);
    problems = std::move(parsed.problems);
    // The forced directives are set after parsing, so they have the last word over the same
    // targets in `env`.
    parsed.filter.set(Directive{std::string(gpu_target), Level::Warn});
    parsed.filter.set(Directive{std::string(renderer_target), Level::Warn});
    parsed.filter.set(Directive{"vantel", Level::Info});
    return parsed.filter;
}

void start() {
    static std::atomic<bool> started{false};
    // The exchange reads and sets the flag in one step, so of two threads starting at once only
    // one finds it false.
    VANTEL_ASSERT(!started.exchange(true), "Unable to install global subscriber");
    const char* env = std::getenv("VANTEL_LOG");
    std::vector<std::string> problems;
    // `getenv` returns null for an unset variable, which must not reach a `string_view`.
    vantel_core::log::Filter filter = startup_filter(env ? env : "", problems);
    // These go straight to standard error because the filter is not installed yet.
    for (const std::string& problem : problems)
        std::fprintf(stderr, "vantel: VANTEL_LOG: %s; the directive is skipped\n", problem.c_str());
    vantel_core::log::install(filter);
    VANTEL_INFO("vantel", "Starting Vantel v{}", VANTEL_VERSION);
}

}  // namespace vantel::logging
