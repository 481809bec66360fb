#include "vantel_core/chan/ring.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>

using namespace vantel_core::chan;

TEST(Ring, HoldsExactlyItsCapacityAndHandsBackTheValueWhenFull) {
    for (std::size_t capacity : {std::size_t{1}, std::size_t{256}, std::size_t{1000},
                                 std::size_t{1024}, std::size_t{4096}}) {
        SCOPED_TRACE(capacity);
        auto [tx, rx] = ring<std::uint64_t>(capacity);
        EXPECT_EQ(tx.capacity(), capacity);
        for (std::uint64_t i = 0; i < capacity; ++i) ASSERT_TRUE(tx.push(i).ok()) << i;
        EXPECT_EQ(tx.slots(), 0u);
        EXPECT_EQ(rx.len(), capacity);

        auto refused = tx.push(777);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().value, 777u);

        // One pop frees exactly one slot, and the ring keeps its order across the wrap.
        EXPECT_EQ(rx.pop(), std::optional<std::uint64_t>(0));
        ASSERT_TRUE(tx.push(capacity).ok());
        EXPECT_FALSE(tx.push(778).ok());
        for (std::uint64_t i = 1; i <= capacity; ++i) ASSERT_EQ(rx.pop(), i);
        EXPECT_EQ(rx.pop(), std::nullopt);
        EXPECT_EQ(tx.slots(), capacity);
    }
}

TEST(Ring, OfCapacityZeroIsAlwaysFull) {
    auto [tx, rx] = ring<int>(0);
    EXPECT_FALSE(tx.push(1).ok());
    EXPECT_EQ(rx.pop(), std::nullopt);
}

TEST(Ring, MovesOwnedValuesAndDestroysWhatIsLeft) {
    auto token = std::make_shared<int>(5);
    {
        auto [tx, rx] = ring<std::shared_ptr<int>>(4);
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(tx.push(token).ok());
        {
            auto refused = tx.push(token);
            ASSERT_FALSE(refused.ok());
            EXPECT_EQ(refused.error().value, token);
        }
        auto first = rx.pop();
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(token.use_count(), 5);  // three in the ring, one popped, ours
    }
    EXPECT_EQ(token.use_count(), 1);
}

TEST(Ring, EachEndSeesTheOtherGone) {
    auto [tx, rx] = ring<int>(8);
    EXPECT_FALSE(rx.is_abandoned());
    EXPECT_FALSE(tx.is_abandoned());
    ASSERT_TRUE(tx.push(1).ok());
    ASSERT_TRUE(tx.push(2).ok());
    {
        auto gone = std::move(tx);
    }
    // What the producer pushed before it went is still there.
    EXPECT_TRUE(rx.is_abandoned());
    EXPECT_EQ(rx.pop(), 1);
    EXPECT_EQ(rx.pop(), 2);
    EXPECT_EQ(rx.pop(), std::nullopt);

    auto [tx2, rx2] = ring<int>(8);
    {
        auto gone = std::move(rx2);
    }
    EXPECT_TRUE(tx2.is_abandoned());
}

TEST(Ring, TwoThreadsPassEveryValueInOrder) {
    constexpr std::uint64_t kCount = 300'000;
    auto [tx, rx] = ring<std::uint64_t>(1024);
    std::thread producer([tx = std::move(tx)]() mutable {
        for (std::uint64_t i = 0; i < kCount;) {
            if (tx.push(i).ok())
                ++i;
            else
                std::this_thread::yield();
        }
    });
    std::uint64_t expected = 0;
    bool in_order = true;
    for (;;) {
        if (auto v = rx.pop()) {
            in_order = in_order && *v == expected;
            ++expected;
        } else if (rx.is_abandoned() && rx.empty()) {
            break;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(expected, kCount);
}
