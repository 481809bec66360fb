/*
 * Drives the gate that holds parameter writes back while an audio stream is being changed. Closing
 * it names a transition; only an outcome carrying that transition moves it on, to Applied on
 * success or to Rejected on failure, and a rejected gate can still be applied later. Writes queued
 * through hold_back survive these moves and come out of dispatched, which also reopens the gate.
 * The tests call the steps directly at first, then through whole outcomes, where the stream's
 * number decides whether an outcome is heard.
 */
#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"
#include "vantel/audio/admission.hpp"
#include "vantel/audio/runtime.hpp"

namespace {

using namespace vantel::audio::runtime;
using vantel::engine::BufferFrames;
using vantel::engine::StreamId;
using vantel::engine::TransitionId;
using vantel::engine::count::WorkerCount;
using vantel_dsp::WorkerMessage;

const WorkerCount kTwo{1};

// The module and the value are fixed, so the parameter number alone identifies a write when its
// order is checked afterwards.
HeldWrite held(std::uint64_t generation, std::uint64_t param) {
    return {generation,
            WorkerMessage{WorkerMessage::Param{vantel_core::ids::ModuleId{1}, vantel_core::param::ParamId{param},
                                               vantel_core::param::ParamValue::F32{0}}}};
}

// Every write must hold a Param message, as those built by held do; std::get throws on another
// kind.
std::vector<std::uint64_t> params_of(const std::vector<HeldWrite>& writes) {
    std::vector<std::uint64_t> out;
    for (const auto& [g, m] : writes) out.push_back(std::get<WorkerMessage::Param>(m.v).param.value);
    return out;
}

template <class S>
bool in(const AudioAdmission& a) {
    return std::holds_alternative<S>(a.state().v);
}

TEST(AudioAdmission, AppliedReconfigurationReleasesHeldWritesInOrder) {
    AudioAdmission a;
    a.close(TransitionId{5}, BufferFrames::N256, kTwo);
    ASSERT_NE(a.hold_back(), nullptr);
    a.hold_back()->push_back(held(3, 1));
    a.hold_back()->push_back(held(3, 2));
    // Neither another transition nor a missing one satisfies a gate waiting for 5. Both calls
    // return false and leave the state Closed.
    EXPECT_FALSE(a.applied(TransitionId{4}));
    EXPECT_FALSE(a.applied(std::nullopt));
    EXPECT_TRUE(in<AdmissionState::Closed>(a));
    // Dispatching is allowed only after the transition applied; asking earlier is a broken
    // contract and ends in a fatal assertion, not an empty result.
    EXPECT_FATAL((void)a.dispatched(), "a pending cut cannot dispatch a graph");
    EXPECT_TRUE(a.applied(TransitionId{5}));
    EXPECT_TRUE(in<AdmissionState::Applied>(a));
    const auto writes = a.dispatched();
    ASSERT_TRUE(writes.has_value());
    EXPECT_EQ(params_of(*writes), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_TRUE(a.is_open());
    // Dispatching handed over the writes and opened the gate, so a second call has nothing to
    // give.
    EXPECT_EQ(a.dispatched(), std::nullopt);
}

TEST(AudioAdmission, FailedReconfigurationHoldsUntilTheDevicePlaysAgain) {
    AudioAdmission a;
    a.close(TransitionId{5}, BufferFrames::N256, kTwo);
    a.hold_back()->push_back(held(1, 9));
    a.rejected(TransitionId{6}, BufferFrames::N64, kTwo);  // not the one waited for
    EXPECT_TRUE(in<AdmissionState::Closed>(a));
    a.rejected(TransitionId{5}, BufferFrames::N64, kTwo);
    EXPECT_TRUE(in<AdmissionState::Rejected>(a));
    EXPECT_TRUE(a.holds_graphs());
    EXPECT_FATAL((void)a.dispatched(), "a pending cut cannot dispatch a graph");
    // The rejected gate still waits under transition 5, so the same number applies it once the
    // device plays, and write 9 is still there.
    EXPECT_TRUE(a.applied(TransitionId{5}));
    EXPECT_EQ(params_of(*a.dispatched()), (std::vector<std::uint64_t>{9}));
}

TEST(AudioAdmission, DeviceFaultWhileOpenRejectsUnderItsOwnTransition) {
    AudioAdmission a;
    // A fresh gate has no transition to wait for, so the first stream arrives without one and
    // leaves the gate open.
    EXPECT_TRUE(a.applied(std::nullopt));  // the first stream
    EXPECT_TRUE(a.is_open());
    // An open gate has no pending transition to borrow, so a fault must bring its own; otherwise
    // no later success could be matched to it.
    EXPECT_FATAL(a.rejected(std::nullopt, BufferFrames::N64, kTwo), "device suspension has an identity");
    a.rejected(TransitionId{8}, BufferFrames::N128, kTwo);
    ASSERT_TRUE(in<AdmissionState::Rejected>(a));
    EXPECT_EQ(std::get<AdmissionState::Rejected>(a.state().v).buffer, BufferFrames::N128);
    EXPECT_TRUE(a.applied(TransitionId{8}));
    EXPECT_TRUE(in<AdmissionState::Applied>(a));
    // A fault after the transition applied keeps the writes not yet dispatched.
    a.hold_back()->push_back(held(2, 4));
    a.rejected(TransitionId{9}, BufferFrames::N128, kTwo);
    EXPECT_TRUE(a.applied(TransitionId{9}));
    EXPECT_EQ(params_of(*a.dispatched()), (std::vector<std::uint64_t>{4}));
}

TEST(AudioAdmission, ClosingAgainKeepsTheWritesAndWaitsForTheNewTransition) {
    AudioAdmission a;
    a.close(TransitionId{1}, BufferFrames::N64, kTwo);
    a.hold_back()->push_back(held(1, 1));
    // The second close replaces the awaited transition but not the queue, so success for 1 now
    // comes too late and only 2 releases the write.
    a.close(TransitionId{2}, BufferFrames::N512, kTwo);
    EXPECT_FALSE(a.applied(TransitionId{1}));
    EXPECT_TRUE(a.applied(TransitionId{2}));
    EXPECT_EQ(params_of(*a.dispatched()), (std::vector<std::uint64_t>{1}));
}

TEST(AudioAdmission, OutcomesOfOlderStreamsAreIgnored) {
    AudioAdmission a;
    EXPECT_TRUE(a.admit_stream(StreamId{5}));
    EXPECT_FALSE(a.admit_stream(StreamId{4}));
    // The same number is admitted again because one stream can report several outcomes; only a
    // lower one is refused.
    EXPECT_TRUE(a.admit_stream(StreamId{5}));
    EXPECT_TRUE(a.admit_stream(StreamId{6}));
    EXPECT_EQ(a.newest_stream(), StreamId{6});
}

AudioOutcome resumed(std::uint64_t stream, std::optional<TransitionId> t) {
    AudioOutcome o;
    AudioOutcome::Resumed r{};
    r.stream = StreamId{stream};
    r.transition = t;
    o.value = std::move(r);
    return o;
}

AudioOutcome suspended(std::uint64_t stream, TransitionId t) {
    AudioOutcome o;
    AudioOutcome::Suspended r{};
    r.stream = StreamId{stream};
    r.transition = t;
    // Differs on purpose from the N256 that the test below asks for, so that it can tell which of
    // the two sizes the gate kept.
    r.buffer = BufferFrames::N1024;
    o.value = std::move(r);
    return o;
}

TEST(AudioAdmission, OutcomesMoveTheGateUnlessTheirStreamIsOlder) {
    AudioAdmission a;
    a.outcome(resumed(1, std::nullopt), kTwo);
    EXPECT_TRUE(a.is_open());
    a.close(TransitionId{3}, BufferFrames::N256, kTwo);
    a.outcome(suspended(5, TransitionId{3}), kTwo);
    ASSERT_TRUE(in<AdmissionState::Rejected>(a));
    EXPECT_EQ(std::get<AdmissionState::Rejected>(a.state().v).buffer, BufferFrames::N256)
        << "the fields of the request are kept";
    // The transition matches, so the stream number alone makes this outcome void: 4 is below the 5
    // already seen.
    a.outcome(resumed(4, TransitionId{3}), kTwo);  // older than stream 5
    EXPECT_TRUE(in<AdmissionState::Rejected>(a));
    AudioOutcome notice;
    notice.value = AudioOutcome::Notice{{}, StreamId{6}};
    // A notice reports something without deciding the transition, so even one from a newer stream
    // leaves the gate Rejected.
    a.outcome(notice, kTwo);
    EXPECT_TRUE(in<AdmissionState::Rejected>(a));
    a.outcome(resumed(6, TransitionId{3}), kTwo);
    EXPECT_TRUE(in<AdmissionState::Applied>(a));
}

}  // namespace
