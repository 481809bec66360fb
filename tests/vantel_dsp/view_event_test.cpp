/*
 * Follows events from a module's ViewSink through the event ring to the UI's consumer. The sink
 * stamps its module's identity on what it sends, and a send answers false or empty when the ring
 * took the event; when the ring is full, the payload is dropped or, for a sampler message, handed
 * back. Parameter runs carry pooled buffers, so dropping such an event at either end also returns
 * its buffer. Other tests cover text cut to 24 bytes, the numbering of payload kinds and a fence
 * acknowledged from another thread.
 */
#include "vantel_dsp/view_event.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/expect_fatal.hpp"
#include "vantel_dsp/block_readings.hpp"

using namespace vantel_dsp;
using namespace std::chrono_literals;
using modules::sampler::SamplerViewMsg;

namespace {

// Members are initialised in declaration order, and sink is built from ring and pool, so it must
// stay below both. The pool starts with 4 buffers and has room for 8.
struct Fixture {
    std::pair<ViewEventRing::Producer, ViewEventRing::Consumer> ring = ViewEventRing::make();
    std::shared_ptr<ViewBufferPool<float>> pool = ViewBufferPool<float>::with_room(8, 4, 16);
    ViewSink sink{ring.first, *pool, ModuleId{7}, Incarnation{3}};
    ViewEventRing::Consumer& ui() { return ring.second; }
    // Fills the ring with events that use none of the pool's buffers. A failed ASSERT here leaves
    // only fill(), not the test that called it.
    void fill() {
        for (std::size_t i = 0; i < ViewEventRing::kCapacity; ++i)
            ASSERT_FALSE(sink.send_arrangement_cursor(static_cast<std::uint16_t>(i)));
    }
};

}  // namespace

TEST(ViewSink, StampsEveryEventWithTheModulesIdentity) {
    Fixture f;
    EXPECT_FALSE(f.sink.send_readout(vantel_core::param::ReadoutId{2}, "440 Hz"));
    auto event = f.ui().pop();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->module, ModuleId{7});
    EXPECT_EQ(event->incarnation, Incarnation{3});
    ASSERT_EQ(event->payload.kind(), 9);
    auto& readout = std::get<ViewPayload::Readout>(event->payload.v);
    EXPECT_EQ(readout.text.view(), "440 Hz");
    EXPECT_EQ(readout.id, vantel_core::param::ReadoutId{2});
}

TEST(ViewSink, AFullRingDropsThePayloadAndItsBufferGoesBack) {
    Fixture f;
    f.fill();
    EXPECT_EQ(f.ui().len(), 4096u);
    auto buf = f.sink.take_buf();
    ASSERT_TRUE(buf);
    buf->buf().push_back(0.5f);
    // True means refused. The buffer was moved into the call, so its handle ends with the payload
    // and the caller has nothing to give back.
    EXPECT_TRUE(f.sink.send_param_run(vantel_core::param::ParamId{4}, std::move(*buf)));
    // The dropped buffer is idle again: all four can be taken.
    std::vector<Pooled<float>> held;
    while (auto b = f.pool->take()) held.push_back(std::move(*b));
    EXPECT_EQ(held.size(), 4u);
}

TEST(ViewSink, HandsASamplerMessageBackWhenTheRingIsFull) {
    Fixture f;
    f.fill();
    auto back = f.sink.send_sampler_msg(SamplerViewMsg{SamplerViewMsg::Loading{"kick.wav"}});
    ASSERT_TRUE(back);
    EXPECT_EQ(modules::sampler::debug_string(*back), "Loading(\"kick.wav\")");
    while (f.ui().pop()) {}
    EXPECT_FALSE(f.sink.send_sampler_msg(std::move(*back)));
    auto event = f.ui().pop();
    ASSERT_TRUE(event);
    auto& display = std::get<ViewPayload::Display>(event->payload.v).payload;
    EXPECT_STREQ(display.name(), "Sampler");
}

TEST(ViewSink, TradesOnTheSharedPool) {
    Fixture f;
    TradeBuffer w = TradeBuffer::with_capacity(16);
    w.buf.assign({1.0f, 2.0f});
    auto sent = f.sink.trade(w);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->buf().size(), 2u);
    EXPECT_TRUE(w.buf.empty());
    auto dry = ViewBufferPool<float>::with_room(0, 0, 0);
    // Shares the ring with the fixture's sink but draws on a pool without buffers, so the trade
    // and the take both fail and each adds one to dry_count().
    ViewSink starved{f.ring.first, *dry, ModuleId{1}, Incarnation{1}};
    w.buf.push_back(3.0f);
    EXPECT_FALSE(starved.trade(w));
    EXPECT_FALSE(starved.take_buf());
    EXPECT_EQ(dry->dry_count(), 2u);
    EXPECT_TRUE(w.buf.empty());
}

