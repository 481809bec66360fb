/*
 * Exercises how per-block float readings are gathered into one run per callback, sent through a
 * ring as rows, and held back when nothing changed. The Recorder fixture drives one OwnReadings:
 * its blocks go in through record or callback, send closes the run into the ring, and service also
 * pops the result. What a run sends depends on the last delivered one, so the order of callbacks
 * and services within a test matters. The remaining cases cover lost sends, exhausted buffers,
 * readings of the wrong width and the lifetime of a replaced pool.
 */
#include "vantel_dsp/block_readings.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "support/expect_fatal.hpp"

using namespace vantel_dsp;
using namespace std::chrono_literals;

namespace {

// A module's readings of one f32 per block, sized for 256-frame callbacks (4 blocks of 64).
struct Recorder {
    std::pair<ViewEventRing::Producer, ViewEventRing::Consumer> ring = ViewEventRing::make();
    std::shared_ptr<ViewBufferPool<float>> shared = ViewBufferPool<float>::with_room(1, 0, 0);
    OwnReadings<float> own;
    // Away from the default Instant, so a span start that was never filled in cannot pass for t0.
    Instant t0 = Instant{} + 10s;

    Recorder(std::size_t width = 1) {
        (void)own.reconfigure(CallbackSize::make(256, 1));
        own.lend(width);
    }
    // Block k starts k ms after t0 and lasts 1 ms; block(2) starts at t0 + 2 ms, which is how
    // tests tell where a trimmed run begins.
    ReadingSpan block(int k) const { return {t0 + k * 1ms, 1ms}; }
    void record(int k, std::initializer_list<float> values) {
        own.record(block(k), std::span<const float>(values.begin(), values.size()));
    }
    // Ends the run; answers the rows that reached the UI, if any.
    std::optional<BlockRows<float>> service() {
        // Pops a single event and expects it to hold RangeLevels: std::get throws on another
        // payload, so a test that pushes its own events must drain the ring first. The rows own
        // their pooled buffer until the caller drops them.
        send();
        auto event = ring.second.pop();
        if (!event) return std::nullopt;
        return std::move(std::get<ViewPayload::RangeLevels>(event->payload.v).rows);
    }
    // Separate from service so that a test can send into a full ring without popping anything.
    void send() {
        ViewSink sink{ring.first, *shared, ModuleId{5}, Incarnation{1}};
        own.send(sink, [](BlockRows<float> rows) {
            return ViewPayload{ViewPayload::RangeLevels{vantel_core::param::ParamId{0}, std::move(rows)}};
        });
    }
    // Numbers its blocks from 0 on each call, so successive callbacks repeat the same timestamps
    // and only the values can differ.
    void callback(std::initializer_list<float> per_block) {
        int k = 0;
        for (float v : per_block) record(k++, {v});
    }
};

}  // namespace

TEST(OwnReadings, SizesItsPoolForTheCallback) {
    Recorder r(3);
    EXPECT_EQ(r.own.pool().room(), 20u);
    EXPECT_EQ(r.own.pool().provisioned(), 20u);
    EXPECT_EQ(r.own.pool().buffer_len(), 12u) << "4 rows of 3 readings";
    OwnReadings<float> fresh;
    EXPECT_EQ(fresh.size(), CallbackSize{});
    EXPECT_EQ(fresh.pool().provisioned(), 0u);
}

TEST(BlockReadings, SendsAFullRunOnceForAConstantReading) {
    Recorder r;
    r.callback({0.5f, 0.5f, 0.5f, 0.5f});
    auto rows = r.service();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rows.buf(), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(rows->span.start, r.t0);
    EXPECT_EQ(r.own.readings().state(), BlockReadings<float>::State::Delivered);
    // Equal to the run just delivered, so the ring stays empty and service answers nullopt.
    r.callback({0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_FALSE(r.service());
}

TEST(BlockReadings, AChangeAtTheThirdBlockSendsTwoRowsFromThere) {
    Recorder r;
    r.callback({0.5f, 0.5f, 0.5f, 0.5f});
    ASSERT_TRUE(r.service());
    // Blocks 0 and 1 repeat the delivered 0.5 and are left out; the run starts at block 2, giving
    // two rows from t0 + 2 ms.
    r.callback({0.5f, 0.5f, 0.75f, 0.75f});
    auto rows = r.service();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rows.buf(), (std::vector<float>{0.75f, 0.75f}));
    EXPECT_EQ(rows->width, 1u);
    EXPECT_EQ(rows->span.start, r.block(2).start);
}

TEST(BlockReadings, SendsAgainAfterADroppedSendOrADryPool) {
    Recorder r;
    r.callback({1.0f, 1.0f, 1.0f, 1.0f});
    ASSERT_TRUE(r.service());
    // Fill the ring so the next send is dropped.
    for (std::size_t i = 0; i < ViewEventRing::kCapacity; ++i)
        ASSERT_TRUE(r.ring.first.push(ViewEvent{ViewPayload{ViewPayload::ArrangementRole{}}, {}, {}}).ok());
    r.callback({2.0f, 2.0f, 2.0f, 2.0f});
    r.send();
    EXPECT_FALSE(r.own.readings().holds_buffer());
    EXPECT_EQ(r.own.readings().state(), BlockReadings<float>::State::Fresh);
    // Removes the filler events, which service would otherwise pop in place of the readings.
    while (r.ring.second.pop()) {}
    r.callback({2.0f, 2.0f, 2.0f, 2.0f});
    auto rows = r.service();
    ASSERT_TRUE(rows) << "unchanged, but the last run was lost";
    EXPECT_EQ(rows->rows.buf().size(), 4u);

    // Every buffer lent out: the block is not kept, the pool counts a dry run.
    std::vector<Pooled<float>> held;
    while (auto b = r.own.pool().take()) held.push_back(std::move(*b));
    // Read after the loop, so whatever its last, empty take did to the count is already in the
    // baseline; the single block below then adds exactly one.
    std::uint64_t dry = r.own.pool().dry_count();
    r.callback({3.0f});
    EXPECT_EQ(r.own.pool().dry_count(), dry + 1);
    EXPECT_EQ(r.own.readings().state(), BlockReadings<float>::State::Fresh);
    EXPECT_FALSE(r.service());
}

TEST(BlockReadings, UnwatchingReturnsTheBufferAndRecordsNothing) {
    Recorder r;
    r.record(0, {1.0f});
    EXPECT_TRUE(r.own.readings().holds_buffer());
    r.own.set_watch(true);
    EXPECT_FALSE(r.own.readings().holds_buffer());
    EXPECT_EQ(r.own.pool().provisioned(), 20u);
    r.callback({2.0f, 3.0f});
    EXPECT_FALSE(r.service());
    r.own.set_watch(false);
    r.record(0, {2.0f});
    auto rows = r.service();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rows.buf(), std::vector<float>{2.0f});
}

