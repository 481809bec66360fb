/*
 * Moves worker ownership and assignments between the forms a crew can take. Joining turns running
 * threads back into plain owners, a retained crew lists its owners the same way in either form,
 * and PreparedCrew::create checks a change of worker count before it is installed.
 * PendingAssignment hides whether the assignment stands alone or is the target inside a prepared
 * crew.
 */
#include "vantel/engine/run/crew.hpp"

#include <algorithm>

#include "vantel/crash/crash.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/thread.hpp"

namespace vantel::engine {

std::vector<WorkerOwner> Crew::join(std::vector<WorkerThread>& threads, std::chrono::nanoseconds limit) {
    // Joining only finished threads keeps a stuck worker from hanging the thread that takes the
    // engine back.
    vantel_core::wait_until_done(
        [&] { return std::all_of(threads.begin(), threads.end(), [](const WorkerThread& t) { return t.finished(); }); },
        std::chrono::steady_clock::now() + limit,
        [] { crash::fatal("DSP worker did not return ownership before the shutdown deadline"); });
    std::vector<WorkerOwner> owners;
    owners.reserve(threads.size());
    for (WorkerThread& t : threads) owners.push_back(t.join());
    threads.clear();
    return owners;
}

std::size_t RetainedCrew::size() const {
    if (const auto* h = std::get_if<Helpers>(&crew)) return h->owners.size();
    return 1;
}

// The pointers lead into the variant itself, so they hold only while crew and its owners vector
// stay unchanged.
std::vector<WorkerOwner*> RetainedCrew::owners() {
    std::vector<WorkerOwner*> out;
    if (auto* solo = std::get_if<Solo>(&crew)) {
        out.push_back(&solo->owner);
    } else {
        for (WorkerOwner& o : std::get<Helpers>(crew).owners) out.push_back(&o);
    }
    return out;
}

std::unique_ptr<PreparedCrew> PreparedCrew::create(count::WorkerCount size, std::unique_ptr<PreparedAssignment> target,
                                                   std::vector<ControlFence> fences) {
    const std::size_t n = size.count();
    // The larger crew decides: going from four workers to two, with four fences, still takes a
    // target of four entries, and so does going from two to four.
    VANTEL_ASSERT(target != nullptr && target->workers.size() == std::max(fences.size(), n),
                  "installation includes every old and target owner");
    // In that shrinking case modules may sit only on workers 0 and 1; the entries of the leaving
    // workers exist but own nothing.
    for (const auto& [module, worker] : target->owners)
        VANTEL_ASSERT(worker < n, "every module belongs to a target owner");
    auto crew = std::make_unique<PreparedCrew>();
    crew->fences = std::move(fences);
    crew->target = std::move(target);
    crew->size = size;
    return crew;
}

PreparedAssignment& PendingAssignment::assignment() {
    if (auto* d = std::get_if<Direct>(&pending)) return *d->assignment;
    return *std::get<Crew>(pending).crew->target;
}

std::vector<Module>& PendingAssignment::arrivals() { return assignment().arrivals; }

// The cast only lets const callers share the lookup in assignment(), which changes nothing itself.
const OwnerMap& PendingAssignment::owners() const { return const_cast<PendingAssignment*>(this)->assignment().owners; }

SubBlockPreset PendingAssignment::preset() const {
    return const_cast<PendingAssignment*>(this)->assignment().storage.preset;
}

std::unique_ptr<PreparedAssignment> PendingAssignment::into_graph() && {
    auto* d = std::get_if<Direct>(&pending);
    // Moving the assignment out leaves a Direct with a null pointer, so no other accessor may be
    // called on this object afterwards.
    VANTEL_ASSERT(d != nullptr, "crew installation requires exclusive runtime ownership");
    return std::move(d->assignment);
}

}  // namespace vantel::engine