TEST(InlineText, KeepsAtMost24BytesAndWholeCharacters) {
    EXPECT_EQ(InlineText::from("abc").view(), "abc");
    EXPECT_EQ(InlineText::from(std::string(30, 'x')).view(), std::string(24, 'x'));
    // 23 ASCII bytes then a two-byte character: the character does not fit and is left out.
    std::string text = std::string(23, 'a') + "\u00B0";
    EXPECT_EQ(InlineText::from(text).view(), std::string(23, 'a'));
}

TEST(PayloadKinds, StandInTheirOrder) {
    // Pins the numbers that kind() and tag() report, so a reordering that shifts one of them fails
    // here. Each type counts for itself: 9 is Tracker among display payloads but Readout among
    // view payloads.
    DisplayPayload tracker{DisplayPayload::Tracker{}};
    EXPECT_EQ(tracker.kind(), 9);
    EXPECT_STREQ(tracker.name(), "Tracker");
    EXPECT_STREQ(DisplayPayload{DisplayPayload::Keyzone{}}.name(), "Keyzone");
    EXPECT_EQ(ViewPayload{ViewPayload::ArrangementRole{}}.kind(), 8);
    EXPECT_EQ((WorkerMessage{WorkerMessage::Watch{}}.tag()), 4);
}

TEST(ControlFence, IsReachedOnlyByItsOwnCutAndOnce) {
    // prepare() gives a fence to poll and the cut that reaches it. acknowledge() is called on an
    // rvalue because it uses the cut up. The second pair shows that cut_a leaves fence_b alone.
    auto [fence_a, cut_a] = ControlFence::prepare();
    auto [fence_b, cut_b] = ControlFence::prepare();
    EXPECT_FALSE(fence_a.reached());
    std::move(cut_a).acknowledge();
    EXPECT_TRUE(fence_a.reached());
    EXPECT_FALSE(fence_b.reached());
    { auto dropped = std::move(cut_b); }
    EXPECT_FALSE(fence_b.reached()) << "a dropped cut never reaches its fence";

    // Across threads, through a worker's control queue.
    auto [fence, cut] = ControlFence::prepare();
    std::thread worker([cut = std::move(cut)]() mutable { std::move(cut).acknowledge(); });
    worker.join();
    EXPECT_TRUE(fence.reached());
}

TEST(ViewRingAndPool, TwoThreadsStressSendingAndDropping) {
    constexpr int kEvents = 50'000;
    auto ring = ViewEventRing::make();
    auto pool = ViewBufferPool<float>::with_room(32, 32, 8);
    int sent = 0, dropped = 0;
    // The producer moves into the thread's lambda and is destroyed with it, which is how the
    // consumer learns that no more events will come.
    std::thread worker([&, producer = std::move(ring.first)]() mutable {
        ViewSink sink{producer, *pool, ModuleId{1}, Incarnation{1}};
        for (int i = 0; i < kEvents; ++i) {
            auto buf = sink.take_buf();
            // A dry pool skips the value, so the received numbers may have gaps but must still
            // rise. With 32 buffers and one per event, at most 32 events can wait in the ring of
            // 4096.
            if (!buf) continue;
            buf->buf().push_back(static_cast<float>(i));
            if (sink.send_param_run(vantel_core::param::ParamId{0}, std::move(*buf)))
                ++dropped;
            else
                ++sent;
        }
    });
    int received = 0;
    float last = -1.0f;
    bool rising = true;
    auto& ui = ring.second;
    // Abandonment is tested before emptiness. Once the producer is gone nothing can be added, so
    // an empty ring is then final; the reverse order could miss an event pushed between the two
    // checks.
    for (;;) {
        if (auto event = ui.pop()) {
            auto& run = std::get<ViewPayload::ParamRun>(event->payload.v);
            rising = rising && run.values.buf().at(0) > last;
            last = run.values.buf()[0];
            ++received;
        } else if (ui.is_abandoned() && ui.empty()) {
            break;
        } else {
            std::this_thread::yield();
        }
    }
    worker.join();
    EXPECT_TRUE(rising);
    EXPECT_EQ(received, sent);
    std::vector<Pooled<float>> held;
    while (auto b = pool->take()) held.push_back(std::move(*b));
    EXPECT_EQ(held.size(), 32u) << "every buffer is back in its pool";
}
