#include "vantel_core/fatal.hpp"
#include "vantel_core/result.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace vantel_core;

TEST(Fatal, CaughtAtTheTopOfAThreadWithItsMessage) {
    std::string caught;
    std::thread t([&] {
        try {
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
