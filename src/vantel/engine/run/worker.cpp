#include "vantel/engine/run/worker.hpp"

#include "vantel/engine/run/handover.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "vantel/engine/run/scc.hpp"
#include "vantel/engine/schedule/checks.hpp"
#include "vantel_core/overload.hpp"
#include "vantel_core/prefetch.hpp"
#include "vantel_core/spin.hpp"
#include "vantel_dsp/modules/whole_blocks.hpp"

namespace vantel::engine {

namespace {

using vantel_core::Overload;

static_assert(sizeof(Module) <= garbage::Owned::kInline, "a retired module travels without an allocation");

// What a worker retires besides installed assignments and their queues: consumed messages,
// signal payloads, coupling cells and id lists. They are all leftovers of the worker's own
// installation and signal work.
template <class T>
void retire_leftover(Bin& bin, T&& value) {
    bin.retire(GarbageKind::WorkerAssignment, std::forward<T>(value));
}

// A consumed message may own memory (a cut's flag, a text value); the bin frees it.
void retire_message(WorkerMessage&& message, Bin& bin) {
    const bool owning = std::visit(
        Overload{[](const WorkerMessage::Cut&) { return true; },
                 [](const WorkerMessage::Param& p) { return p.value.is<ParamValue::Str>(); },
                 [](const WorkerMessage::Layout& p) { return p.value.is<ParamValue::Str>(); },
                 [](const WorkerMessage::Watch&) { return true; }, [](const WorkerMessage::Toggle&) { return false; }},
        message.v);
    if (owning) retire_leftover(bin, std::move(message));
}

// The readers coupled so far, ascending, in room prepared with the assignment.
void add_coupled(std::vector<ModuleId>& coupled, ModuleId reader) {
    auto at = std::lower_bound(coupled.begin(), coupled.end(), reader);
    if (at != coupled.end() && *at == reader) return;
    VANTEL_ASSERT(coupled.size() < coupled.capacity(), "coupled readers have prepared room");
    coupled.insert(at, reader);
}

// Lists, in population order, the members whose kind records readings after a block, in the
// room `readers` already has; false, with the list left empty, when the room is too small.
bool list_readers(Population& population, std::vector<std::uint32_t>& readers) {
    readers.clear();
    const Module* members = population.begin();
    for (std::size_t i = 0; i < population.size(); ++i) {
        if (!members[i].reads_block()) continue;
        if (readers.size() == readers.capacity()) {
            readers.clear();
            return false;
        }
        readers.push_back(static_cast<std::uint32_t>(i));
    }
    return true;
}

void keep_history(std::vector<std::pair<ModuleId, SCCStruct>>& history, SCCStruct&& group, const char* room_sentence) {
    VANTEL_ASSERT(!group.members.empty(), "feedback groups have members");
    VANTEL_ASSERT(history.size() < history.capacity(), room_sentence);
    const ModuleId first = group.members.front();
    for (const auto& entry : history) VANTEL_ASSERT(entry.first != first, "SCC tasks must have disjoint members");
    history.emplace_back(first, std::move(group));
}

}  // namespace

bool socket_ready(const BufferPool& pool, RailSocket socket) {
    // A probe that gives up at once turns the pool's wait into a single look at the flag.
    return pool.wait_ready(socket, [] { return 1; }) == vantel_dsp::buffer::WaitOutcome::Ready;
}

Outcome wait_parking(const BufferPool& pool, RailSocket socket, RunState& run, std::chrono::nanoseconds poll) {
    const auto poll_end = std::chrono::steady_clock::now() + poll;
    vantel_core::poll_until(poll_end, [&] { return pool.is_ready(socket) || run.check().has_value(); });
    for (;;) {
        if (auto term = run.check()) return term;
        // Slices of 1 ms: an ended run is noticed without a wake-up path of its own.
        if (pool.is_ready(socket) || pool.park_until_ready(socket, std::chrono::milliseconds(1))) return std::nullopt;
    }
}

std::optional<WorkerMessage> apply_worker_message(WorkerMessage message, Population& population,
                                                  WorkerSmoother& smoother, Bin& bin) {
    return std::visit(Overload{[&](WorkerMessage::Cut& f) -> std::optional<WorkerMessage> {
                                   std::move(f.cut).acknowledge();
                                   retire_message(std::move(message), bin);
                                   return std::nullopt;
                               },
                               [&](WorkerMessage::Param& p) -> std::optional<WorkerMessage> {
                                   Module* m = population.get_mut(p.module);
                                   if (!m) return std::move(message);
                                   if (const auto* f = p.value.get_if<ParamValue::F32>())
                                       smoother.set_target(p.module, p.param, f->value, population);
                                   else
                                       m->apply_write(p.param, p.value);
                                   retire_message(std::move(message), bin);
                                   return std::nullopt;
                               },
                               [&](WorkerMessage::Toggle& t) -> std::optional<WorkerMessage> {
                                   Module* m = population.get_mut(t.module);
                                   if (!m) return std::move(message);
                                   m->set_toggle(t.toggle, t.state);
                                   return std::nullopt;
                               },
                               [&](WorkerMessage::Layout& l) -> std::optional<WorkerMessage> {
                                   Module* m = population.get_mut(l.module);
                                   if (!m) return std::move(message);
                                   m->set_layout_param(l.param, l.value);
                                   retire_message(std::move(message), bin);
                                   return std::nullopt;
                               },
                               [&](WorkerMessage::Watch& w) -> std::optional<WorkerMessage> {
                                   std::optional<WatchSet> old =
                                       population.set_watched(std::optional<WatchSet>(std::move(w.watched)));
                                   if (old) retire_leftover(bin, std::move(old));
                                   retire_message(std::move(message), bin);
                                   return std::nullopt;
                               }},
                      message.v);
}

void apply_song_data_op(Module* target, SongDataOp op, Bin& bin) {
    // What an operation replaces, and an operation nothing takes, go to the garbage thread whole.
    if (SongDataConsumer* consumer = target ? target->song_data_consumer() : nullptr) {
        if (auto* tracks = std::get_if<SongDataOp::SetTracks>(&op.op)) {
            bin.retire(GarbageKind::Tracks, consumer->set_tracks(vantel_dsp::song_data::TrackList{
                                                std::move(tracks->tracks), std::move(tracks->loops)}));
        } else if (auto* cue = std::get_if<SongDataOp::SetTransportCue>(&op.op)) {
            const std::uint8_t role = cue->passive ? 1 : 0;
            bin.retire(GarbageKind::TransportCue, consumer->set_transport_cue(std::move(cue->cue), role));
        }
    }
    bin.retire(GarbageKind::SongDataOp, std::move(op));
}

Worker::Worker(std::size_t index_, std::shared_ptr<RunState> run_state_, std::shared_ptr<BufferPool> pool_,
               std::shared_ptr<ViewBufferPool> view_buffers_, Bin bin_, ViewEventProducer view_events_)
    : smoother(44100.0f),
      bin(std::move(bin_)),
      run_state(std::move(run_state_)),
      pool(std::move(pool_)),
      view_events(std::move(view_events_)),
      view_buffers(std::move(view_buffers_)),
      index(index_) {
    deferred.reserve(kDeferredRoom);
    const Instant now = std::chrono::steady_clock::now();
    start.block_start = start.run_start = start.reading_start = now;
}

void Worker::apply_control(WorkerMessage message) {
    if (auto back = apply_worker_message(std::move(message), population, smoother, bin))
        deferred.push_back(std::move(*back));
}

void Worker::drain_control(ControlReceiver& control) {
    for (;;) {
        auto got = control.try_recv();
        if (!got.ok()) return;
        apply_control(std::move(got).value());
    }
}

Outcome Worker::apply_signals(SignalReceiver& signals, ControlReceiver* control) {
    if (auto t = run_state->check()) return t;
    bin.flush();
    for (;;) {
        auto got = signals.try_recv();
        if (!got.ok()) return std::nullopt;
        if (auto t = run_state->check()) return t;
        WorkerSignal signal = std::move(got).value();
        if (auto* install = std::get_if<WorkerSignal::Install>(&signal.signal)) {
            if (control) drain_control(*control);
            if (auto t = this->install(std::move(install->assignment))) return t;
            continue;
        }
        handle(std::move(signal));
    }
}

void Worker::handle(WorkerSignal signal) {
    std::visit(Overload{[&](WorkerSignal::Control& c) { apply_control(std::move(c.message)); },
                        [&](WorkerSignal::CordCoef& c) {
                            if (Module* m = population.get_mut(c.cord.dst.module_id))
                                (void)m->set_input_cord_coef(c.cord, c.coef);
                        },
                        // What the hand-overs replace, or find no module for, is retired, never freed here.
                        [&](WorkerSignal::Sample& s) {
                            if (Module* m = population.get_mut(s.target)) {
                                retire_leftovers(bin, GarbageKind::WorkerAssignment,
                                                 vantel_dsp::modules::apply_sample(
                                                     *m, std::move(s.sample), std::move(s.name), std::move(s.shown)));
                            } else {
                                retire_leftover(bin, std::move(s));
                            }
                        },
                        [&](WorkerSignal::SlotConfig& s) {
                            if (Module* m = population.get_mut(s.target)) {
                                retire_leftovers(
                                    bin, GarbageKind::WorkerAssignment,
                                    vantel_dsp::modules::apply_slot_config(*m, std::move(s.config), std::move(s.room)));
                            } else {
                                retire_leftover(bin, std::move(s));
                            }
                        },
                        [&](WorkerSignal::PatternData& p) {
                            if (Module* m = population.get_mut(p.target)) {
                                bin.retire(
                                    GarbageKind::PatternData,
                                    vantel_dsp::modules::tracker_sequencer::apply_song_swap(*m, std::move(p.swap)));
                            } else {
                                bin.retire(GarbageKind::PatternData, std::move(p.swap));
                            }
                        },
                        [&](WorkerSignal::SongData& s) {
                            apply_song_data_op(population.get_mut(s.op.target()), std::move(s.op), bin);
                        },
                        [&](WorkerSignal::Retire& r) {
                            for (ModuleId id : r.ids) {
                                smoother.remove_module(id);
                                if (auto m = population.remove(id)) bin.retire_module(std::move(*m));
                            }
                            retire_leftover(bin, std::move(r.ids));
                        },
                        [&](WorkerSignal::SampleRate& r) {
                            smoother.set_sample_rate(r.rate);
                            for (Module& m : population) m.set_sample_rate(r.rate);
                        },
                        [&](WorkerSignal::Install& i) { (void)install(std::move(i.assignment)); }},
               signal.signal);
}

namespace {

// The steps of an installation, in their order. Each only moves what the UI thread prepared.

// Arrivals join the live population first, so that they leave it like any other member; the
// ramps settle on the old population and take the prepared storage.
IndexedPopulation admit_arrivals(Worker& w, WorkerAssignment& a) {
    w.population.make_room(a.population, a.population.size());
    a.population.drain_arrivals([&](Module m) { w.population.insert(std::move(m)); });
    IndexedPopulation members = a.population.begin_membership();

    w.smoother.settle(w.population);
    w.smoother.replace_storage(a.ramps);
    return members;
}

// Voice hold: only the holder of a coupling's writer acts on it.
void couple_voice_holds(Worker& w, WorkerAssignment& a) {
    for (Module& m : w.population)
        if (VoiceHoldWriter* writer = m.voice_hold_writer())
            writer->clear([&](std::shared_ptr<VoiceHoldCell>&& c) { retire_leftover(w.bin, std::move(c)); });
    std::vector<ModuleId>& coupled = a.coupled_readers;
    for (const VoiceHoldCoupling& c : a.voice_hold_couplings) {
        Module* m = w.population.get_mut(c.writer);
        VoiceHoldWriter* writer = m ? m->voice_hold_writer() : nullptr;
        if (!writer) continue;
        writer->set_mask(c.cell);
        add_coupled(coupled, c.reader);
    }
}

// Feedback states of the old task list stay here, move with their members, or are retired.
// Answers the old task list, for the garbage bin.
std::vector<WorkerTasks> hand_over_feedback(Worker& w, WorkerAssignment& a, const OwnerMap& owners) {
    std::vector<WorkerTasks> old = std::move(w.tasks);
    w.tasks = {};
    for (WorkerTasks& entry : old) {
        auto* fb = std::get_if<WorkerTasks::Feedback>(&entry.task);
        if (!fb) continue;
        SCCStruct& g = fb->group;
        VANTEL_ASSERT(!g.members.empty(), "feedback groups have members");
        auto first = owners.find(g.members.front());
        if (first == owners.end()) continue;
        const std::size_t to = first->second;
        if (to == w.index) {
            keep_history(a.feedback_history, std::move(g), "history capacity covers every owned first member");
            continue;
        }
        const bool whole = std::all_of(g.members.begin(), g.members.end(), [&](ModuleId m) {
            auto it = owners.find(m);
            return it != owners.end() && it->second == to;
        });
        if (!whole) continue;
        VANTEL_ASSERT(a.exchange.has_value(), "migration has multiple workers");
        a.exchange->send(to, ExchangeMsg{ExchangeMsg::Feedback{std::move(g)}});
    }
    return old;
}

// Each module of the old population stays, leaves for its new owner, or is retired. Answers
// the emptied member list, whose storage the new population keeps.
MemberList sort_members(Worker& w, WorkerAssignment& a, const OwnerMap& owners, IndexedPopulation& members) {
    MemberList taken = w.population.take();
    for (Module& m : taken) {
        auto it = owners.find(m.id());
        if (it == owners.end()) {
            w.bin.retire_module(std::move(m));
        } else if (it->second == w.index) {
            members.push(std::move(m));
        } else {
            VANTEL_ASSERT(a.exchange.has_value(), "migration has multiple workers");
            a.exchange->send(it->second, ExchangeMsg{ExchangeMsg::Module{std::move(m)}});
        }
    }
    taken.clear();
    return taken;
}

// Tells each peer that this worker has given all it gives, with the voice-hold readers it
// coupled, then takes what the peers give until every one has said the same.
Outcome exchange_with_peers(Worker& w, WorkerAssignment& a, IndexedPopulation& members) {
    if (!a.exchange) return std::nullopt;
    std::vector<ModuleId>& coupled = a.coupled_readers;
    PreparedExchange& x = *a.exchange;
    std::size_t next = 0;
    for (std::size_t peer = 0; peer < x.done.size(); ++peer) {
        if (peer == w.index) continue;
        check_index(next, x.outgoing.size());
        std::vector<ModuleId>& list = x.outgoing[next++];
        VANTEL_ASSERT(coupled.size() <= list.capacity(), "coupled readers have prepared room");
        list.assign(coupled.begin(), coupled.end());
        x.send(peer, ExchangeMsg{ExchangeMsg::Done{x.contributor, std::move(list)}});
    }
    auto all_done = [&] { return std::all_of(x.done.begin(), x.done.end(), [](bool b) { return b; }); };
    vantel_core::Backoff backoff;
    while (!all_done()) {
        if (auto t = w.run_state->check()) return t;
        auto msg = x.inbox.try_recv();
        if (!msg) {
            backoff.pause();
            continue;
        }
        std::visit(Overload{[&](ExchangeMsg::Done& d) {
                                check_index(d.contributor, x.done.size());
                                VANTEL_ASSERT(!x.done[d.contributor], "each exchange contributor completes once");
                                x.done[d.contributor] = true;
                                for (ModuleId r : d.coupled) add_coupled(coupled, r);
                                VANTEL_ASSERT(x.received.size() < x.received.capacity(),
                                              "each exchange contributor completes once");
                                x.received.push_back(std::move(d.coupled));
                            },
                            [&](ExchangeMsg::Feedback& f) {
                                keep_history(a.feedback_history, std::move(f.group),
                                             "history capacity covers every received first member");
                            },
                            [&](ExchangeMsg::Module& m) { members.push(std::move(m.module)); }},
                   msg->msg);
    }
    return std::nullopt;
}

// The writes that waited for the installation: lane shapes first, the Delay lines prepared for
// them, then the writes that came with the assignment, then those held for modules not here yet, then the input lanes.
void apply_waiting_writes(Worker& w, WorkerAssignment& a) {
    for (const auto& [id, shape] : a.lane_shapes)
        if (Module* m = w.population.get_mut(id)) {
            auto room = a.lane_rooms.find(id);
            m->resize_lanes(shape, room == a.lane_rooms.end() ? nullptr : &room->second);
        }
    for (auto& [id, lines] : a.delay_lines) {
        Module* m = w.population.get_mut(id);
        auto* delay = m ? m->as<vantel_dsp::modules::DelayPack>() : nullptr;
        if (delay) retire_leftover(w.bin, vantel_dsp::modules::delay::adopt_lines(*delay, std::move(lines)));
    }

    for (auto& [id, write] : a.early_writes) {
        Module* m = w.population.get_mut(id);
        if (!m) continue;
        std::visit(Overload{[&](const ModuleWrite::Toggle& t) { m->set_toggle(t.toggle, t.on); },
                            [&](const ModuleWrite::Param& p) { m->apply_write(p.param, p.value); }},
                   write.v);
    }

    for (std::vector<WorkerMessage>* list : {&w.deferred, &a.held_messages}) {
        for (WorkerMessage& msg : *list) {
            std::visit(Overload{[&](WorkerMessage::Cut&) {
                                    vantel_core::fatal(
                                        "internal error: entered unreachable code: fences never wait for a module");
                                },
                                [&](WorkerMessage::Param& p) {
                                    if (Module* m = w.population.get_mut(p.module)) m->apply_write(p.param, p.value);
                                },
                                [&](WorkerMessage::Toggle& t) {
                                    if (Module* m = w.population.get_mut(t.module)) m->set_toggle(t.toggle, t.state);
                                },
                                [&](WorkerMessage::Layout& l) {
                                    if (Module* m = w.population.get_mut(l.module))
                                        m->set_layout_param(l.param, l.value);
                                },
                                [&](WorkerMessage::Watch&) {}},
                       msg.v);
            retire_message(std::move(msg), w.bin);
        }
        list->clear();
    }

    for (const auto& [id, lanes] : a.input_lanes) {
        Module* m = w.population.get_mut(id);
        VANTEL_ASSERT(m != nullptr, "resolved input dimensions name an owned module");
        m->set_input_lanes(lanes);
    }
}

// What joins the modules to each other: voice-hold readers, song data, policy storage, cords.
void connect_modules(Worker& w, WorkerAssignment& a) {
    const std::vector<ModuleId>& coupled = a.coupled_readers;
    for (Module& m : w.population)
        if (VoiceHoldReader* r = m.voice_hold_reader_mut())
            r->set_coupled(std::binary_search(coupled.begin(), coupled.end(), m.id()));

    for (SongDataOp& op : a.song_data) apply_song_data_op(w.population.get_mut(op.target()), std::move(op), w.bin);

    for (auto& [id, scratch] : a.policy_scratch) {
        Module* m = w.population.get_mut(id);
        VANTEL_ASSERT(m != nullptr, "prepared policy storage names an owned module");
        m->replace_policy_scratch(scratch);
    }

    for (Module& m : w.population) m.clear_cords();
    for (const CordOp& op : a.cords) {
        const InputCord& cord = op.cord();
        if (Module* src = w.population.get_mut(cord.src.module_id))
            src->add_output_cord(cord.src.port_idx.value, cord.drawn.cord.dst.module_id,
                                 cord.drawn.cord.dst.port_idx.value, cord.socket);
        if (Module* dst = w.population.get_mut(cord.drawn.cord.dst.module_id)) dst->push_input_cord(cord, *w.pool);
    }
}

// The prepared tasks bound to the population's indices; feedback groups get their geometry.
void bind_tasks(Worker& w, WorkerAssignment& a) {
    std::vector<WorkerTasks>& queue = a.tasks.queue;
    VANTEL_ASSERT(queue.empty(), "a prepared task queue is bound once");
    VANTEL_ASSERT(queue.capacity() >= a.tasks.tasks.size(), "task capacity precedes installation");
    for (PreparedTask& prepared : a.tasks.tasks) {
        std::visit(
            Overload{
                [&](PreparedTask::Module& t) {
                    auto at = w.population.index_of(t.module);
                    if (!at)
                        vantel_core::fatal(
                            fmt::format("assignment gives this worker {}, which it does not hold", t.module.value));
                    queue.push_back(WorkerTasks{WorkerTasks::Module{std::move(t.outputs), std::move(t.clears),
                                                                    std::move(t.marks), *at, t.module}});
                },
                [&](PreparedTask::Feedback& f) {
                    PreparedFeedback& p = *f.group;
                    VANTEL_ASSERT(p.layouts.empty(), "feedback geometry binds once");
                    VANTEL_ASSERT(p.layouts.capacity() >= p.members.size(), "member capacity precedes installation");
                    for (std::size_t i = 0; i < p.members.size(); ++i) {
                        PreparedSccMember& member = p.prepared[i];
                        auto at = w.population.index_of(p.members[i]);
                        if (!at) vantel_core::fatal(kNoEntry);
                        Module& m = w.population.begin()[*at];
                        VANTEL_ASSERT(m.kind() == member.kind, "the assigned module kind matches preparation");
                        VANTEL_ASSERT(m.module_shape() == member.shape, "the assigned shape matches preparation");
                        VANTEL_ASSERT(m.lane_capacity() == member.shape.lanes(),
                                      "assigned lanes match the resolved shape");
                        p.layouts.push_back(SccModuleLayout{std::move(member.inputs), std::move(member.outputs),
                                                            std::move(member.output_sockets), *at, m.incarnation(),
                                                            m.lane_capacity(), member.shape,
                                                            vantel_dsp::modules::wants_block_buffers(member.kind)});
                    }
                    queue.push_back(WorkerTasks{WorkerTasks::Feedback{SCCStruct{
                        std::move(p.members), std::move(p.layouts), std::move(p.inputs), std::move(p.child_outputs),
                        p.lanes, std::move(p.values), std::move(p.block), p.output_count, p.wants_block_buffers}}});
                },
                [&](PreparedTask::Wait& wait) { queue.push_back(WorkerTasks{WorkerTasks::Wait{wait.socket}}); }},
            prepared.task);
    }
    w.tasks = std::move(queue);

    TaskSteps& room = a.steps;
    VANTEL_ASSERT(room.steps.empty() && room.sockets.empty(), "prepared task steps are bound once");
    VANTEL_ASSERT(room.steps.capacity() >= w.tasks.size(), "step capacity precedes installation");
    bool every_member = true;
    bool marks = false;
    for (std::size_t i = 0; i < w.tasks.size(); ++i) {
        TaskStep step;
        if (auto* t = std::get_if<WorkerTasks::Module>(&w.tasks[i].task)) {
            VANTEL_ASSERT(room.sockets.capacity() - room.sockets.size() >= t->clears.size() + t->marks.size(),
                          "socket capacity of the steps precedes installation");
            step.op = TaskStep::Op::Module;
            step.first = room.sockets.size();
            step.clears = static_cast<std::uint32_t>(t->clears.size());
            step.marks = static_cast<std::uint32_t>(t->marks.size());
            marks = marks || step.marks != 0;
            step.index = t->index;
            step.module = t->module;
            if (t->index < w.population.size()) {
                Module& m = w.population.begin()[t->index];
                step.kind = m.kind();
                step.target = &m;
            } else {
                every_member = false;
            }
            step.overwrites = t->index < w.population.size() && vantel_dsp::modules::writes_whole_blocks(step.kind);
            if (step.overwrites) {
                const std::uint64_t lanes = w.population.begin()[t->index].lane_capacity();
                VANTEL_ASSERT(lanes <= std::numeric_limits<std::uint32_t>::max(),
                              "a whole-block writer's lanes fit its step");
                step.stride = static_cast<std::uint32_t>(lanes);
            }
            room.sockets.insert(room.sockets.end(), t->clears.begin(), t->clears.end());
            room.sockets.insert(room.sockets.end(), t->marks.begin(), t->marks.end());
        } else if (auto* wait = std::get_if<WorkerTasks::Wait>(&w.tasks[i].task)) {
            step.op = TaskStep::Op::Wait;
            step.index = wait->socket.index;
        } else {
            step.op = TaskStep::Op::Feedback;
            step.index = i;
        }
        room.steps.push_back(step);
    }
    room.prefetch = w.population.size() >= kPrefetchFromModules;
    room.readers_of = list_readers(w.population, room.readers) ? w.population.size() : kReadersUnlisted;
    room.bound_members = every_member ? w.population.begin() : nullptr;
    room.bound_count = w.population.size();
    room.bound_sockets = room.sockets.data();
    for (TaskStep& step : room.steps)
        if (step.op == TaskStep::Op::Module) step.run = room.bound_sockets + step.first;
    room.marks = marks;
    // The clears' sites are found at the first block, under the pool's layout then; without
    // their room (made with the assignment) the steps clear through the tables.
    room.sites_layout = 0;
    if (room.sites.capacity() >= room.sockets.size()) {
        room.sites.resize(room.sockets.size());
        room.bound_sites = room.sites.data();
        for (TaskStep& step : room.steps)
            if (step.op == TaskStep::Op::Module) step.sites = room.bound_sites + step.first;
    } else {
        room.sites.clear();
        room.bound_sites = nullptr;
    }
    // The old steps leave with the assignment.
    std::swap(w.steps, room);
}

}  // namespace

Outcome Worker::install(std::unique_ptr<WorkerAssignment> owned) {
    VANTEL_ASSERT(owned != nullptr, "an installation brings an assignment");
    WorkerAssignment& a = *owned;
    const OwnerMap& owners = *a.owners;
    // A new task list starts its blocks at the first step.
    paused_at.reset();
    // Until the new steps are bound, the readers listed and the members the steps name are of
    // the old membership.
    steps.readers_of = kReadersUnlisted;
    steps.bound_members = nullptr;

    IndexedPopulation members = admit_arrivals(*this, a);
    couple_voice_holds(*this, a);
    std::vector<WorkerTasks> old = hand_over_feedback(*this, a, owners);
    MemberList taken = sort_members(*this, a, owners, members);
    if (Outcome t = exchange_with_peers(*this, a, members)) return t;
    population.replace_prepared(a.population, std::move(taken));
    apply_waiting_writes(*this, a);
    connect_modules(*this, a);
    {
        RenderRole incoming = std::move(a.render_role);
        if (render_role) a.render_role = std::move(*render_role);
        render_role.emplace(std::move(incoming));
    }
    bind_tasks(*this, a);
    carry_over_feedback(tasks, a.feedback_history);

    bin.retire(GarbageKind::TaskQueue, std::pair(std::move(old), std::move(a.feedback_history)));
    bin.retire(GarbageKind::WorkerAssignment, std::move(owned));
    return std::nullopt;
}

namespace {

// The member and output port that hold output `slot` of a group.
std::pair<std::size_t, std::size_t> slot_owner(const SCCStruct& g, std::size_t slot) {
    for (std::size_t i = 0; i < g.layouts.size(); ++i)
        for (std::size_t o = 0; o < g.layouts[i].outputs.size(); ++o)
            if (g.layouts[i].outputs[o] == slot) return {i, o};
    vantel_core::fatal("an SCC input slot must belong to an output port");
}

bool same_loop(const SCCStruct& old, const SCCStruct& now) {
    if (old.members != now.members || old.layouts.size() != now.layouts.size()) return false;
    for (std::size_t i = 0; i < now.layouts.size(); ++i) {
        const SccModuleLayout& a = old.layouts[i];
        const SccModuleLayout& b = now.layouts[i];
        if (a.incarnation != b.incarnation || !(a.shape == b.shape) || a.lanes != b.lanes) return false;
        if (a.inputs.size() != b.inputs.size()) return false;
        for (std::size_t p = 0; p < b.inputs.size(); ++p) {
            const auto& sa = a.inputs[p].sources;
            const auto& sb = b.inputs[p].sources;
            if (sa.size() != sb.size()) return false;
            for (std::size_t c = 0; c < sb.size(); ++c) {
                const auto* ea = std::get_if<SccInputSource::External>(&sa[c].source);
                const auto* eb = std::get_if<SccInputSource::External>(&sb[c].source);
                if ((ea == nullptr) != (eb == nullptr)) return false;
                if (ea) {
                    if (ea->lanes != eb->lanes || ea->lane_map != eb->lane_map) return false;
                    continue;
                }
                const auto& ia = std::get<SccInputSource::Internal>(sa[c].source);
                const auto& ib = std::get<SccInputSource::Internal>(sb[c].source);
                if (ia.lane_map != ib.lane_map) return false;
                const auto [ma, oa] = slot_owner(old, ia.output);
                const auto [mb, ob] = slot_owner(now, ib.output);
                if (old.members[ma] != now.members[mb] || oa != ob) return false;
            }
        }
    }
    return true;
}

// The clears of a whole-block writer's sites from the first whose region it does not own, in
// their order, each at the stride its site was found for (the step's). Out of line and cold: a
// writer owns its regions block after block, and with no call inside the task loop's walk of
// them, the walk's pointers stay in registers a call may take.
[[gnu::noinline, gnu::cold]] void clear_taken_sites(BufferPool& pool, const BufferPool::ClearSite* c,
                                                    const BufferPool::ClearSite* end) {
    for (; c != end; ++c) pool.clear_site_for_overwrite(*c, c->stride);
}

// `clear_site_for_overwrite` of each site in order, the owned ones passed over inline: a site
// whose region holds its socket's own last block at the site's stride (`owns_site`, the test that
// clear makes first, one compare of the region's writer and stride together) leaves the clear
// nothing to do. Compared as two fields, the test had been a third of the loop's own count.
[[gnu::always_inline]] inline void clear_sites_for_overwrite(BufferPool& pool, const BufferPool::ClearSite* c,
                                                             const BufferPool::ClearSite* end) {
    for (; c != end; ++c) {
        if (!BufferPool::owns_site(*c)) [[unlikely]] {
            clear_taken_sites(pool, c, end);
            return;
        }
    }
}

// A step's first two bytes, its operation and whether it writes whole blocks, read as one: a
// module step of a whole-block writer, nearly every step of an imported song, is told by one
// compare.
static_assert(offsetof(TaskStep, op) == 0 && offsetof(TaskStep, overwrites) == 1 && sizeof(bool) == 1);
static_assert(std::endian::native == std::endian::little);
constexpr std::uint16_t kWholeBlockStep = static_cast<std::uint16_t>(TaskStep::Op::Module) | std::uint16_t{1} << 8;
[[gnu::always_inline]] inline std::uint16_t step_head(const TaskStep& step) {
    std::uint16_t head = 0;
    std::memcpy(&head, &step, sizeof head);
    return head;
}

// The clears of a writer that does not write its whole block (a few of an imported song's steps),
// out of line for the same reason.
[[gnu::noinline]] void zero_sites(BufferPool& pool, const BufferPool::ClearSite* c, const BufferPool::ClearSite* end) {
    for (; c != end; ++c) pool.zero_site(*c);
}

}  // namespace

void carry_over_feedback(std::vector<WorkerTasks>& tasks, std::vector<std::pair<ModuleId, SCCStruct>>& history) {
    for (WorkerTasks& entry : tasks) {
        auto* fb = std::get_if<WorkerTasks::Feedback>(&entry.task);
        if (!fb) continue;
        SCCStruct& now = fb->group;
        VANTEL_ASSERT(!now.members.empty(), "feedback groups have members");
        if (history.empty()) continue;
        auto found =
            std::find_if(history.begin(), history.end(), [&](const auto& e) { return e.first == now.members.front(); });
        if (found == history.end()) continue;
        SCCStruct& old = found->second;
        if (!same_loop(old, now)) continue;
        bool same_outputs = old.output_count == now.output_count;
        for (std::size_t i = 0; same_outputs && i < now.layouts.size(); ++i)
            same_outputs = old.layouts[i].outputs == now.layouts[i].outputs;
        if (same_outputs && old.values.size() == now.values.size()) {
            std::swap(old.values, now.values);
        } else {
            const std::size_t lanes = std::min(old.lanes, now.lanes);
            for (std::size_t i = 0; i < now.layouts.size(); ++i) {
                const auto& oo = old.layouts[i].outputs;
                const auto& no = now.layouts[i].outputs;
                for (std::size_t o = 0; o < std::min(oo.size(), no.size()); ++o) {
                    if (!oo[o] || !no[o]) continue;
                    std::copy_n(old.values.begin() + static_cast<std::ptrdiff_t>(*oo[o] * old.lanes), lanes,
                                now.values.begin() + static_cast<std::ptrdiff_t>(*no[o] * now.lanes));
                }
            }
        }
        if (old.block.size() == now.block.size()) std::swap(old.block, now.block);
    }
}

Outcome Worker::run_block(ControlReceiver& control, bool stop_at_waits) {
    if (auto t = run_state->check()) return t;
    for (; !paused_at;) {
        auto got = control.try_recv();
        if (!got.ok()) break;
        if (auto t = run_state->check()) {
            retire_message(std::move(got).value(), bin);
            return t;
        }
        apply_control(std::move(got).value());
    }
    VANTEL_ASSERT(smoother.ramps().preset() == pool->preset(), "ramp owner and pool install together");
    return smoother.ramps().visit([&](auto& storage) { return run_tasks(storage, stop_at_waits); });
}

template <std::size_t N>
Outcome Worker::run_tasks(RampStorage<N>& ramps, bool stop_at_waits) {
    // A block that goes on from a wait has its ramps computed already.
    const bool resumed = paused_at.has_value();
    const std::size_t first = paused_at.value_or(0);
    paused_at.reset();
    if (!resumed) ramps.compute_ramps();
    // Control is drained before the tasks run and converged ramps leave after them, so whether
    // any ramp is active holds for the whole block: without one, no task searches the slots.
    // Both that and the prefetch are settled for the block, and each step of the loop taken for
    // the block asks neither (a headless render's loop has neither).
    const bool ramping = ramps.size() != 0;
    // Whether every step still names the member it was bound to is settled for the block as
    // well: a retirement between installations leaves the steps' positions to other members.
    const bool bound = steps.bound_members != nullptr && steps.bound_members == population.begin() &&
                       steps.bound_count == population.size() && steps.bound_sockets == steps.sockets.data() &&
                       steps.sites.size() == steps.sockets.size() && steps.bound_sites == steps.sites.data();
    // The forms taken for bound steps clear through the sites, found again only after the pool's
    // tables changed: a maintenance between blocks, or another pool.
    if (bound && steps.sites_layout != pool->layout()) find_sites();
    StepsEnd end;
    if (!bound)
        end = run_in_form<N, StepsForm::Checked>(ramps, first, stop_at_waits, ramping);
    else if (steps.marks)
        end = run_in_form<N, StepsForm::Bound>(ramps, first, stop_at_waits, ramping);
    else
        end = run_in_form<N, StepsForm::Unmarked>(ramps, first, stop_at_waits, ramping);
    if (end.stopped) return end.outcome;
    ramps.sweep_converged(population);
    return run_state->check();
}

void Worker::find_sites() {
    BufferPool& pool_at = *pool;
    const BufferPool::ClearTables tables = pool_at.clear_tables();
    for (const TaskStep& step : steps.steps) {
        if (step.op != TaskStep::Op::Module) continue;
        for (std::uint32_t i = 0; i < step.clears; ++i)
            steps.sites[step.first + i] = BufferPool::clear_site(tables, steps.sockets[step.first + i], step.stride);
    }
    steps.sites_layout = pool_at.layout();
}

template <std::size_t N, Worker::StepsForm FORM>
Worker::StepsEnd Worker::run_in_form(RampStorage<N>& ramps, std::size_t first, bool stop_at_waits, bool ramping) {
    if (step_clock) [[unlikely]]
        return run_timed<N, FORM>(ramps, first, stop_at_waits, ramping);
    const std::size_t last = steps.steps.size();
    if (steps.prefetch)
        return ramping ? run_steps<N, true, true, FORM>(ramps, first, last, stop_at_waits)
                       : run_steps<N, true, false, FORM>(ramps, first, last, stop_at_waits);
    return ramping ? run_steps<N, false, true, FORM>(ramps, first, last, stop_at_waits)
                   : run_steps<N, false, false, FORM>(ramps, first, last, stop_at_waits);
}

template <std::size_t N, Worker::StepsForm FORM>
Worker::StepsEnd Worker::run_timed(RampStorage<N>& ramps, std::size_t first, bool stop_at_waits, bool ramping) {
    StepClock& clock = *step_clock;
    const std::size_t count = steps.steps.size();
    // Steps bound anew since the clock was set name other modules at the same positions.
    if (clock.bound != steps.steps.data() || clock.ns.size() != count) clock.bound = nullptr;
    for (std::size_t t = first; t < count; ++t) {
        const auto before = std::chrono::steady_clock::now();
        // Without the loads asked ahead: they would overlap the next step, whose time it is.
        const StepsEnd end = ramping ? run_steps<N, false, true, FORM>(ramps, t, t + 1, stop_at_waits)
                                     : run_steps<N, false, false, FORM>(ramps, t, t + 1, stop_at_waits);
        if (clock.bound)
            clock.ns[t] += static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - before)
                    .count());
        if (end.stopped) return end;
    }
    return {};
}

