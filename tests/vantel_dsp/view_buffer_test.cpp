/*
 * Checks the buffer side of the view path: how large a device callback is, which instant a reading
 * carries, and how a pool lends sample buffers and gets them back. A buffer leaves the pool
 * through take() or trade(), travels inside a Pooled handle and becomes idle again when that
 * handle is destroyed, so the pool tests work by resetting, moving or keeping handles.
 * provisioned() counts idle and lent buffers together, while dry_count() grows when a take or
 * trade finds none idle. The last test runs the cycle between two threads through a ring.
 */
#include "vantel_dsp/view_buffer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/expect_fatal.hpp"
#include "vantel_core/chan/ring.hpp"

using namespace vantel_dsp;
using namespace std::chrono_literals;

// Blocks are 64 frames long. make() needs a whole number of them, so 128 frames run twice give 2 x
// 2 = 4, whereas for_compiled_presets() rounds up: 300 frames touch 5 blocks, and two runs give
// 10. Zero frames or zero runs are fatal in both.
TEST(CallbackSize, SizesCallbacksForTheBlockPresets) {
    EXPECT_EQ(CallbackSize::for_compiled_presets(300, 2), (CallbackSize{300, 10, 10, 1024}));
    EXPECT_EQ(CallbackSize::make(128, 2), (CallbackSize{128, 4, 4, 256}));
    EXPECT_EQ(CallbackSize{}, (CallbackSize{64, 1, 1, 64}));
    EXPECT_FATAL((void)CallbackSize::make(100, 1), "a callback of 100 frames is not a whole number of blocks");
    EXPECT_FATAL((void)CallbackSize::make(0, 1), "a callback of 0 frames is not a whole number of blocks");
    EXPECT_FATAL((void)CallbackSize::make(64, 0), "a device block runs at least once");
    EXPECT_FATAL((void)CallbackSize::for_compiled_presets(0, 2), "a callback contains device frames");
    EXPECT_FATAL((void)CallbackSize::for_compiled_presets(64, 0), "a device tile runs at least once");
}

// The count is 4800 / frames rounded up, plus one: 256 frames give 19 + 1 = 20, and 4096 frames
// give 2 + 1 = 3.
TEST(CallbackSize, KeepsEnoughBuffersInFlightFor4800Frames) {
    for (auto [frames, n] : {std::pair{256u, 20u}, {64u, 76u}, {4096u, 3u}, {512u, 11u}, {300u, 17u}}) {
        SCOPED_TRACE(frames);
        EXPECT_EQ(CallbackSize::for_compiled_presets(frames, 2).buffers_in_flight(), n);
    }
}

TEST(ReadingSpan, PlacesReadingNAtStartPlusNPeriods) {
    ReadingSpan span{Instant{} + 5s, 1500us};
    EXPECT_EQ(span.at(0), span.start);
    EXPECT_EQ(span.at(4), span.start + 6ms);
    ReadingSpan huge{Instant{}, Duration::max() / 2};
    EXPECT_FATAL((void)huge.at(3), "overflow when multiplying duration by scalar");
}

TEST(ViewBufferPool, LendsAndTakesBackBuffersWithTheirCapacity) {
    auto pool = ViewBufferPool<float>::with_room(4, 2, 16);
    EXPECT_EQ(pool->provisioned(), 2u);
    auto a = pool->take();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->buf().size(), 0u);
    EXPECT_GE(a->buf().capacity(), 16u);
    // Three values fit the capacity of 16, so the vector does not reallocate and the pointer kept
    // below can identify the storage when it comes back.
    a->buf().assign({1.0f, 2.0f, 3.0f});
    auto* storage = a->buf().data();
    auto b = pool->take();
    ASSERT_TRUE(b);
    EXPECT_FALSE(pool->take());
    EXPECT_EQ(pool->dry_count(), 1u);
    a.reset();  // the UI dropped the event
    auto again = pool->take();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->buf().size(), 0u);
    EXPECT_EQ(again->buf().data(), storage) << "the same storage circulates";
    EXPECT_EQ(pool->provisioned(), 2u);
}

