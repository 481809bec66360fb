#pragma once
// Installs a log filter for a scope and puts back the one installed before, so a test that
// counts on what is logged leaves the next test the filter it found.
#include "vantel_core/log_filter.hpp"

namespace vantel_test {

class ScopedLogFilter {
public:
    explicit ScopedLogFilter(const vantel_core::log::Filter& filter) : before_(vantel_core::log::installed_filter()) {
        vantel_core::log::install(filter);
    }
    ~ScopedLogFilter() { vantel_core::log::install(before_); }
    ScopedLogFilter(const ScopedLogFilter&) = delete;
    ScopedLogFilter& operator=(const ScopedLogFilter&) = delete;

private:
    vantel_core::log::Filter before_;
};

}  // namespace vantel_test
