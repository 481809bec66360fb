/*
 * Carries out requests to the engine, one per call of handle_request, and answers with a stream
 * request only for Reconfigure and Suspend. Edits aimed at a module go first to a matching arrival
 * in the pending assignment, then to the worker that owns the module, and otherwise to the garbage
 * bin. Assign, and Reconfigure with a crew, advance the generation and fill the pending slot,
 * after fold_deltas has merged any direct assignment still waiting there. Several kinds of request
 * carry a generation and are discarded when it is not the current one.
 */
#include "vantel/engine/requests.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "vantel/engine/engine_state.hpp"
#include "vantel/engine/run/crew.hpp"
#include "vantel/engine/run/handover.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"

namespace vantel::engine {

using garbage::GarbageKind;

EngineReq::~EngineReq() = default;

namespace {

// Runs in the request's constructor, so the shown name is worked out before the request is
// handled. A name already given is kept.
EngineReq::Sample named(EngineReq::Sample r) {
    if (!r.shown) r.shown = vantel_dsp::modules::sample_name(r.name);
    return r;
}

EngineReq::SlotConfig prepared(EngineReq::SlotConfig r) {
    // Must precede the room calculation, which then sees the configuration as it will be applied.
    vantel_dsp::modules::drop_undefined_chokes(r.config);
    if (!r.room) r.room = vantel_dsp::modules::kit_room_for(r.config);
    return r;
}

}  // namespace

EngineReq::EngineReq(Watch r) : req(std::move(r)) {}
EngineReq::EngineReq(Reconfigure r) : req(std::move(r)) {}
EngineReq::EngineReq(EarlyWrite r) : req(std::move(r)) {}
EngineReq::EngineReq(Suspend r) : req(std::move(r)) {}
EngineReq::EngineReq(CordCoef r) : req(std::move(r)) {}
EngineReq::EngineReq(Sample r) : req(named(std::move(r))) {}
EngineReq::EngineReq(SlotConfig r) : req(prepared(std::move(r))) {}
EngineReq::EngineReq(PatternData r) : req(std::move(r)) {}
EngineReq::EngineReq(SongData r) : req(std::move(r)) {}
EngineReq::EngineReq(Oversampling r) : req(std::move(r)) {}
EngineReq::EngineReq(Mute r) : req(std::move(r)) {}
EngineReq::EngineReq(Assign r) : req(std::move(r)) {}
EngineReq::EngineReq(EngineReq&&) noexcept = default;
EngineReq& EngineReq::operator=(EngineReq&&) noexcept = default;

std::pair<EngineReqSender, EngineReqReceiver> engine_req_queue() { return vantel_core::chan::channel<EngineReq>(); }

namespace {

using vantel_core::Overload;

// Released payloads travel to the "Garbage" thread; nothing is freed on the coordinator.
template <class T>
void release(garbage::Bin& bin, T&& value) {
    bin.retire(GarbageKind::Request, std::forward<T>(value));
}

// Bundles the parts of a discarded sample request so that they leave in a single retire.
struct SampleLeft {
    std::shared_ptr<const SampleData> sample;
    std::string name;
    std::optional<std::string> shown;
};

struct SlotConfigLeft {
    SlotConfigRef config;
    std::optional<vantel_dsp::modules::machine::KitRoom> room;
};

// The pointer leads into the pending assignment's own list, so use it before the slot or that list
// changes.
Module* pending_arrival(Engine::State& s, ModuleId m) {
    if (!s.pending) return nullptr;
    for (Module& module : s.pending->arrivals())
        if (module.id() == m) return &module;
    return nullptr;
}

std::optional<std::size_t> installed_owner(const Engine::State& s, ModuleId m) {
    auto it = s.owners.find(m);
    // An owner index beyond the signal queues counts as not installed, so callers may index
    // s.signals with the result unchecked.
    if (it == s.owners.end() || it->second >= s.signals.size()) return std::nullopt;
    return it->second;
}

// A signal that could not be sent comes back; its payload leaves through the bin.
bool forward(Engine::State& s, std::size_t worker, WorkerSignal signal) {
    auto sent = s.signals[worker].send(std::move(signal));
    if (sent.ok()) return true;
    auto back = std::move(sent).error().value;
    std::visit([&](auto& payload) { release(s.bin, std::move(payload)); }, back.signal);
    // Callers may ignore this answer, because the payload has already been retired.
    return false;
}

// Needs a pending assignment whose owner map names the module. The message is appended to those
// held for the worker that will own it, so earlier writes stay ahead of later ones.
void hold(Engine::State& s, ModuleId m, WorkerMessage message) {
    const OwnerMap& owners = s.pending->owners();
    auto it = owners.find(m);
    VANTEL_ASSERT(it != owners.end(), "no entry found for key");
    s.pending->assignment().workers.at(it->second)->held_messages.push_back(std::move(message));
}

// A newly received assignment meets the pending slot: a pending crew is a broken contract, a
// pending direct assignment is folded into the new one and handed back.
std::unique_ptr<PreparedAssignment> take_superseded(Engine::State& s, PreparedAssignment& newer) {
    if (!s.pending) return nullptr;
    PendingAssignment pending = std::move(*s.pending);
    // Empties the slot before folding; the caller then puts the newer assignment there. A null
    // result means that nothing was pending.
    s.pending.reset();
    std::unique_ptr<PreparedAssignment> old = std::move(pending).into_graph();
    fold_deltas(*old, newer, s.bin);
    return old;
}

}  // namespace

// Names a module just for the three messages that write to one. EarlyWrite asserts on the result,
// so a new kind of module write needs its own case here before it can be sent that way.
std::optional<ModuleId> written_module(const WorkerMessage& message) {
    return std::visit(Overload{[](const WorkerMessage::Param& p) -> std::optional<ModuleId> { return p.module; },
                               [](const WorkerMessage::Toggle& t) -> std::optional<ModuleId> { return t.module; },
                               [](const WorkerMessage::Layout& l) -> std::optional<ModuleId> { return l.module; },
                               [](const auto&) -> std::optional<ModuleId> { return std::nullopt; }},
                      message.v);
}

// The older assignment is being replaced while still pending, so its changes must survive in the
// newer one. Suppose `o` brings modules 5 and 6 and removes 2, while `n` brings 7 and removes 6:
// `n` ends with arrivals 5, 7 and removals 2, 6, and module 6 is retired. `o` remains as a shell
// for the caller to pass on.
void fold_deltas(PreparedAssignment& o, PreparedAssignment& n, garbage::Bin& bin) {
    std::vector<Module> kept;
    kept.reserve(o.arrivals.size() + n.arrivals.size());
    for (Module& m : o.arrivals) {
        // A module that arrived in the older assignment and is removed by the newer one has no
        // worker to go to, so it is retired here.
        if (std::find(n.removed.begin(), n.removed.end(), m.id()) != n.removed.end())
            bin.retire_module(std::move(m));
        else
            kept.push_back(std::move(m));
    }
    for (Module& m : n.arrivals) kept.push_back(std::move(m));
    o.arrivals.clear();
    std::swap(n.arrivals, kept);
    // After the swap `kept` holds the newer list's former storage with its moved-from modules;
    // retiring it keeps that release off this thread.
    bin.retire(GarbageKind::Request, std::move(kept));
    std::vector<ModuleId> removed;
    removed.reserve(o.removed.size() + n.removed.size());
    removed.insert(removed.end(), o.removed.begin(), o.removed.end());
    removed.insert(removed.end(), n.removed.begin(), n.removed.end());
    // Same exchange as for the arrivals: the merged list goes in and the old storage comes out to
    // be retired. Ids present in both lists are not merged.
    std::swap(n.removed, removed);
    bin.retire(GarbageKind::Request, std::move(removed));
    bin.retire(GarbageKind::Request, std::move(o.removed));
    o.removed = {};
    // Delay lines of the superseded assignment go with their module unless the newer one brings
    // its own; the UI prepares lines only once for each change.
    for (auto& worker : o.workers) {
        for (auto& [id, lines] : worker->delay_lines) {
            auto owner = n.owners.find(id);
            // Lines for a module that the newer assignment gives to no valid worker stay in the
            // old one and leave with it.
            if (owner == n.owners.end() || owner->second >= n.workers.size()) continue;
            auto& target = n.workers[owner->second]->delay_lines;
            const bool newer = std::any_of(target.begin(), target.end(), [&](const auto& e) { return e.first == id; });
            // The lines follow the module to its owner under the newer map, which may be a
            // different worker than before.
            if (!newer) target.emplace_back(id, std::move(lines));
        }
    }
}

std::optional<StreamRequest> handle_request(Engine::State& s, EngineReq request) {
    // Tests for equality, not order, so a request stamped with a higher generation is turned away
    // as well.
    auto stale = [&](std::uint64_t generation) { return generation != s.generation; };
    std::optional<StreamRequest> answer;
    std::visit(
        Overload{
            [&](EngineReq::Watch& w) {
                // Returns from the visitor's lambda only; the flush at the end of the function
                // still runs.
                if (stale(w.generation)) return release(s.bin, std::move(w.modules));
                VANTEL_ASSERT(
                    w.worker < s.signals.size(),
                    fmt::format("index out of bounds: the len is {} but the index is {}", s.signals.size(), w.worker));
                auto sent = s.signals[w.worker].send(
                    WorkerSignal{WorkerSignal::Control{WorkerMessage{WorkerMessage::Watch{std::move(w.modules)}}}});
                VANTEL_ASSERT(sent.ok(), "applied watch owner remains connected");
            },
            [&](EngineReq::Reconfigure& r) {
                if (r.crew) {
                    // Must be read before r.crew is moved into the pending slot. From here on,
                    // requests stamped with the previous generation are stale: after a step from 7
                    // to 8, an early write marked 7 is released.
                    s.generation = r.crew->target->generation;
                    // The superseded assignment travels inside the crew request, whereas Assign
                    // sends it to the bin.
                    if (auto old = take_superseded(s, *r.crew->target)) r.crew->superseded = std::move(old);
                    s.pending.emplace(PendingAssignment{PendingAssignment::Crew{std::move(r.crew)}});
                    answer = StreamRequest{StreamRequest::Kind::Reconfigure, r.buffer, true, r.transition};
                } else {
                    // Without a crew the pending slot and the generation stay as they are; the
                    // `false` tells the stream side that no crew comes with the change.
                    answer = StreamRequest{StreamRequest::Kind::Reconfigure, r.buffer, false, r.transition};
                }
            },
            [&](EngineReq::EarlyWrite& e) {
                if (stale(e.generation)) return release(s.bin, std::move(e.message));
                const auto m = written_module(e.message);
                VANTEL_ASSERT(m.has_value(), "coordinator controls name a module");
                // An arriving module has no installed worker yet, so the write waits with its
                // future owner. This test comes before the installed owner, so that a module found
                // among the arrivals gets the write there.
                if (pending_arrival(s, *m)) return hold(s, *m, std::move(e.message));
                if (auto w = installed_owner(s, *m)) {
                    auto sent = s.signals[*w].send(WorkerSignal{WorkerSignal::Control{std::move(e.message)}});
                    VANTEL_ASSERT(sent.ok(), "current control owner");
                    return;
                }
                // Catches a module that the pending map places although it is neither among the
                // arrivals nor owned by an installed worker.
                if (s.pending && s.pending->owners().count(*m)) return hold(s, *m, std::move(e.message));
                release(s.bin, std::move(e.message));
            },
            [&](EngineReq::Suspend& r) {
                answer = StreamRequest{StreamRequest::Kind::Suspend, 0, false, TransitionId{r.value}};
            },
            [&](EngineReq::CordCoef& c) {
                const ModuleId m = c.cord.dst.module_id;
                // The module at the cord's destination decides who gets the coefficient. There is
                // no generation test here, and a coefficient for a module found nowhere is simply
                // dropped.
                if (Module* here = pending_arrival(s, m)) {
                    (void)here->set_input_cord_coef(c.cord, c.coef);
                    return;
                }
                if (auto w = installed_owner(s, m))
                    (void)forward(s, *w, WorkerSignal{WorkerSignal::CordCoef{c.cord, c.coef}});
            },
            [&](EngineReq::Sample& r) {
                if (stale(r.generation))
                    return release(s.bin, SampleLeft{std::move(r.sample), std::move(r.name), std::move(r.shown)});
                // Unlike an early write, a sample is applied at once to an arriving module, and
                // what the call hands back goes to the bin.
                if (Module* here = pending_arrival(s, r.target))
                    return retire_leftovers(s.bin, GarbageKind::Request,
                                            vantel_dsp::modules::apply_sample(*here, std::move(r.sample),
                                                                              std::move(r.name), std::move(r.shown)));
                if (auto w = installed_owner(s, r.target)) {
                    (void)forward(s, *w,
                                  WorkerSignal{WorkerSignal::Sample{r.target, std::move(r.sample), std::move(r.name),
                                                                    std::move(r.shown)}});
                    return;
                }
                release(s.bin, SampleLeft{std::move(r.sample), std::move(r.name), std::move(r.shown)});
            },
            [&](EngineReq::SlotConfig& r) {
                if (stale(r.generation)) return release(s.bin, SlotConfigLeft{std::move(r.config), std::move(r.room)});
                // Same route as for a sample: arrival first, then installed worker, then the bin.
                if (Module* here = pending_arrival(s, r.target))
                    return retire_leftovers(
                        s.bin, GarbageKind::Request,
                        vantel_dsp::modules::apply_slot_config(*here, std::move(r.config), std::move(r.room)));
                if (auto w = installed_owner(s, r.target)) {
                    (void)forward(
                        s, *w,
                        WorkerSignal{WorkerSignal::SlotConfig{r.target, std::move(r.config), std::move(r.room)}});
                    return;
                }
                release(s.bin, SlotConfigLeft{std::move(r.config), std::move(r.room)});
            },
            [&](EngineReq::PatternData& p) {
                // The tracker keeps the new song; what it replaced, or a song no tracker takes,
                // is dropped on the garbage thread.
                if (Module* here = pending_arrival(s, p.target))
                    return s.bin.retire(
                        GarbageKind::PatternData,
                        vantel_dsp::modules::tracker_sequencer::apply_song_swap(*here, std::move(p.swap)));
                // Reached without a generation test, so whether the target is found alone decides
                // if the swap is used.
                if (auto w = installed_owner(s, p.target)) {
                    (void)forward(s, *w, WorkerSignal{WorkerSignal::PatternData{p.target, std::move(p.swap)}});
                    return;
                }
                s.bin.retire(GarbageKind::PatternData, std::move(p.swap));
            },
            [&](EngineReq::SongData& d) {
                // Each operation is routed by its own target, so one request can reach several
                // workers. Operations for the same worker are sent in list order.
                for (SongDataOp& op : d.ops) {
                    const ModuleId m = op.target();
                    if (Module* here = pending_arrival(s, m)) {
                        apply_song_data_op(here, std::move(op), s.bin);
                    } else if (auto w = installed_owner(s, m)) {
                        (void)forward(s, *w, WorkerSignal{WorkerSignal::SongData{std::move(op)}});
                    } else {
                        s.bin.retire(GarbageKind::SongDataOp, std::move(op));
                    }
                }
                // By now the operations have been moved out; retiring the vector hands over its
                // storage too.
                s.bin.retire(GarbageKind::SongDataOps, std::move(d.ops));
            },
            [&](EngineReq::Oversampling& o) { s.output.request_oversampling(o.mode); },
            [&](EngineReq::Mute& m) { s.output.set_mute(m.on); },
            [&](EngineReq::Assign& a) {
                // Advanced before the slot is refilled, as for a crew change; the assignment is
                // moved away two lines below and could not be read then.
                s.generation = a.assignment->generation;
                if (auto old = take_superseded(s, *a.assignment)) s.bin.retire(GarbageKind::Assignment, std::move(old));
                s.pending.emplace(PendingAssignment{PendingAssignment::Direct{std::move(a.assignment)}});
            }},
        request.req);
    // Runs once per request whichever branch was taken, so payloads retired above are passed on
    // before the next request is handled.
    s.bin.flush();
    return answer;
}

}  // namespace vantel::engine
