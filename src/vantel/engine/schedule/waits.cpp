// Cross-worker waits: before an element runs, its worker waits for every socket that another
// worker produces for it, except where an earlier wait on the same worker already implies it.
#include <set>
#include <unordered_set>
#include <vector>

#include "vantel/engine/schedule/assignment.hpp"
#include "vantel/engine/schedule/checks.hpp"

namespace vantel::engine {

namespace {
std::span<const ModuleId> members_of(const Element& e) { return {e.modules.data(), e.modules.size()}; }
}  // namespace

void FullAssignment::compute_waits() {
    std::vector<std::vector<TaskWait>> result(workers.size());
    // The worker of every element is the one whose list holds it, as the owners say of its
    // modules; an element without modules has none.
    std::vector<std::size_t> element_workers(work_graph.elements.size(), WorkGraph::kNoWorker);
    for (std::size_t w = 0; w < workers.size(); ++w)
        for (const Element& e : workers[w])
            if (!e.modules.empty() && e.id < element_workers.size()) element_workers[e.id] = w;
    for (std::size_t w = 0; w < workers.size(); ++w) {
        std::vector<TaskWait>& list = result[w];
        std::vector<bool> covered(work_graph.elements.size());
        std::vector<ElementId> pending;
        for (std::size_t pos = 0; pos < workers[w].size(); ++pos) {
            const Element& e = workers[w][pos];
            const auto parents = work_graph.reduced_cross_thread_parents(e.id, w, element_preds, element_workers);
            std::unordered_set<ModuleId> linked;
            for (ElementId p : parents) {
                check_index(p, work_graph.elements.size());
                if (covered[p]) continue;
                const auto producers = graph.dependences(members_of(work_graph.elements[p]), members_of(e));
                // Every pair at one position is awaited before the element runs, so the order
                // of the producers within it does not matter; sorting keeps the lists stable.
                std::set<ModuleId> ordered(producers.begin(), producers.end());
                for (ModuleId m : ordered) {
                    if (!linked.insert(m).second) continue;
                    for (ModuleId c : e.modules) {
                        auto socket = cord_sockets.find({m, c});
                        if (socket != cord_sockets.end()) {
                            list.push_back(TaskWait{pos, socket->second});
                            break;
                        }
                    }
                }
                // p and everything upstream of it are complete once p's wait has passed.
                pending.assign(1, p);
                covered[p] = true;
                while (!pending.empty()) {
                    const ElementId at = pending.back();
                    pending.pop_back();
                    if (!element_preds.contains(at)) continue;
                    for (ElementId up : element_preds.at(at)) {
                        check_index(up, covered.size());
                        if (!covered[up]) {
                            covered[up] = true;
                            pending.push_back(up);
                        }
                    }
                }
            }
        }
    }
    waits = std::move(result);
}

}  // namespace vantel::engine
