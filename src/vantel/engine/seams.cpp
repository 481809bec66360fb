#include "vantel/engine/seams.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vantel/engine/checks.hpp"

namespace vantel::engine {

std::size_t preset_samples(SubBlockPreset preset) {
    return static_cast<std::size_t>(vantel_dsp::buffer::samples(preset));
}

SubBlockPreset preset_from_byte(std::uint8_t byte) {
    VANTEL_ASSERT(byte <= 2, "sub-block preset bytes are 0, 1 or 2");
    return static_cast<SubBlockPreset>(byte);
}

void fatal_unequal(std::size_t left, std::size_t right, const std::string& sentence) {
    vantel_core::fatal(fmt::format("assertion `left == right` failed: {}\n  left: {}\n right: {}",
                                   sentence, left, right));
}

void fatal_out_of_bounds(std::size_t index, std::size_t len) {
    vantel_core::fatal(
        fmt::format("index out of bounds: the len is {} but the index is {}", len, index));
}

namespace {
std::atomic<std::uint64_t> next_incarnation{1};
}  // namespace

Module::Module(ModuleId id, std::unique_ptr<ModuleBody> body)
    : id_(id),
      incarnation_(next_incarnation.fetch_add(1, std::memory_order_relaxed)),
      body_(std::move(body)) {}

void ControlCut::acknowledge() {
    VANTEL_ASSERT(!flag_->exchange(true, std::memory_order_acq_rel),
                  "a control cut is acknowledged once");
}

std::pair<ControlFence, ControlCut> ControlFence::prepare() {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    ControlFence fence;
    fence.flag_ = flag;
    return {std::move(fence), ControlCut(std::move(flag))};
}

const char* termination_name(Termination t) noexcept {
    return t == Termination::Failed ? "Failed" : "Stopped";
}

std::optional<Termination> RunState::termination() const {
    switch (outcome_.load(std::memory_order_acquire)) {
        case 0: return std::nullopt;
        case 1: return Termination::Stopped;
        case 2: return Termination::Failed;
        default:
            vantel_core::fatal(
                "internal error: entered unreachable code: only typed terminal outcomes are stored");
    }
}

void RunState::end(Termination t) noexcept {
    const auto want = static_cast<std::uint8_t>(t);
    std::uint8_t seen = outcome_.load(std::memory_order_acquire);
    while (seen < want &&
           !outcome_.compare_exchange_weak(seen, want, std::memory_order_acq_rel,
                                           std::memory_order_acquire)) {
    }
}

std::vector<Barrier> Barrier::group(std::size_t participants) {
    auto meet = std::make_shared<Meet>();
    meet->participants = participants;
    std::vector<Barrier> handles(participants);
    for (Barrier& b : handles) b.meet_ = meet;
    return handles;
}

Outcome Barrier::wait(RunState& run) const {
    VANTEL_ASSERT(meet_ != nullptr, "a barrier handle belongs to a rendezvous");
    using namespace std::chrono;
    std::unique_lock lock(meet_->mutex);
    const std::uint64_t generation = meet_->generation;
    if (++meet_->arrived == meet_->participants) {
        meet_->arrived = 0;
        ++meet_->generation;
        meet_->cv.notify_all();
        return std::nullopt;
    }
    const auto give_up = steady_clock::now() + seconds(5);
    while (meet_->generation == generation) {
        if (auto t = run.termination()) return t;
        if (steady_clock::now() >= give_up) {
            run.end(Termination::Failed);
            return run.termination();
        }
        meet_->cv.wait_for(lock, milliseconds(1));
    }
    return std::nullopt;
}

Outcome RenderRole::wait(RunState& run) const {
    VANTEL_ASSERT(active, "a dormant worker cannot receive a render start");
    return barrier.wait(run);
}

RenderGroup RenderGroup::prepare(const std::vector<std::size_t>& counts) {
    RenderGroup group;
    for (std::size_t w = 0; w < counts.size(); ++w)
        if (counts[w] != 0) group.useful.push_back(w);
    group.roles.resize(counts.size());
    if (group.useful.empty()) return group;
    // Participant 0 is the coordinator; the useful workers follow in worker order.
    group.participants = group.useful.size() + 1;
    auto handles = Barrier::group(group.participants);
    group.coordinator = handles[0];
    std::size_t next = 1;
    for (std::size_t w = 0; w < counts.size(); ++w)
        if (counts[w] != 0) {
            group.roles[w] = RenderRole{true, next, handles[next]};
            ++next;
        }
    return group;
}

}  // namespace vantel::engine
