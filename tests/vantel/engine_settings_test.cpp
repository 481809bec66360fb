/*
 * Checks how engine settings are turned into their saved form and read back: a worker count and a
 * buffer size as plain numbers, oversampling as a name. Bad saved input must come back as an error
 * with an exact message, while a bad stepper value is fatal.
 */
#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"
#include "vantel/engine/buffer_frames.hpp"
#include "vantel/engine/run/count.hpp"
#include "vantel/engine/run/oversampling.hpp"

using vantel::engine::count::WorkerCount;

TEST(WorkerCount, SavedAsTheCount) {
    auto four = WorkerCount::from_saved(4);
    ASSERT_TRUE(four.ok());
    // The byte holds the count less one, so 4 is kept as 3 and 1..=16 as 0..=15.
    EXPECT_EQ(four->byte, 3);
    EXPECT_EQ(four->to_saved(), 4u);
    for (std::uint64_t bad : {0u, 17u}) {
        auto got = WorkerCount::from_saved(bad);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().message, "DSP worker count must be in 1..=16");
    }
    // 300 does not fit in a byte, so it gets a different message from 17, which fits but is out of
    // range.
    auto wide = WorkerCount::from_saved(300);
    ASSERT_FALSE(wide.ok());
    EXPECT_EQ(wide.error().message, "invalid value: integer `300`, expected u8");
    EXPECT_EQ(WorkerCount{}.count(), 4u);
}

TEST(WorkerCount, StepperRange) {
    EXPECT_EQ(WorkerCount::from_step(1).byte, 0);
    EXPECT_EQ(WorkerCount::from_step(16).byte, 15);
    EXPECT_FATAL(WorkerCount::from_step(0), "worker stepper stays in 1..=16");
    EXPECT_FATAL(WorkerCount::from_step(17), "worker stepper stays in 1..=16");
}

TEST(BufferFrames, SavedAsTheFrameCount) {
    using namespace vantel::engine;
    auto big = buffer_frames_from_saved(4096);
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(*big, BufferFrames::N4096);
    EXPECT_EQ(name(*big), "N4096");
    EXPECT_EQ(to_saved(BufferFrames::N1024), 1024u);
    auto odd = buffer_frames_from_saved(1000);
    ASSERT_FALSE(odd.ok());
    EXPECT_EQ(odd.error().message, "1000 is not an offered buffer size");
    // Bytes 0 to 6 must each survive the trip through their frame count.
    for (std::uint8_t i = 0; i < 7; ++i)
        EXPECT_EQ(*buffer_frames_from_saved(frames(buffer_frames_from_byte(i))), buffer_frames_from_byte(i));
}

TEST(Oversampling, BareIdentifiers) {
    using namespace vantel::engine;
    EXPECT_EQ(*oversampling_from_saved("X2"), Oversampling::X2);
    EXPECT_EQ(to_saved(Oversampling::Off), "Off");
    // Names match by exact case.
    auto bad = oversampling_from_saved("x2");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "unknown variant `x2`, expected one of `Off`, `X2`");
}
