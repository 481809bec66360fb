/*
 * Gives a test an empty folder of its own and info-level logging while it runs, with helpers to
 * write, read and list files and to catch standard output. gtest calls `SetUp` before the test
 * body and `TearDown` after it, and both work on `dir` and `log_filter`. A derived fixture that
 * overrides either has to call the one here as well.
 */
#pragma once
// A fresh folder per test for the settings-file loaders, with what they log captured.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "support/scoped_log_filter.hpp"
#include "vantel_core/log_filter.hpp"

namespace vantel::test_support {

class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and both test names keep test programs running side by side out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() / (std::string("vantel-settings-") + std::to_string(::getpid()) +
                                                        "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The loaders' info lines are part of what they promise, as the program shows them.
        vantel_core::log::Filter filter;
        filter.set({"vantel", vantel_core::log::Level::Info});
        log_filter.emplace(filter);
    }
    void TearDown() override {
        std::error_code ec;
        // A test may have taken rights away from the folder; without them its entries could not be
        // deleted. The error code keeps clean-up from throwing.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
        log_filter.reset();
    }

    std::filesystem::path file(std::string_view name) const { return dir / name; }
    static void put(const std::filesystem::path& p, std::string_view text) {
        // The temporary stream closes at the end of this statement, so the text is written out on
        // return; an existing file is replaced.
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string slurp(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
        return out;
    }
    // Runs `fn` and gives what it logged.
    template <class F>
    static std::string logged(F&& fn) {
        ::testing::internal::CaptureStdout();
        // gtest allows one capture of standard output at a time, so `fn` must not call `logged`
        // itself.
        fn();
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
    static int count(std::string_view text, std::string_view part) {
        int n = 0;
        // Stepping by one counts overlapping matches: "aa" is found twice in "aaa", at 0 and at 1.
        for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    std::filesystem::path dir;
    std::optional<vantel_test::ScopedLogFilter> log_filter;
};

}  // namespace vantel::test_support