template <std::size_t N, bool PREFETCH, bool RAMPING, Worker::StepsForm FORM>
Worker::StepsEnd Worker::run_steps(RampStorage<N>& ramps, std::size_t first, std::size_t last, bool stop_at_waits) {
    const SubBlockValues values = sub_block_values(start.block_start);
    const float dt = start.sample_period;
    const RailSocket* sockets = steps.sockets.data();
    const TaskStep* all = steps.steps.data();
    const std::size_t count = steps.steps.size();
    // No task adds or removes a module, so the population's storage stays where it is for the
    // block; the pool likewise, read once instead of through its owner at every call.
    Module* modules = population.begin();
    const std::size_t held = population.size();
    BufferPool& pool_at = *pool;
    // The checked form's clears alone take the tables: a site's clear reads them only where its
    // region was taken, out of line.
    [[maybe_unused]] const BufferPool::ClearTables tables = pool_at.clear_tables();
    // The pool's preset is N for the whole block (its ramps install with it).
    const vantel_dsp::modules::BlockRoutine* routines = Module::preset_routines(N);
    // A large patch keeps each module's parts in memory a block has long since left: the loop
    // asks for the module records two tasks ahead and for their separately held parts one task
    // ahead, so those loads overlap the block in between.
    const auto module_at = [&](std::size_t t) -> Module* {
        if (t >= count || all[t].op != TaskStep::Op::Module) return nullptr;
        if constexpr (FORM != StepsForm::Checked) return all[t].target;
        if (all[t].index >= held) return nullptr;
        return modules + all[t].index;
    };
    if constexpr (PREFETCH)
        for (std::size_t t = first; t < first + 2 && t < count; ++t)
            if (const Module* m = module_at(t)) m->prefetch_block();
    // Each step is looked up once, two tasks ahead, and its parts asked for on the next step.
    const Module* next = PREFETCH ? module_at(first + 1) : nullptr;
    // The sockets a module step marks ready once its block is published.
    const auto mark_step = [&](const TaskStep& step) __attribute__((always_inline)) {
        if constexpr (FORM != StepsForm::Unmarked) {
            if (const std::uint32_t marks = step.marks; marks != 0) {
                const RailSocket* ready = (FORM == StepsForm::Checked ? sockets + step.first : step.run) + step.clears;
                for (std::uint32_t i = 0; i < marks; ++i) pool_at.mark_ready(ready[i]);
            }
        }
    };
    // Stepped by its record: the loop's position is needed only at a wait and for the requests.
    const TaskStep* const end = all + last;
    for (const TaskStep* at = all + first; at < end; ++at) {
        const TaskStep& step = *at;
        const auto t = static_cast<std::size_t>(at - all);
        if constexpr (PREFETCH) {
            const Module* ahead = module_at(t + 2);
            if (ahead) {
                vantel_core::prefetch(ahead);
                vantel_core::prefetch(reinterpret_cast<const char*>(ahead) + sizeof(Module) - 1);
            }
            if (next) next->prefetch_block();
            next = ahead;
        }
        // A bound whole-block writer's step first, the most of every song's steps: its clears and
        // its block with no other test of the step between them.
        if constexpr (FORM != StepsForm::Checked) {
            if (step_head(step) == kWholeBlockStep) [[likely]] {
                const BufferPool::ClearSite* const c = step.sites;
                clear_sites_for_overwrite(pool_at, c, c + step.clears);
                Module& m = *step.target;
                if constexpr (RAMPING) ramps.write_sample_into(step.module, N - 1, m);
                routines[index_of(step.kind)](m, pool_at, dt, values);
                mark_step(step);
                continue;
            }
        }
        switch (step.op) {
            // Nearly every other step is a module's: it is tested first.
            case TaskStep::Op::Module:
                [[likely]] {
                    // Read once: the clears' stores could otherwise be taken to change the step.
                    const std::uint32_t clears = step.clears;
                    if constexpr (FORM != StepsForm::Checked) {
                        // Walked by pointer to the step's last site: an index beside the count had
                        // cost the step its own tests before the first clear.
                        const BufferPool::ClearSite* c = step.sites;
                        const BufferPool::ClearSite* const c_end = c + clears;
                        if (step.overwrites) {
                            clear_sites_for_overwrite(pool_at, c, c_end);
                        } else if (c != c_end) {
                            zero_sites(pool_at, c, c_end);
                        }
                    } else {
                        const RailSocket* s = sockets + step.first;
                        if (step.overwrites) {
                            const std::uint64_t stride = step.stride;
                            for (std::uint32_t i = 0; i < clears; ++i)
                                pool_at.clear_for_overwrite(tables, s[i], stride);
                        } else {
                            for (std::uint32_t i = 0; i < clears; ++i) pool_at.zero_socket(tables, s[i]);
                        }
                    }
                    // The module is looked up after the clears and its marks found from the step
                    // after its block, so that neither is held in a register through the other:
                    // the loop had saved and restored both around the clears of every step.
                    if constexpr (FORM != StepsForm::Checked) {
                        Module& m = *step.target;
                        if constexpr (RAMPING) ramps.write_sample_into(step.module, N - 1, m);
                        routines[index_of(step.kind)](m, pool_at, dt, values);
                    } else {
                        check_index(step.index, held);
                        Module& m = modules[step.index];
                        if constexpr (RAMPING) ramps.write_sample_into(step.module, N - 1, m);
                        // A module retired since the steps were bound may have left its position
                        // to one of another kind, which goes the long way.
                        if (m.kind() == step.kind) [[likely]]
                            routines[index_of(step.kind)](m, pool_at, dt, values);
                        else
                            m.pack_process_block(pool_at, N, dt, values);
                    }
                    mark_step(step);
                    break;
                }
            case TaskStep::Op::Wait: {
                const RailSocket socket{step.index};
                if (stop_at_waits) {
                    if (socket_ready(pool_at, socket)) break;
                    paused_at = t;
                    return {true, run_state->check()};
                }
                if (run_state->offline()) {
                    // The first list is the coordinator's, whose waits stand at its joins, last in
                    // its sub-block: a parked coordinator would add its wake-up to the sub-block,
                    // while the other lists' threads sleep and wake in the coordinator's own work.
                    const auto poll = index == 0 ? barrier::kOfflineJoinPoll : barrier::kOfflinePoll;
                    if (auto term = wait_parking(pool_at, socket, *run_state, poll)) return {true, term};
                    break;
                }
                vantel_core::Backoff backoff;
                for (;;) {
                    if (auto term = run_state->check()) return {true, term};
                    if (socket_ready(pool_at, socket)) break;
                    backoff.pause();
                }
                break;
            }
            case TaskStep::Op::Feedback:
                check_index(step.index, tasks.size());
                process_scc<N>(std::get<WorkerTasks::Feedback>(tasks[step.index].task).group, population, pool_at,
                               ramps, values, dt);
                break;
        }
    }
    return {};
}

