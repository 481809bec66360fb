#pragma once
// What a piece of code logs under one target at one level and above, read back from the standard
// output the log writes to; the filter installed before is put back.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "support/scoped_log_filter.hpp"

namespace vantel_test {

inline std::string logged(std::string_view target, vantel_core::log::Level level, const std::function<void()>& fn) {
    vantel_core::log::Filter filter;
    filter.set({std::string(target), level});
    const ScopedLogFilter scoped(filter);
    ::testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace vantel_test