TEST(ViewBufferPool, ProvisionsWithinItsRoom) {
    EXPECT_FATAL((void)ViewBufferPool<float>::with_room(4, 5, 8), "5 buffers do not fit a pool with room for 4");

    auto empty = ViewBufferPool<float>::with_room(0, 0, 0);
    EXPECT_FALSE(empty->take());
    TradeBuffer w = TradeBuffer::with_capacity(4);
    w.buf.push_back(1.0f);
    // A trade that finds no idle buffer still empties the writer's vector but leaves its capacity:
    // the samples are lost, and the writer can go on filling without allocating.
    EXPECT_FALSE(empty->trade(w));
    EXPECT_EQ(empty->dry_count(), 2u);
    EXPECT_TRUE(w.buf.empty());
    EXPECT_GE(w.buf.capacity(), 4u);
    empty->provision(10);
    EXPECT_EQ(empty->provisioned(), 1u) << "a room of 0 still holds one buffer";

    auto pool = ViewBufferPool<float>::with_room(6, 2, 8);
    pool->provision(100);
    EXPECT_EQ(pool->provisioned(), 6u);
    // With three of six buffers lent, provision(1) can retire just the three idle ones. After two
    // come back, the same call retires those, and the one still lent makes up the total of 1.
    auto lent1 = pool->take(), lent2 = pool->take(), lent3 = pool->take();
    pool->provision(1);
    EXPECT_EQ(pool->provisioned(), 3u) << "lent buffers are not recalled";
    lent1.reset();
    lent2.reset();
    pool->provision(1);
    EXPECT_EQ(pool->provisioned(), 1u);
}

TEST(ViewBufferPool, RefusesABufferItDidNotLend) {
    auto pool = ViewBufferPool<float>::with_room(1, 1, 4);
    EXPECT_FATAL(pool->recycle(std::vector<float>(2)), "a buffer came back to a pool it was not lent from");
}

TEST(ViewBufferPool, TradesAFilledBufferForAnEmptyOne) {
    auto pool = ViewBufferPool<float>::with_room(2, 1, 8);
    TradeBuffer w = TradeBuffer::with_capacity(8);
    w.buf.assign({0.5f, 0.25f});
    auto sent = pool->trade(w);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->buf(), (std::vector<float>{0.5f, 0.25f}));
    EXPECT_TRUE(w.buf.empty());
    EXPECT_GE(w.buf.capacity(), 8u);
    EXPECT_EQ(sent->pool(), pool.get());
    // The filled buffer now belongs to the pool: dropping it makes it idle again.
    sent.reset();
    auto back = pool->take();
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->buf().empty());
}

TEST(ViewBufferPool, LivesUntilItsLastLentBufferReturns) {
    auto pool = ViewBufferPool<float>::with_room(3, 3, 4);
    std::weak_ptr<ViewBufferPool<float>> watch = pool;
    auto a = pool->take(), b = pool->take(), c = pool->take();
    pool.reset();
    a.reset();
    b.reset();
    EXPECT_FALSE(watch.expired());
    c.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(BlockRows, ReadsOneReadingPerRowWithItsInstant) {
    auto pool = ViewBufferPool<float>::with_room(1, 1, 4);
    auto buf = pool->take();
    buf->buf().assign({1.0f, 2.0f, 3.0f});
    ReadingSpan span{Instant{} + 1s, 2ms};
    BlockRows<float> rows{std::move(*buf), span, 1};
    auto readings = rows.readings();
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_EQ(readings[2], (std::pair{3.0f, span.start + 4ms}));
    rows.width = 2;
    EXPECT_FATAL((void)rows.readings(), "a row of 2 values is not one reading");
}

TEST(ViewBufferPool, TwoThreadsLendAndReturnWithoutLoss) {
    constexpr int kRounds = 100'000;
    auto pool = ViewBufferPool<float>::with_room(8, 8, 4);
    auto [tx, rx] = vantel_core::chan::ring<Pooled<float>>(4);
    std::thread worker([&, tx = std::move(tx)]() mutable {
        for (int i = 0; i < kRounds;) {
            auto buf = pool->take();
            if (!buf) {
                std::this_thread::yield();
                continue;
            }
            // i advances only after an accepted push, so a dry pool or a full ring repeats the
            // same value. The consumer can therefore expect 0, 1, 2 and so on without gaps; a
            // float holds integers of this size exactly.
            buf->buf().push_back(static_cast<float>(i));
            if (tx.push(std::move(*buf)).ok()) ++i;  // a refused buffer goes straight back
        }
    });
    int next = 0;
    bool in_order = true;
    while (next < kRounds) {
        if (auto got = rx.pop()) {
            in_order = in_order && got->buf().size() == 1 && got->buf()[0] == static_cast<float>(next);
            ++next;
        } else {
            std::this_thread::yield();
        }
    }
    worker.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(pool->provisioned(), 8u);
    int idle = 0;
    // The handles must be kept: one dropped inside the loop would return its buffer at once, and
    // take() would never run dry.
    std::vector<Pooled<float>> held;
    while (auto b = pool->take()) held.push_back(std::move(*b)), ++idle;
    EXPECT_EQ(idle, 8) << "every buffer came back";
}
