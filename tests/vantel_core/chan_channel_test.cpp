/*
 * Exercises the channels of channel.hpp from one thread and from several: the unbounded kind, the
 * one-slot kind, and selecting over a group of receivers. Sends and receives answer with a result
 * that holds either a value or an error, and a refused send carries its message back inside the
 * error. Senders are counted, so a receiver drains what is queued and then reports a disconnect
 * once the last sender is dropped or the channel is closed. Many tests drop an end by moving it
 * into a local in its own braces, which ends its life at that exact point.
 */
#include "vantel_core/chan/channel.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/expect_fatal.hpp"

using namespace vantel_core::chan;
using namespace std::chrono_literals;

namespace {

// Reads the error only when there is one. A result that holds a value yields 255 instead, so
// comparing it with the expected error reports a mismatch.
template <class R>
RecvError error_of(const R& r) {
    return r.ok() ? RecvError{255} : r.error();
}

}  // namespace

TEST(Channel, DeliversInOrderAndReportsEmpty) {
    auto [tx, rx] = channel<std::unique_ptr<int>>();
    EXPECT_EQ(error_of(rx.try_recv()), RecvError::Empty);
    // The payload can only be moved, so this also requires the channel to pass messages through
    // without copying them.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(tx.send(std::make_unique<int>(i)).ok());
    for (int i = 0; i < 100; ++i) {
        auto got = rx.try_recv();
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(**got, i);
    }
    EXPECT_EQ(error_of(rx.try_recv()), RecvError::Empty);
}

TEST(Channel, DisconnectsAfterDrainingOnceEverySenderIsGoneOrClosed) {
    // Each way of closing: the last clone dropped, or an explicit close by a clone.
    for (bool explicit_close : {false, true}) {
        SCOPED_TRACE(explicit_close);
        auto [tx, rx] = channel<int>();
        auto clone = tx;
        ASSERT_TRUE(tx.send(1).ok());
        ASSERT_TRUE(clone.send(2).ok());
        { auto gone = std::move(tx); }
        // The moved-from tx no longer counts, so clone alone keeps the channel open here.
        EXPECT_FALSE(clone.is_closed()) << "one sender is left";
        if (explicit_close) {
            clone.close();
            auto refused = clone.send(3);
            ASSERT_FALSE(refused.ok());
            EXPECT_EQ(refused.error().reason, SendFailure::Disconnected);
            EXPECT_EQ(refused.error().value, 3);
        } else {
            auto gone = std::move(clone);
        }
        // Both rounds must still deliver 1 and 2, since closing refuses new messages but keeps
        // those already queued.
        EXPECT_EQ(*rx.try_recv(), 1);
        EXPECT_EQ(*rx.recv(), 2);
        EXPECT_EQ(error_of(rx.try_recv()), RecvError::Disconnected);
        EXPECT_EQ(error_of(rx.recv()), RecvError::Disconnected);
    }
}

TEST(Channel, SendingToAGoneReceiverHandsTheValueBack) {
    auto [tx, rx] = channel<std::unique_ptr<int>>();
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    auto refused = tx.send(std::make_unique<int>(9));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().reason, SendFailure::Disconnected);
    // Ownership went into the send and comes back through the error, so a refused message is not
    // lost.
    EXPECT_EQ(*refused.error().value, 9);
}

TEST(Channel, BlockingReceiveTimesOutOrWakesForAMessageOrADisconnect) {
    auto [tx, rx] = channel<int>();
    auto start = Clock::now();
    EXPECT_EQ(error_of(rx.recv_timeout(20ms)), RecvError::Timeout);
    // Only the lower bound is checked, as a busy machine may wake the thread much later.
    EXPECT_GE(Clock::now() - start, 20ms);
    EXPECT_EQ(error_of(rx.recv(Clock::now() - 1s)), RecvError::Timeout) << "a past deadline";

    // The pauses give the main thread time to block in each receive first. The expected results
    // are the same if it arrives late.
    std::thread sender([&tx] {
        std::this_thread::sleep_for(10ms);
        (void)tx.send(42);
        std::this_thread::sleep_for(10ms);
        tx.close();
    });
    EXPECT_EQ(*rx.recv(), 42);
    EXPECT_EQ(error_of(rx.recv()), RecvError::Disconnected);
    sender.join();
}

