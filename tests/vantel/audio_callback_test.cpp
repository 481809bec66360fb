/*
 * Runs the device callback around a fake engine whose output is a numbered marker per frame, so
 * each delivered sample can be traced to the frame it came from. The engine renders fixed
 * sub-blocks while the device asks for buffers of other sizes; what does not fit waits in the
 * adapter's carry for the next call. Requests, an ended run and fatal assertions each cut the
 * sound in their own way, and the tests count rendered blocks to show where rendering stopped. The
 * last tests cover the channels and texts through which the callback reports to its surroundings.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "audio_fakes.hpp"
#include "vantel/audio/owner.hpp"
#include "vantel/audio/runtime.hpp"

using namespace vantel_test::audio;
using namespace vantel::audio;
using namespace vantel::audio::runtime;
using vantel::engine::StreamId;
using vantel::engine::StreamRequest;
using vantel::engine::TransitionId;

namespace {

// A stream callback around a fake engine, as the runtime would build it.
struct Live {
    EngineRig rig = EngineRig::make();
    std::shared_ptr<StreamMailbox> mailbox = std::make_shared<StreamMailbox>();
    // Members are destroyed in reverse order, so the callback goes first and its owner can still
    // send the seat into a living receiver.
    std::optional<vantel_core::chan::OneReceiver<EngineSeat>> back;  // outlives the callback
    std::optional<StreamCallback> cb;

    explicit Live(OutputLayout layout = {}, std::size_t sub_block = 128) : rig(EngineRig::make(sub_block)) {
        // Taken before the engine is moved into the seat below; afterwards rig.engine is empty.
        auto run = rig.engine->run_state();
        OutputAdapter adapter;
        adapter.layout = layout;
        auto [owner, rx] = CallbackOwner::make(EngineSeat{std::move(rig.engine), adapter});
        back.emplace(std::move(rx));
        cb.emplace(std::move(owner), mailbox, StreamId{1}, run);
    }
    OutputAdapter& adapter() { return cb->owner->seat()->adapter; }
    template <class S>
    std::vector<S> call(std::size_t samples) {
        // Starts from 7, a value the checks do not expect, so a sample the callback failed to
        // write shows up.
        std::vector<S> out(samples, S(7));
        const auto now = Clock::now();
        write_data<S>(*cb, std::span<S>(out), device::CallbackInfo{now, now});
        return out;
    }
};

}  // namespace

TEST(DeviceCallback, CarriesThePartOfASubBlockBeyondTheBuffer) {
    Live live;
    // 300 frames need three sub-blocks of 128, 384 in all. The third gives 300 - 256 = 44 frames
    // to this buffer, and 44 to 128 stay in the carry.
    auto first = live.call<float>(2 * 300);
    EXPECT_EQ(live.rig.core->blocks, 3u);
    EXPECT_EQ(live.adapter().carry_start, 44u);
    EXPECT_EQ(live.adapter().carry_end, 128u);
    for (std::size_t k = 0; k < 300; ++k) {
        ASSERT_EQ(first[2 * k], marker(k));
        ASSERT_EQ(first[2 * k + 1], -marker(k));
    }
    // The next call delivers the 84 carried frames first, then renders on.
    auto second = live.call<float>(2 * 100);
    EXPECT_EQ(live.rig.core->carried_at_begin.back(), 84u);
    // The 84 carried frames leave 16 to render, so one more block runs and its carry starts at 16.
    EXPECT_EQ(live.rig.core->blocks, 4u);
    for (std::size_t k = 0; k < 100; ++k) ASSERT_EQ(second[2 * k], marker(300 + k));
    // A buffer shorter than the carry renders nothing.
    live.call<float>(2 * 50);
    EXPECT_EQ(live.rig.core->blocks, 4u);
    EXPECT_EQ(live.adapter().carry_start, 66u);
    // The last 50 frames came from the carry alone, positions 16 up to 66, and that is the range
    // reported as played.
    EXPECT_EQ(live.rig.core->accounted.back(), (std::pair<std::size_t, std::size_t>{16, 66}));
}

TEST(DeviceCallback, LayoutsPlaceTheStereoFrames) {
    EXPECT_EQ(OutputLayout::of(1), (OutputLayout{OutputLayout::Kind::Mono, 0}));
    EXPECT_EQ(OutputLayout::of(2), (OutputLayout{OutputLayout::Kind::Stereo, 0}));
    // Six channels are two for the stereo pair and four that stay silent.
    EXPECT_EQ(OutputLayout::of(6), (OutputLayout{OutputLayout::Kind::Wide, 4}));

    Live mono(OutputLayout::of(1));
    auto m = mono.call<float>(128);
    // Mono is the mean of left and right. The fake's sides are opposite, so the expected value is
    // 0, which still differs from the 7 in the untouched buffer.
    for (std::size_t k = 0; k < 128; ++k) ASSERT_EQ(m[k], (marker(k) + -marker(k)) * 0.5f);

    Live wide(OutputLayout::of(6));
    // 130 frames cross the sub-block edge at 128, so the placing is checked on both sides of it.
    auto w = wide.call<float>(6 * 130);
    for (std::size_t k = 0; k < 130; ++k) {
        ASSERT_EQ(w[6 * k], marker(k));
        ASSERT_EQ(w[6 * k + 1], -marker(k));
        for (std::size_t x = 2; x < 6; ++x) ASSERT_EQ(w[6 * k + x], 0.0f);
    }
}

// Signed formats scale by half their range, so 0.5 gives 64 of 128 and 16384 of 32768. 1.0 would
// give 128, one more than int8 holds, and is held at 127, as is anything louder. The last row
// scales to -1.5 in 16 bits and becomes -1, not -2.
TEST(DeviceCallback, SampleConversions) {
    struct Case {
        float x;
        std::int8_t i8;
        std::int16_t i16;
        std::int32_t i32;
        std::int64_t i64;
    } cases[] = {
        {0.0f, 0, 0, 0, 0},
        {0.5f, 64, 16384, 1073741824, 4611686018427387904LL},
        {-1.0f, -128, -32768, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int64_t>::min()},
        {1.0f, 127, 32767, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int64_t>::max()},
        {2.5f, 127, 32767, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int64_t>::max()},
        {-1.5f / 32768.0f, 0, -1, -98304, -422212465065984LL},  // truncated toward zero
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert<std::int8_t>(c.x), c.i8) << c.x;
        EXPECT_EQ(convert<std::int16_t>(c.x), c.i16) << c.x;
        EXPECT_EQ(convert<std::int32_t>(c.x), c.i32) << c.x;
        EXPECT_EQ(convert<std::int64_t>(c.x), c.i64) << c.x;
        // The unsigned formats are the signed result moved up by half the range, so silence lies
        // in the middle and full negative at 0.
        EXPECT_EQ(convert<std::uint8_t>(c.x), std::uint8_t(c.i8 + 128));
        EXPECT_EQ(convert<std::uint16_t>(c.x), std::uint16_t(c.i16 + 32768));
        EXPECT_EQ(convert<std::uint32_t>(c.x), std::uint32_t(c.i32) + 0x80000000u);
        EXPECT_EQ(convert<std::uint64_t>(c.x), std::uint64_t(c.i64) + 0x8000000000000000ull);
        EXPECT_EQ(convert<double>(c.x), double(c.x));
    }
    // NaN has no integer value, and converting it directly is undefined in C++, so it is given as
    // silence.
    EXPECT_EQ(convert<std::int16_t>(std::numeric_limits<float>::quiet_NaN()), 0);

    // Silence as the unsigned formats write it.
    Live u16;
    u16.rig.core->run->end(vantel::engine::barrier::Termination::Stopped);
    for (auto v : u16.call<std::uint16_t>(2 * 64)) ASSERT_EQ(v, 32768);
    Live u8;
    u8.rig.core->run->end(vantel::engine::barrier::Termination::Stopped);
    for (auto v : u8.call<std::uint8_t>(2 * 64)) ASSERT_EQ(v, 128);
}

TEST(DeviceCallback, ARequestSilencesTheRestAndIsPublishedOnce) {
    Live live;
    live.call<float>(2 * 128);  // no carry left
    const StreamRequest req{StreamRequest::Kind::Reconfigure, 2, false, TransitionId{77}};
    ASSERT_TRUE(live.rig.requests.send(req).ok());
    auto out = live.call<float>(2 * 200);
    // The count is still 1 from the first call: the request is seen before a new block is
    // rendered, and with no carry the whole buffer is silent.
    EXPECT_EQ(live.rig.core->blocks, 1u);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(live.mailbox->boundary.rx.pop(), req);
    EXPECT_EQ(live.cb->published, req);
    // The same request is sent again to show that it neither reaches the mailbox twice nor sets
    // rendering going.
    ASSERT_TRUE(live.rig.requests.send(req).ok());
    live.call<float>(2 * 200);
    EXPECT_EQ(live.mailbox->boundary.rx.pop(), std::nullopt) << "published once per stream";
    EXPECT_EQ(live.rig.core->blocks, 1u);

    // In mid-buffer: what the carry holds plays, then silence.
    Live mid;
    mid.call<float>(2 * 100);  // 28 frames carried
    ASSERT_TRUE(mid.rig.requests.send(req).ok());
    auto m = mid.call<float>(2 * 100);
    // The first call rendered 128 frames and played 100, so frames 100 to 127 were already made
    // and are still delivered before the silence.
    for (std::size_t k = 0; k < 28; ++k) ASSERT_EQ(m[2 * k], marker(100 + k));
    for (std::size_t k = 28; k < 100; ++k) ASSERT_EQ(m[2 * k], 0.0f);
    EXPECT_TRUE(mid.adapter().fully_delivered());
}

TEST(DeviceCallback, AnEndedRunSilencesAndEmptiesTheCarry) {
    Live live;
    live.call<float>(2 * 100);
    live.rig.core->run->end(vantel::engine::barrier::Termination::Failed);
    // Here 28 frames were waiting as well, but an ended run drops them and is silent from the
    // first frame, unlike a request.
    for (float v : live.call<float>(2 * 100)) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(live.adapter().carry_end, 0u);
}

// A fatal assertion raised inside the engine on the callback thread stops at the callback: the
// run fails and the buffer is silent from there on.
TEST(DeviceCallback, AFatalAssertionStopsAtTheCallbackBoundary) {
    Live live;
    int calls = 0;
    live.rig.core->on_process = [&] {
        // The first sub-block succeeds and the second fails, so exactly the 128 frames already
        // rendered are heard and the rest of the buffer is zeroed.
        if (++calls == 2) vantel_core::fatal("a worker contract broke");
    };
    auto out = live.call<float>(2 * 300);
    EXPECT_EQ(live.rig.core->run->check(), vantel::engine::barrier::Termination::Failed);
    for (std::size_t k = 0; k < 128; ++k) ASSERT_EQ(out[2 * k], marker(k));
    for (std::size_t k = 128; k < 300; ++k) ASSERT_EQ(out[2 * k], 0.0f);
    // The failure outlasts the call in which it happened; later buffers stay silent.
    for (float v : live.call<float>(2 * 64)) ASSERT_EQ(v, 0.0f);
}

TEST(CallbackOwner, SendsTheEngineBackWhenDropped) {
    Live live;
    // Destroying the callback is the only step: the seat with its engine must be in the receiver
    // when this returns, since try_recv does not wait.
    live.cb.reset();
    auto got = live.back->try_recv();
    ASSERT_TRUE(got.ok());
    EXPECT_NE(got->engine, nullptr);
}

TEST(DeviceErrors, TextsAndRetries) {
    using device::ErrorKind;
    const char* texts[] = {
        "The requested device is temporarily busy. Another application or stream may be using it.",
        "The audio route changed. The stream was automatically rerouted to a different device.",
        "The requested audio device is not available. It may have been disconnected.",
        "The requested audio host is not available. The subsystem or daemon may not be installed or running.",
        "Invalid input or argument.",
        "Permission denied. Grant the required access and retry.",
        "Real-time scheduling was refused for the audio thread. Audio may be subject to increased latency or glitches under load.",
        "An OS resource limit was reached. Freeing resources and retrying may succeed.",
        "The stream configuration is no longer valid and must be rebuilt.",
        "The requested stream configuration is not supported by the device.",
        "The requested operation is not supported.",
        "A buffer underrun or overrun occurred.",
        "The audio backend returned an unclassified error.",
        "An error occurred.",
    };
    // The enumerators' numeric values index the table, so a kind inserted or moved must be matched
    // there and in the two conditions below. Worth retrying are the first four and the outdated
    // configuration at 8; the refused real-time scheduling at 6 and the underrun at 11 are mere
    // notices.
    for (std::uint8_t k = 0; k < 14; ++k) {
        const auto kind = static_cast<ErrorKind>(k);
        EXPECT_EQ(device::text(kind), texts[k]);
        EXPECT_EQ(device::retryable(kind), k <= 3 || k == 8) << int(k);
        EXPECT_EQ(device::is_notice(kind), k == 6 || k == 11) << int(k);
    }
    EXPECT_EQ(to_string(StreamId{3}), "StreamId(3)");
    EXPECT_EQ(to_string(TransitionId{1}), "TransitionId(1)");
    EXPECT_EQ(to_string(ClientConfiguration{48000, 2}), "ClientConfiguration { sample_rate: 48000, channels: 2 }");
    EXPECT_EQ(name(BackendOperation::Callback), "Callback");
}

TEST(StreamEvents, QueuesDropWhatDoesNotFit) {
    auto mailbox = std::make_shared<StreamMailbox>();
    StreamEvents events{mailbox};
    events.error(device::ErrorKind::DeviceBusy);
    events.error(device::ErrorKind::PermissionDenied);  // a second fault is dropped
    // An underrun is a notice and has its own queue, so the full fault queue does not block it. Of
    // the 33 sent, 32 fit and the last is dropped.
    for (int i = 0; i < 33; ++i) events.error(device::ErrorKind::Xrun);
    // The first fault is the one kept; a later one does not overwrite it.
    EXPECT_EQ(mailbox->faults.rx.pop(), device::ErrorKind::DeviceBusy);
    EXPECT_EQ(mailbox->faults.rx.pop(), std::nullopt);
    EXPECT_EQ(mailbox->notices.rx.len(), 32u);
}

TEST(TransitionId, NeverRepeats) {
    const auto a = TransitionId::next(), b = TransitionId::next();
    // The numbers are handed out one after another, so two calls in a row differ by exactly 1 as
    // long as nothing else draws one in between.
    EXPECT_EQ(b.value, a.value + 1);
    EXPECT_GE(a.value, 1u);
}
