/*
 * Runs the logging start-up in a child process and checks what reaches its output. The child is
 * needed because the environment variable and the installed subscriber belong to the whole process
 * and would carry over into other tests. Log lines are read from standard output, complaints about
 * the variable from standard error.
 */
#include "vantel/app/logging.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/child_process.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/log.hpp"

using ::testing::HasSubstr;
using ::testing::Not;

// The bare trace sets the default and lets "other" through. The variable cannot lower vantel below
// info, nor opengl and cairo to info, while vantel::engine is a longer target and keeps its own
// debug; vantel::ui has no directive and follows vantel.
TEST(LoggingStart, TheVariableCannotMoveTheForcedTargets) {
    auto outcome = vantel_test::run_in_child([] {
        ::setenv("VANTEL_LOG", "trace,vantel=debug,opengl=trace,cairo=info,vantel::engine=debug,vantel=loud", 1);
        vantel::logging::start();
        VANTEL_DEBUG("vantel", "vantel debug");
        VANTEL_INFO("vantel", "vantel info");
        VANTEL_DEBUG("vantel::engine", "engine debug");
        VANTEL_DEBUG("vantel::ui", "ui debug");
        VANTEL_INFO("opengl", "gl info");
        VANTEL_INFO("cairo::path", "cairo info");
        VANTEL_WARN("cairo", "cairo warning");
        VANTEL_TRACE("other", "other trace");
    });
    ASSERT_TRUE(outcome.exited(0)) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr(" INFO vantel: logging.cpp:"));
    EXPECT_THAT(outcome.out, HasSubstr(": Starting Vantel v0.3.12\n"));
    for (const char* shown : {"vantel info", "engine debug", "cairo warning", "other trace"})
        EXPECT_THAT(outcome.out, HasSubstr(shown));
    for (const char* hidden : {"vantel debug", "ui debug", "gl info", "cairo info"})
        EXPECT_THAT(outcome.out, Not(HasSubstr(hidden)));
    // A bad directive costs one message and only itself: the whole of standard error is compared,
    // and the other directives still apply.
    EXPECT_EQ(outcome.err,
              "vantel: VANTEL_LOG: \"loud\" in \"vantel=loud\" is not a level (off, error, warn, info, debug "
              "and trace); the directive is skipped\n");
}

TEST(LoggingStart, WithoutTheVariableOnlyVantelInfoAndErrorsPass) {
    auto outcome = vantel_test::run_in_child([] {
        ::unsetenv("VANTEL_LOG");
        vantel::logging::start();
        VANTEL_WARN("elsewhere", "hidden warning");
        VANTEL_ERROR("elsewhere", "shown error");
        VANTEL_INFO("vantel::tasks", "tasks info");
        // A second start throws a fatal error. It is caught here so that the child still exits
        // with 0 and the message can be read from its output.
        try {
            vantel::logging::start();
        } catch (const vantel_core::FatalError& e) {
            std::printf("second start: %s\n", e.message().c_str());
        }
    });
    ASSERT_TRUE(outcome.exited(0)) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("Starting Vantel v0.3.12"));
    EXPECT_THAT(outcome.out, HasSubstr("shown error"));
    EXPECT_THAT(outcome.out, HasSubstr("tasks info"));
    EXPECT_THAT(outcome.out, Not(HasSubstr("hidden warning")));
    EXPECT_THAT(outcome.out, HasSubstr("second start: Unable to install global subscriber\n"));
}
