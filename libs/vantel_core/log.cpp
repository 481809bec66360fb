#include "vantel_core/log.hpp"

#include <cstdio>

namespace vantel_core::log {

// Until the filter is installed at start-up, warnings and errors pass.
bool enabled(Level level, std::string_view) noexcept { return level >= Level::Warn; }

void emit(Level level, std::string_view target, const char* file, int line, std::string_view message) {
    static const char* names[] = {"TRACE", "DEBUG", " INFO", " WARN", "ERROR", "OFF"};
    std::fprintf(stdout, "%s %.*s: %s:%d: %.*s\n", names[static_cast<int>(level)],
                 static_cast<int>(target.size()), target.data(), file, line,
                 static_cast<int>(message.size()), message.data());
}

}  // namespace vantel_core::log
