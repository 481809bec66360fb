/*
 * Checks how a fatal failure surfaces: as an exception with its message, from reading the value of
 * a failed result, and as printed text naming the thread. The printing test runs in a child
 * process to capture that text.
 */
#include "vantel_core/fatal.hpp"
#include "vantel_core/result.hpp"
#include "vantel_core/thread.hpp"

#include "support/child_process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using namespace vantel_core;

TEST(Fatal, CaughtAtTheTopOfAThreadWithItsMessage) {
    std::string caught;
    std::thread t([&] {
        try {
            // The catch has to sit inside the thread's own function, since an exception leaving it
            // would terminate the process.
            fatal("a row has a chain");
        } catch (const FatalError& e) {
            caught = e.message();
        }
    });
    t.join();
    EXPECT_EQ(caught, "a row has a chain");
}

TEST(Result, HoldsValueOrError) {
    Result<int> good = 3;
    Result<int> bad = err("file too small for XM format");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 3);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "file too small for XM format");
    EXPECT_THROW((void)bad.value(), FatalError);
}

TEST(Fatal, TheDefaultHookPrintsTheFailureWithTheThreadName) {
    auto outcome = vantel_test::run_in_child([] {
        spawn_named("Worker-3", [] {
            try {
                // The handler stays empty: the expected text is printed by the failure itself.
                VANTEL_ASSERT(1 + 1 == 3, "arithmetic holds");
            } catch (const FatalError&) {}
        }).join();
    });
    EXPECT_THAT(outcome.err,
                ::testing::MatchesRegex(
                    "vantel: thread 'Worker-3' panicked at .*fatal_test.cpp:[0-9]+:[0-9]+: arithmetic holds\n"));
}
