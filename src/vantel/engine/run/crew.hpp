#pragma once
// The engine's workers in their three forms (none, one run inline by the coordinator, one
// thread each), what a suspension keeps of them, the assignment that waits for installation,
// and the bundle the UI prepares for a change of the worker count.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "vantel/engine/run/count.hpp"
#include "vantel/engine/run/names.hpp"
#include "vantel/engine/run/worker_thread.hpp"
#include "vantel/engine/schedule/assignment.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::engine {

struct Crew {
    struct Vacant {};
    struct Solo {
        WorkerOwner owner;
    };
    struct Threaded {
        std::vector<WorkerThread> threads;
        std::optional<RenderGroup> render_group;
        Barrier crew_barrier;  // the coordinator's participant
        // Whether the render group's lenders (its one useful worker, or every useful worker of a
        // group that runs inline) have lent themselves to the coordinator: set once they have
        // rendered a block under their lent roles, cleared by every installation.
        bool lent = false;
    };
    std::variant<Vacant, Solo, Threaded> crew = Vacant{};

    // Takes every thread of the list back, in worker order; each has been told to stop. Ends the
    // program when a thread does not return within `limit`.
    static std::vector<WorkerOwner> join(std::vector<WorkerThread>& threads,
                                         std::chrono::nanoseconds limit = std::chrono::seconds(5));
};

struct RetainedCrew {
    struct Solo {
        WorkerOwner owner;
    };
    struct Helpers {
        std::vector<WorkerOwner> owners;
    };
    std::variant<Solo, Helpers> crew;

    std::size_t size() const;
    // The owners in worker order, whatever the form.
    std::vector<WorkerOwner*> owners();
};

struct PreparedCrew {
    std::vector<ControlFence> fences;
    std::unique_ptr<PreparedAssignment> target;
    std::unique_ptr<PreparedAssignment> superseded;
    count::WorkerCount size;

    // On the UI thread: checks that the target covers every old and new worker and places no
    // module beyond the new crew.
    static std::unique_ptr<PreparedCrew> create(count::WorkerCount size, std::unique_ptr<PreparedAssignment> target,
                                                std::vector<ControlFence> fences);
};

struct PendingAssignment {
    struct Direct {
        std::unique_ptr<PreparedAssignment> assignment;
    };
    struct Crew {
        std::unique_ptr<PreparedCrew> crew;
    };
    std::variant<Direct, Crew> pending;

    // The modules it brings: a crew's are those of its target.
    std::vector<Module>& arrivals();
    const OwnerMap& owners() const;
    PreparedAssignment& assignment();
    SubBlockPreset preset() const;
    // The assignment of a direct one; a crew here is a broken contract.
    std::unique_ptr<PreparedAssignment> into_graph() &&;
};

// What a crew change hands to the UI: the endpoints of the added workers, the new routing and
// the two crew sizes.
struct CrewConfiguration {
    std::vector<ViewEventConsumer> view_events;
    std::vector<ControlSender> controls;
    OwnerMap routing;
    count::WorkerCount size;
    count::WorkerCount previous;
};

}  // namespace vantel::engine
