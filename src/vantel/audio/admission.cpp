/*
 * Runs a four-state gate that decides whether graphs may go out and where control writes wait.
 * Closing leads to Applied or Rejected once an outcome with the same transition arrives, and
 * dispatching from Applied opens the gate again. The held writes are moved from state to state, so
 * a second close or a suspension does not lose them. Outcomes pass a stream check first, which
 * keeps a late report from an older stream from moving the gate.
 */
#include "vantel/audio/admission.hpp"

#include "vantel/audio/runtime.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::audio::runtime {

namespace {

// Null only for Open. The pointer leads into the variant, so it must not be used after the state
// is replaced.
AdmissionState::Pending* pending_of(AdmissionState& s) {
    return std::visit(
        [](auto& x) -> AdmissionState::Pending* {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, AdmissionState::Open>)
                return nullptr;
            else
                return &x;
        },
        s.v);
}

}  // namespace

void AudioAdmission::close(engine::TransitionId transition, engine::BufferFrames buffer,
                           engine::count::WorkerCount workers) {
    std::vector<HeldWrite> writes;
    // Taken out before the assignment below destroys the old state; a repeated close thus keeps
    // earlier writes in order.
    if (auto* p = pending_of(state_)) writes = std::move(p->pending_writes);
    state_.v = AdmissionState::Closed{{std::move(writes), transition, buffer, workers}};
}

bool AudioAdmission::applied(std::optional<engine::TransitionId> transition) {
    // Open and Applied have nothing left to wait for, so they report success whatever the
    // transition.
    if (!holds_graphs()) return true;
    auto* p = pending_of(state_);
    if (!transition || *transition != p->transition) return false;
    state_.v = AdmissionState::Applied{std::move(*p)};
    return true;
}

void AudioAdmission::rejected(std::optional<engine::TransitionId> transition, engine::BufferFrames buffer,
                              engine::count::WorkerCount workers) {
    if (holds_graphs()) {
        auto* p = pending_of(state_);
        // While a request is outstanding only its own transition can reject it, and the buffer and
        // worker count recorded by close stay in force over the arguments.
        if (transition && *transition == p->transition) state_.v = AdmissionState::Rejected{std::move(*p)};
        return;
    }
    VANTEL_ASSERT(transition.has_value(), "device suspension has an identity");
    std::vector<HeldWrite> writes;
    if (auto* p = pending_of(state_)) writes = std::move(p->pending_writes);
    state_.v = AdmissionState::Rejected{{std::move(writes), *transition, buffer, workers}};
}

// Open gives no value, whereas Applied gives a list that may be empty; the caller takes over the
// writes and the gate opens.
std::optional<std::vector<HeldWrite>> AudioAdmission::dispatched() {
    VANTEL_ASSERT(!holds_graphs(), "a pending cut cannot dispatch a graph");
    auto* applied = std::get_if<AdmissionState::Applied>(&state_.v);
    if (!applied) return std::nullopt;
    auto writes = std::move(applied->pending_writes);
    state_.v = AdmissionState::Open{};
    return writes;
}

bool AudioAdmission::admit_stream(engine::StreamId stream) {
    // An equal id passes, since one stream can report several outcomes.
    if (newest_stream_ && stream < *newest_stream_) return false;
    newest_stream_ = stream;
    return true;
}

void AudioAdmission::outcome(const AudioOutcome& outcome, engine::count::WorkerCount in_force) {
    const engine::StreamId stream = std::visit([](const auto& o) { return o.stream; }, outcome.value);
    if (!admit_stream(stream)) return;
    if (auto* r = std::get_if<AudioOutcome::Resumed>(&outcome.value)) {
        (void)applied(r->transition);
    } else if (auto* s = std::get_if<AudioOutcome::Suspended>(&outcome.value)) {
        rejected(s->transition, s->buffer, in_force);
    }
}

bool AudioAdmission::holds_graphs() const noexcept {
    return std::holds_alternative<AdmissionState::Closed>(state_.v) ||
           std::holds_alternative<AdmissionState::Rejected>(state_.v);
}

// Applied also returns its list, although graphs may already go out: writes keep queuing until
// dispatched hands them over.
std::vector<HeldWrite>* AudioAdmission::hold_back() noexcept {
    auto* p = pending_of(state_);
    return p ? &p->pending_writes : nullptr;
}

}  // namespace vantel::audio::runtime
