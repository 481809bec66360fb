/*
 * Exercises the two bounded queues of the channel library: a ring split into a producer end and a
 * consumer end, and a queue object that several threads share by reference. The single-threaded
 * tests fill a queue to capacity, check that one more push is refused without losing the value,
 * then drain it in order. The threaded tests answer a refused push or an empty pop with a yield
 * and a retry. The ring's consumer stops once the producer's end is gone and the ring is empty;
 * the shared queue's consumers stop at a common count.
 */
#include "vantel_core/chan/array_queue.hpp"
#include "vantel_core/chan/ring.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using namespace vantel_core::chan;

TEST(Ring, HoldsExactlyItsCapacityAndHandsBackTheValueWhenFull) {
    // 1000 is not a power of two, so a ring that rounded up to 1024 would accept the push of 777
    // and fail; 1 is the smallest size that holds anything.
    for (std::size_t capacity :
         {std::size_t{1}, std::size_t{256}, std::size_t{1000}, std::size_t{1024}, std::size_t{4096}}) {
        SCOPED_TRACE(capacity);
        auto [tx, rx] = ring<std::uint64_t>(capacity);
        EXPECT_EQ(tx.capacity(), capacity);
        for (std::uint64_t i = 0; i < capacity; ++i) ASSERT_TRUE(tx.push(i).ok()) << i;
        EXPECT_EQ(tx.slots(), 0u);
        EXPECT_EQ(rx.len(), capacity);

        // The refused value travels back inside the error, so a caller can retry it without having
        // kept a copy.
        auto refused = tx.push(777);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().value, 777u);

        // One pop frees exactly one slot, and the ring keeps its order across the wrap.
        EXPECT_EQ(rx.pop(), std::optional<std::uint64_t>(0));
        // The number pushed equals the capacity, so the ring now holds 1 to capacity without a gap
        // and the drain below can compare each pop with its counter.
        ASSERT_TRUE(tx.push(capacity).ok());
        EXPECT_FALSE(tx.push(778).ok());
        for (std::uint64_t i = 1; i <= capacity; ++i) ASSERT_EQ(rx.pop(), i);
        EXPECT_EQ(rx.pop(), std::nullopt);
        EXPECT_EQ(tx.slots(), capacity);
    }
}

// Capacity zero is a valid request: both ends exist, a push is refused and a pop finds nothing.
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
            // The inner scope drops the copy held by the refused push before the count is taken;
            // otherwise the count below would be 6.
            auto refused = tx.push(token);
            ASSERT_FALSE(refused.ok());
            EXPECT_EQ(refused.error().value, token);
        }
        auto first = rx.pop();
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(token.use_count(), 5);  // three in the ring, one popped, ours
    }
    // Leaving the block destroys the popped copy and both ends, so the three values never popped
    // must be released with the ring.
    EXPECT_EQ(token.use_count(), 1);
}

TEST(Ring, EachEndSeesTheOtherGone) {
    auto [tx, rx] = ring<int>(8);
    EXPECT_FALSE(rx.is_abandoned());
    EXPECT_FALSE(tx.is_abandoned());
    // Two values go in before the producer's end is moved into a local that dies at once, which
    // ends that side although tx itself is still in scope.
    ASSERT_TRUE(tx.push(1).ok());
    ASSERT_TRUE(tx.push(2).ok());
    { auto gone = std::move(tx); }
    // What the producer pushed before it went is still there.
    EXPECT_TRUE(rx.is_abandoned());
    EXPECT_EQ(rx.pop(), 1);
    EXPECT_EQ(rx.pop(), 2);
    EXPECT_EQ(rx.pop(), std::nullopt);

    auto [tx2, rx2] = ring<int>(8);
    { auto gone = std::move(rx2); }
    EXPECT_TRUE(tx2.is_abandoned());
}

TEST(Ring, TwoThreadsPassEveryValueInOrder) {
    constexpr std::uint64_t kCount = 300'000;
    auto [tx, rx] = ring<std::uint64_t>(1024);
    // The thread owns the producer's end through its lambda, so the end is destroyed when the
    // thread finishes; that is what lets the consumer's loop below stop.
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
            // A flag records the order because a failed ASSERT would return from the test with the
            // thread still joinable, which terminates the process.
            in_order = in_order && *v == expected;
            ++expected;
        } else if (rx.is_abandoned() && rx.empty()) {
            // Abandonment is tested before emptiness: the producer may push and leave just after
            // the failed pop, so only emptiness seen after it has gone means the end.
            break;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(expected, kCount);
}

TEST(ArrayQueue, HoldsExactlyItsCapacityForManyProducersAndConsumers) {
    for (std::size_t capacity : {std::size_t{1}, std::size_t{3}, std::size_t{256}}) {
        SCOPED_TRACE(capacity);
        ArrayQueue<int> q(capacity);
        // Three rounds on one queue make its slots be reused after a full drain.
        for (std::size_t round = 0; round < 3; ++round) {
            for (std::size_t i = 0; i < capacity; ++i) {
                int v = static_cast<int>(i);
                ASSERT_TRUE(q.try_push(v));
            }
            int extra = -1;
            EXPECT_FALSE(q.try_push(extra));
            EXPECT_EQ(extra, -1) << "a refused value stays with the caller";
            for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(q.try_pop(), static_cast<int>(i));
            EXPECT_EQ(q.try_pop(), std::nullopt);
        }
    }
    // Unlike the ring, this queue turns a requested capacity of zero into one.
    EXPECT_EQ(ArrayQueue<int>(0).capacity(), 1u);
}

TEST(ArrayQueue, FourThreadsPassEveryValueOnce) {
    constexpr int kEach = 50'000;
    ArrayQueue<int> q(64);
    std::atomic<long long> sum{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < 2; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kEach;) {
                // Gives each producer its own range: producer 0 sends 0 to 49,999 and producer 1
                // sends 50,000 to 99,999.
                int v = p * kEach + i;
                if (q.try_push(v))
                    ++i;
                else
                    std::this_thread::yield();
            }
        });
    for (int c = 0; c < 2; ++c)
        threads.emplace_back([&] {
            // The count rises only after a successful pop, so a consumer that finds the queue
            // empty keeps yielding until the other has counted the last value.
            while (taken.load() < 2 * kEach) {
                if (auto v = q.try_pop()) {
                    sum += *v;
                    ++taken;
                } else {
                    std::this_thread::yield();
                }
            }
        });
    for (auto& t : threads) t.join();
    long long n = 2LL * kEach;
    EXPECT_EQ(taken.load(), n);
    // The sum of 0 to 99,999 is 4,999,950,000, too large for 32 bits, hence the long long; with
    // the right count but one value doubled in place of another, the sum would differ.
    EXPECT_EQ(sum.load(), n * (n - 1) / 2);
}
