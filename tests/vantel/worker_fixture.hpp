#pragma once
// A stand-in coordinator for the worker tests: a patch of real module kinds is distributed,
// prepared and installed exactly as the engine does it, then rendered sub-block by sub-block on
// the caller's thread (one worker) or on "Worker-{n}" threads (two or more). After each
// sub-block the test reads every wired output socket back from the shared pool.
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine_fixture.hpp"
#include "support/rate.hpp"
#include "vantel/engine/run/worker_thread.hpp"

namespace vantel::engine::testing {

using Kind = vantel_dsp::modules::ModuleDiscriminants;

inline ParamValue F(float v) { return ParamValue{ParamValue::F32{v}}; }

// The kind every module of a rig is made of unless the test names another: 32 inputs that add
// up, one output, silent while nothing feeds it.
inline constexpr Kind kDefaultKind = Kind::Mixer;

// Gives every wired socket a reader that never runs, so that each socket keeps a region of its
// own and still holds its block once the sub-block is over.
inline void observe_all(FullAssignment& a, const Patch& p) {
    for (const auto& [port, s] : sockets_of(p)) {
        const CordId id{OutputAddr{M(port.first), {port.second}}, InputAddr{M(1'000'000 + s.index), {0}}};
        a.cords.push_back(CordOp{CordOp::Connect{InputCord{DrawnCord{id}, id.src, s, 1.0f}}});
    }
}

class Rig {
public:
    explicit Rig(std::size_t workers, SubBlockPreset preset = SubBlockPreset::Samples64)
        : run(RunState::prepare()),
          pool(std::make_shared<BufferPool>(BufferPool::for_preset(preset))),
          views(ViewBufferPool::with_room(8, 0, 256)),
          preset_(preset) {
        std::vector<Bin> bins = garbage::collector(workers);
        std::optional<barrier::PreparedRendezvous> rendezvous;
        if (workers > 1) {
            rendezvous.emplace(Barrier::prepare(workers + 1));
            crew_.emplace(*rendezvous->take());
        }
        for (std::size_t w = 0; w < workers; ++w) {
            PreparedOwner p = WorkerOwner::prepare(w, run, pool, views, std::move(bins[w]));
            signals.push_back(std::move(p.signals));
            controls.push_back(std::move(p.control));
            held.push_back(std::move(p.owner));
        }
        if (workers > 1) {
            for (std::size_t w = 0; w < workers; ++w)
                threads.push_back(
                    WorkerThread::spawn(std::move(held[w]), SyncMode::Blocking, 0.01, *rendezvous->take()));
            held.clear();
            started = !crew_->wait(*run);
        }
    }
    ~Rig() { stop(); }

    std::size_t workers() const { return signals.size(); }

    Kind kind_of(ModuleId m) const {
        auto it = kinds.find(m);
        return it == kinds.end() ? kDefaultKind : it->second;
    }

    // Modules for every id of the patch, made once and shipped with the next assignment.
    void make_modules(const Patch& p) {
        for (std::uint64_t m : p.modules) {
            fresh.push_back(Module::create(kind_of(M(m)), M(m)));
            fresh.back().size_view(callback_size);
        }
        for (const auto& [port, s] : sockets_of(p)) wired.insert_or_assign(s, std::vector<std::uint32_t>{});
    }

    // Prepares the assignment as the UI thread does and installs it at the next sub-block.
    void assign(FullAssignment a) {
        for (Module& m : fresh) a.arrivals.push_back(std::move(m));
        fresh.clear();
        std::vector<ParamAddress> floating;
        for (const auto& [m, w] : a.owners) floating.push_back({m, ParamId{0}});
        PreparedAssignment pa = std::move(a).prepare(static_cast<std::uint8_t>(preset_), floating,
                                                     [this](ModuleId m) { return kind_of(m); });
        for (Module& m : pa.arrivals) pa.workers[pa.owners.at(m.id())]->population.push(std::move(m));
        pool->exchange(pa.storage);
        retired_storage.push_back(std::move(pa.storage));
        group = std::move(pa.render_group);
        for (std::size_t w = 0; w < workers(); ++w)
            (void)signals[w].send(WorkerSignal{WorkerSignal::Install{std::move(pa.workers[w])}});
        install_pending = true;
    }

    // A worker that failed ends the run, and the others may leave at once: a start refused after
    // that is the crew shutting down, not a lost start.
    void started_or_ended(bool started) const {
        if (!started) {
            EXPECT_TRUE(run->check().has_value()) << "a start was refused while the run went on";
        }
    }

    // One sub-block; the outcome of the coordinator's wait.
    Outcome block() {
        pool->reset();
        RenderStart rs;
        rs.block_start = rs.run_start = rs.reading_start = std::chrono::steady_clock::now();
        rs.sample_period = vantel_test_support::kDt;
        rs.views = 2;  // every sub-block is a callback of its own
        Outcome out;
        if (workers() == 1) {
            WorkerOwner& o = held[0];
            o.worker.begin(rs);
            out = o.worker.apply_signals(o.signals, &o.control);
            if (!out) out = o.worker.run_block(o.control);
            o.worker.finish_block();
        } else if (install_pending) {
            for (WorkerThread& t : threads) started_or_ended(t.try_start(WorkerStart{WorkerStart::RenderAll{rs}}));
            out = crew_->wait(*run);
        } else if (group && group->useful) {
            for (std::size_t w : *group->useful)
                started_or_ended(threads[w].try_start(WorkerStart{WorkerStart::Render{rs}}));
            out = group->wait(*run);
        }
        install_pending = false;
        if (!out && recording) record();
        return out;
    }

    // The block of one socket as the last sub-block left it.
    std::vector<float> read(RailSocket s) const {
        auto block = pool->read(s);
        return {block.begin(), block.end()};
    }

    // Ends the threads and takes every owner back.
    void stop() {
        if (threads.empty()) return;
        for (WorkerThread& t : threads) (void)t.try_start(WorkerStart{WorkerStart::Stop{}});
        for (WorkerThread& t : threads) held.push_back(t.join());
        threads.clear();
    }

    // The owner that holds a module once the threads are back.
    Module* module(ModuleId m) {
        for (WorkerOwner& o : held)
            if (Module* found = o.worker.population.get_mut(m)) return found;
        return nullptr;
    }

    std::shared_ptr<RunState> run;
    std::shared_ptr<BufferPool> pool;
    std::shared_ptr<ViewBufferPool> views;
    // One sub-block per callback, as the modules' views are sized.
    vantel_dsp::CallbackSize callback_size = vantel_dsp::CallbackSize::for_compiled_presets(256, 2);
    std::vector<SignalSender> signals;
    std::vector<ControlSender> controls;
    std::vector<WorkerOwner> held;
    std::vector<WorkerThread> threads;
    std::optional<RenderGroup> group;
    std::map<ModuleId, Kind> kinds;
    std::vector<Module> fresh;
    std::vector<BufferStorage> retired_storage;
    // Every wired socket's samples, block after block, as bits.
    std::map<RailSocket, std::vector<std::uint32_t>> wired;
    bool started = true;
    bool install_pending = false;
    bool recording = true;

private:
    void record() {
        for (auto& [s, bits] : wired) {
            if (s.index >= pool->socket_count() || !pool->socket(s).active) continue;
            for (float v : pool->read(s)) bits.push_back(std::bit_cast<std::uint32_t>(v));
        }
    }

    SubBlockPreset preset_;
    std::optional<Barrier> crew_;
};

}  // namespace vantel::engine::testing