void Worker::send_views() {
    const SubBlockValues at = sub_block_values(start.run_start);
    for (Module& m : population) {
        vantel_dsp::ViewSink sink(view_events, *view_buffers, m.id(), m.incarnation());
        m.service_view(at.wide, at.narrow, sink);
    }
}

void Worker::begin(const RenderStart& next) {
    if (start.views == 1 && next.device_block != start.device_block) send_views();
    start = next;
}

void Worker::finish_block() {
    if (start.views == 0) return;
    const vantel_dsp::ReadingSpan span{start.reading_start,
                                       std::chrono::duration_cast<vantel_dsp::Duration>(
                                           std::chrono::duration<double>(static_cast<double>(start.sample_period)))};
    // A member retired since the steps were bound, or an installation cut short, leaves the list
    // behind: it is listed again where its room allows, and otherwise every member is asked.
    if (steps.readers_of != population.size())
        steps.readers_of = list_readers(population, steps.readers) ? population.size() : kReadersUnlisted;
    Module* members = population.begin();
    if (steps.readers_of == population.size()) {
        for (const std::uint32_t i : steps.readers) members[i].read_block(span, *view_buffers);
    } else {
        for (Module& m : population)
            if (m.reads_block()) m.read_block(span, *view_buffers);
    }
    if (start.views == 2) send_views();
}

void Worker::end_view_run() {
    if (start.views == 1) send_views();
    start.views = 0;
}

}  // namespace vantel::engine