TEST(Channel, ManySendersLoseNothingAndKeepEachSendersOrder) {
    constexpr int kSenders = 4, kEach = 40'000;
    struct Msg {
        int sender, seq;
    };
    auto [tx, rx] = channel<Msg>();
    std::vector<std::thread> threads;
    // Each thread gets its own sender, copied while the thread object is being built. The original
    // can therefore be dropped after the loop, and the disconnect comes when the last thread's
    // copy dies.
    for (int s = 0; s < kSenders; ++s)
        threads.emplace_back([s, tx = tx]() mutable {
            for (int i = 0; i < kEach; ++i) (void)tx.send(Msg{s, i});
        });
    { auto ours = std::move(tx); }
    std::array<int, kSenders> next{};
    bool in_order = true;
    int total = 0;
    for (;;) {
        // The limit turns a lost wake-up or a missing disconnect into a failed check instead of a
        // hang.
        auto got = rx.recv_timeout(10s);
        if (!got.ok()) {
            EXPECT_EQ(got.error(), RecvError::Disconnected);
            break;
        }
        // Messages of different senders may interleave freely, so each sender has its own expected
        // number. After 0 and 1 from sender 2, next[2] is 2.
        in_order = in_order && got->seq == next[got->sender];
        ++next[got->sender];
        ++total;
    }
    for (auto& t : threads) t.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(total, kSenders * kEach);
}

TEST(OneSlotChannel, HoldsOneMessageAndHandsBackTheNext) {
    auto [tx, rx] = bounded1<std::unique_ptr<int>>();
    EXPECT_EQ(error_of(rx.try_recv()), RecvError::Empty);
    ASSERT_TRUE(tx.try_send(std::make_unique<int>(1)).ok());
    auto refused = tx.try_send(std::make_unique<int>(2));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().reason, SendFailure::Full);
    EXPECT_EQ(*refused.error().value, 2);
    EXPECT_EQ(**rx.try_recv(), 1);
    ASSERT_TRUE(tx.try_send(std::make_unique<int>(3)).ok());
    EXPECT_EQ(**rx.recv_timeout(1s), 3);

    // A message left in the slot is still taken after the senders are gone, then disconnect.
    ASSERT_TRUE(tx.try_send(std::make_unique<int>(4)).ok());
    { auto gone = std::move(tx); }
    EXPECT_EQ(**rx.try_recv(), 4);
    EXPECT_EQ(error_of(rx.try_recv()), RecvError::Disconnected);
    EXPECT_EQ(error_of(rx.recv()), RecvError::Disconnected);

    auto [tx2, rx2] = bounded1<int>();
    { auto gone = std::move(rx2); }
    auto late = tx2.try_send(5);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error().reason, SendFailure::Disconnected);
}

TEST(OneSlotChannel, ParkedReceiverTakesEveryStartInOrder) {
    // The shape of a worker's start channel: the coordinator posts, the worker parks between.
    constexpr int kBlocks = 20'000;
    auto [tx, rx] = bounded1<int>();
    int taken = 0;
    bool in_order = true;
    // The worker owns the receiver but writes taken and in_order by reference, so they may be read
    // only after the join.
    std::thread worker([&, rx = std::move(rx)]() mutable {
        for (auto got = rx.recv(); got.ok(); got = rx.recv()) {
            in_order = in_order && *got == taken;
            ++taken;
        }
    });
    // The index moves on only when the slot accepted the value, so a refused one is offered again
    // and none is skipped.
    for (int i = 0; i < kBlocks;) {
        if (tx.try_send(i).ok())
            ++i;
        else
            std::this_thread::yield();
    }
    { auto gone = std::move(tx); }
    // Dropping the sender is what ends the worker's loop; without it this join would wait for
    // ever.
    worker.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(taken, kBlocks);
}

TEST(Select, AnswersTheReadyReceiverOrNothingAtTheDeadline) {
    auto [tx_a, rx_a] = channel<int>();
    auto [tx_b, rx_b] = bounded1<int>();
    auto start = Clock::now();
    EXPECT_EQ(select_of(after(20ms), rx_a, rx_b), std::nullopt);
    EXPECT_GE(Clock::now() - start, 20ms);

    ASSERT_TRUE(tx_b.try_send(7).ok());
    EXPECT_EQ(select_of(after(1s), rx_a, rx_b), std::optional<std::size_t>(1));
    // Selecting does not consume: the message is still there to receive.
    EXPECT_EQ(select_of({}, rx_a, rx_b), std::optional<std::size_t>(1));
    EXPECT_EQ(*rx_b.try_recv(), 7);

    ASSERT_TRUE(tx_a.send(8).ok());
    // The answer is a position in the argument list, not a fixed number for a receiver: rx_a is
    // now second, so it is 1.
    EXPECT_EQ(select_of(after(1s), rx_b, rx_a), std::optional<std::size_t>(1));
    EXPECT_EQ(*rx_a.try_recv(), 8);

    // A disconnected receiver is ready too: its receive answers at once.
    { auto gone = std::move(tx_a); }
    EXPECT_EQ(select_of(after(1s), rx_b, rx_a), std::optional<std::size_t>(1));
}