// Lane 0 reads 1.0 throughout, so it is the lane count that restarts the series. Blocks 0 and 1,
// one lane wide, are dropped, and blocks 2 and 3 leave two rows of two readings, four floats in
// all.
TEST(BlockReadings, ANewLaneCountStartsANewSeries) {
    Recorder r(2);
    r.record(0, {1.0f});
    r.record(1, {1.0f});
    r.record(2, {1.0f, 2.0f});
    r.record(3, {1.0f, 2.0f});
    auto rows = r.service();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rows.buf(), (std::vector<float>{1.0f, 2.0f, 1.0f, 2.0f}));
    EXPECT_EQ(rows->width, 2u);
    EXPECT_EQ(rows->span.start, r.block(2).start);
}

// NaN compares unequal even to itself, so a repeated NaN counts as a change and is sent again. The
// check uses isnan for the same reason.
TEST(BlockReadings, RecordsANaNAtEveryBlock) {
    Recorder r;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    r.record(0, {nan});
    ASSERT_TRUE(r.service());
    r.record(0, {nan});
    auto rows = r.service();
    ASSERT_TRUE(rows);
    EXPECT_TRUE(std::isnan(rows->rows.buf().at(0)));
}

TEST(BlockReadings, LosesReadingsItWasNotSizedForAndKeepsRunning) {
    Recorder r;
    EXPECT_FATAL(r.record(0, {}), "a reading of nothing");
    // Wider than fitted: the reading is lost and the row keeps its width.
    r.record(0, {1.0f, 2.0f});
    EXPECT_FALSE(r.own.readings().holds_buffer());
    EXPECT_FALSE(r.service());
    r.record(1, {3.0f});
    auto narrow = r.service();
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->rows.buf(), std::vector<float>{3.0f});

    // A run longer than its callback keeps what it holds; the extra block is lost and the next
    // run starts afresh.
    Recorder full;
    full.callback({1.0f, 2.0f, 3.0f, 4.0f});
    // The buffer has room for 256 / 64 = 4 rows, so this fifth block has nowhere to go and the
    // four before it must survive intact.
    full.record(4, {5.0f});
    auto rows = full.service();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rows.buf(), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(full.own.readings().state(), BlockReadings<float>::State::Delivered);

    // Never sized at all (no lane lent): nothing is recorded.
    OwnReadings<float> unsized;
    const float one = 1.0f;
    unsized.record(ReadingSpan{}, std::span<const float>(&one, 1));
    EXPECT_FALSE(unsized.readings().holds_buffer());

    // Recorded but never sent, so the run is still open when reconfigure is called; the fixture's
    // constructor and the pool test below call it with no run open.
    Recorder open;
    open.record(0, {1.0f});
    EXPECT_FATAL((void)open.own.reconfigure(CallbackSize::make(512, 1)),
                 "old view run is closed before reconfiguration");
}

// The old pool is watched through a weak_ptr so the test does not itself keep it alive. Two owners
// remain after reconfigure, the returned handle and the buffer inside rows, and the pool must go
// only once both are released.
TEST(OwnReadings, AReplacedPoolLivesUntilItsBufferReturns) {
    Recorder r;
    r.record(0, {1.0f});
    auto rows = r.service();
    ASSERT_TRUE(rows);
    std::weak_ptr<ViewBufferPool<float>> old = r.own.shared_pool();
    auto retired = r.own.reconfigure(CallbackSize::make(512, 1));
    EXPECT_EQ(r.own.pool().room(), 11u);
    retired.reset();
    EXPECT_FALSE(old.expired()) << "the UI still holds a buffer of the old pool";
    rows.reset();
    EXPECT_TRUE(old.expired());
}