TEST(Select, WakesWhenAnotherThreadSends) {
    auto [tx_a, rx_a] = channel<int>();
    auto [tx_b, rx_b] = channel<int>();
    for (int round = 0; round < 200; ++round) {
        std::thread sender([&, round] {
            if (round % 2)
                (void)tx_a.send(round);
            else
                (void)tx_b.send(round);
        });
        auto which = select_of(after(10s), rx_a, rx_b);
        // Joined before the assertions, because a failed ASSERT returns at once and destroying an
        // unjoined thread ends the program.
        sender.join();
        ASSERT_EQ(which, std::optional<std::size_t>(round % 2 ? 0 : 1)) << round;
        // Taking the message leaves both channels empty, so the next round's select cannot answer
        // for an old one.
        auto got = round % 2 ? rx_a.try_recv() : rx_b.try_recv();
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(*got, round);
    }
}

TEST(Select, SelectsBeyondAChannelsSlotsStillWakeThroughTheirOtherChannels) {
    // More selects share one channel than it has slots; each waits on a channel of its own as
    // well, and a send there must reach it whether or not it found a slot on the shared one.
    constexpr std::size_t kThreads = Waker::kSlots + 4;
    auto [shared_tx, shared_rx] = channel<int>();
    std::vector<Sender<int>> own_tx;
    std::vector<Receiver<int>> own_rx;
    for (std::size_t i = 0; i < kThreads; ++i) {
        auto [tx, rx] = channel<int>();
        own_tx.push_back(std::move(tx));
        own_rx.push_back(std::move(rx));
    }
    std::vector<std::optional<std::size_t>> woke(kThreads);
    std::atomic<std::size_t> finished{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // With no deadline, only a message or a disconnect ends this wait. Position 1 is the
            // thread's own channel.
            woke[i] = select_of({}, shared_rx, own_rx[i]);
            finished.fetch_add(1);
        });
    // Every thread registers with the shared channel before anything is sent.
    while (shared_rx.waker().selectors() < kThreads) std::this_thread::yield();
    for (auto& tx : own_tx) ASSERT_TRUE(tx.send(1).ok());
    // A select that missed its wake-up would sleep for ever; closing the shared channel frees it
    // so the test can report it instead of hanging.
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (finished.load() < kThreads && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    // Counted before the close, which releases every remaining select and would hide the ones that
    // missed their message.
    const std::size_t woken = finished.load();
    shared_tx.close();
    for (auto& t : threads) t.join();
    EXPECT_EQ(woken, kThreads);
    // A select freed by the close would answer 0, for the shared channel.
    for (std::size_t i = 0; i < kThreads; ++i) EXPECT_EQ(woke[i], std::optional<std::size_t>(1)) << i;
}

TEST(Select, WithNothingToWaitOnNeedsADeadline) {
    // With no receivers, only the deadline can end the wait.
    EXPECT_EQ(select({}, after(1ms)), std::nullopt);
    EXPECT_FATAL((void)select({}), "a select without a deadline waits on a receiver");
}

TEST(Channel, SendersAssignedAcrossChannelsKeepBothChannelsWhole) {
    auto [tx_a, rx_a] = channel<int>();
    auto [tx_b, rx_b] = channel<int>();
    for (int i = 0; i < 3; ++i) (void)tx_a.send(i);
    for (int i = 0; i < 3; ++i) (void)rx_a.try_recv();
    (void)tx_a.send(10);  // reuses a node taken from the receiver's spares
    // A second sender of channel b, so the assignment below copies and must add to b's count while
    // releasing a's.
    auto keep_b = tx_b;
    tx_a = keep_b;  // channel a lost its last sender
    EXPECT_EQ(*rx_a.try_recv(), 10);
    EXPECT_EQ(error_of(rx_a.try_recv()), RecvError::Disconnected);
    // The same variable now feeds channel b, which stays open.
    ASSERT_TRUE(tx_a.send(20).ok());
    EXPECT_EQ(*rx_b.try_recv(), 20);
}
