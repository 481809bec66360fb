#pragma once
// Simple processors and a stand-in coordinator for the worker tests: a patch is distributed,
// prepared and installed exactly as the engine does it, then rendered sub-block by sub-block on
// the caller's thread (one worker) or on "Worker-{n}" threads (two or more).
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.hpp"
#include "vantel/engine/worker_thread.hpp"
#include "vantel_core/thread.hpp"

namespace vantel::engine::testing {

// What a test reads back of one module. Written by the worker that holds the module, read by
// the test once the sub-block's barrier has passed.
struct Probe {
    float gain = 1.0f;
    std::uint8_t steps = 3;
    std::vector<float> produced;          // every output value, block after block
    std::vector<float> seen;              // the first input of every tick, in tick order
    std::atomic<int> unready_reads{0};    // inputs read before their producer published them
    std::string thread;                   // the thread that last ran the module
    std::set<ModuleId> group;             // fellow members of its feedback group
    unsigned delay_seed = 0;              // non-zero: spin a random while before each block
    bool explode = false;                 // raise a fatal assertion in the next block
};

// y = gain * (sum of inputs) * 0.5 + 0.25 * previous y + id / 64, per lane.
class TestBody : public ModuleBody {
public:
    TestBody(ModuleId id, StreamShape shape, std::size_t inputs, std::shared_ptr<Probe> probe)
        : id_(id), shape_(shape), inputs_(inputs), probe_(std::move(probe)), state_(shape.lanes(), 0.0f) {
        cords_.resize(inputs);
        for (auto& c : cords_) c.reserve(16);
        probe_->produced.reserve(1 << 16);
        probe_->seen.reserve(1 << 12);
    }

    ModuleDiscriminants kind() const override { return {inputs_, 2, false, false}; }
    StreamShape module_shape() const override { return shape_; }
    std::size_t lane_capacity() const override { return shape_.lanes(); }
    std::size_t live_lanes() const override { return shape_.lanes(); }
    ParamValue param_setting(ParamId p) const override {
        if (p.value == 0) return ParamValue{ParamValue::F32{probe_->gain}};
        if (p.value == 1) return ParamValue{ParamValue::U8{probe_->steps}};
        return ParamValue{ParamValue::Str{"label"}};
    }
    void set_param(ParamId p, const ParamValue& v) override {
        if (p.value == 0)
            if (const auto* f = v.get_if<ParamValue::F32>()) probe_->gain = f->value;
        if (p.value == 1)
            if (const auto* u = v.get_if<ParamValue::U8>())
                probe_->steps = std::min<std::uint8_t>(u->value, 10);  // the setting's own range
    }
    void set_input_cord_coef(const CordId& id, float coef) override {
        for (auto& port : cords_)
            for (InputCord& c : port)
                if (c.drawn.cord == id) c.coef = coef;
    }
    std::optional<float> input_cord_coef(std::size_t port, std::size_t cord) const override {
        if (port < cords_.size() && cord < cords_[port].size()) return cords_[port][cord].coef;
        return std::nullopt;
    }
    void clear_cords() override {
        for (auto& c : cords_) c.clear();
        outputs_ = {};
    }
    void add_output_cord(std::size_t port, const InputAddr&, RailSocket socket) override {
        outputs_.at(port) = socket;
    }
    void push_input_cord(const InputCord& cord, const BufferPool&) override {
        cords_.at(cord.drawn.cord.dst.port_idx.value).push_back(cord);
    }

    void pack_process_block(BufferPool& pool, std::size_t n, float, Instant) override {
        probe_->thread = std::string(vantel_core::current_thread_name());
        VANTEL_ASSERT(!probe_->explode, "a test module fails on purpose");
        if (probe_->delay_seed != 0) {
            std::minstd_rand rng(probe_->delay_seed++);
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 40);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        const std::size_t lanes = shape_.lanes();
        for (const auto& port : cords_)
            for (const InputCord& c : port)
                if (c.src.module_id != id_ && !socket_ready(pool, c.socket)) ++probe_->unready_reads;
        std::vector<float>& out = scratch_;
        out.assign(n * lanes, 0.0f);
        for (std::size_t s = 0; s < n; ++s)
            for (std::size_t l = 0; l < lanes; ++l) {
                float sum = 0.0f;
                for (const auto& port : cords_)
                    for (const InputCord& c : port) {
                        const auto block = pool.read(c.socket);
                        const std::size_t w = pool.read_shape(c.socket).lanes();
                        sum += c.coef * block[s * w + l % w];
                    }
                out[s * lanes + l] = step(l, sum);
            }
        // Output 1 carries the negated signal.
        for (std::size_t port = 0; port < 2; ++port) {
            if (!outputs_[port]) continue;
            auto block = pool.write(*outputs_[port]);
            for (std::size_t i = 0; i < out.size(); ++i) block[i] = port == 0 ? out[i] : -out[i];
            pool.publish_socket(*outputs_[port], static_cast<std::uint16_t>(lanes), lanes);
        }
    }

    void pre_block(Instant) override {
        // The group reads its outside inputs after this; they must be published by now.
        if (!pool_for_checks_) return;
        for (const auto& port : cords_)
            for (const InputCord& c : port)
                if (!probe_->group.count(c.src.module_id) && !socket_ready(*pool_for_checks_, c.socket))
                    ++probe_->unready_reads;
    }
    void tick_sample_lane(std::size_t lane, InputRow in, float, OutputRow out) override {
        probe_->thread = std::string(vantel_core::current_thread_name());
        float sum = 0.0f;
        for (const auto& v : in)
            if (v) sum += *v;
        if (lane == 0 && !in.empty() && probe_->seen.size() < probe_->seen.capacity())
            probe_->seen.push_back(in[0] ? *in[0] : -1.0f);
        out[0] = step(lane, sum);
        out[1] = -out[0];
    }

    // Lets feedback members check their outside inputs in pre_block.
    void watch_pool(const BufferPool* pool) { pool_for_checks_ = pool; }

private:
    float step(std::size_t lane, float sum) {
        const float y = probe_->gain * sum * 0.5f + 0.25f * state_[lane] +
                        static_cast<float>(id_.value) / 64.0f;
        state_[lane] = y;
        probe_->produced.push_back(y);
        return y;
    }

    ModuleId id_;
    StreamShape shape_;
    std::size_t inputs_;
    std::shared_ptr<Probe> probe_;
    std::vector<float> state_;
    std::vector<std::vector<InputCord>> cords_;
    std::array<std::optional<RailSocket>, 2> outputs_{};
    std::vector<float> scratch_ = std::vector<float>(256 * 16);
    const BufferPool* pool_for_checks_ = nullptr;
};

inline ModuleDiscriminants test_kind(ModuleId) { return {4, 2, false, false}; }

// Stands in for the engine: owns the workers, installs assignments and renders sub-blocks.
class Rig {
public:
    Rig(std::size_t workers, SubBlockPreset preset = SubBlockPreset::Samples64)
        : run(std::make_shared<RunState>()),
          pool(std::make_shared<BufferPool>(BufferPool::for_preset(preset))),
          views(std::make_shared<ViewBufferPool>()),
          preset_(preset),
          crew_(workers > 1 ? Barrier::group(workers + 1) : std::vector<Barrier>{}) {
        for (std::size_t w = 0; w < workers; ++w) {
            auto [bin, drain] = Bin::make();
            drains.push_back(std::move(drain));
            PreparedOwner p = WorkerOwner::prepare(w, run, pool, views, std::move(bin));
            signals.push_back(std::move(p.signals));
            controls.push_back(std::move(p.control));
            held.push_back(std::move(p.owner));
        }
        if (workers > 1) {
            for (std::size_t w = 0; w < workers; ++w)
                threads.push_back(WorkerThread::spawn(std::move(held[w]), SyncMode::Blocking, 0.01, crew_[w + 1]));
            held.clear();
            started = !crew_[0].wait(*run);
        }
    }
    ~Rig() { stop(); }

    std::size_t workers() const { return signals.size(); }

    // Modules for every id of the patch, made once and shipped with the first assignment.
    void make_modules(const Patch& p) {
        for (std::uint64_t m : p.modules) {
            auto probe = std::make_shared<Probe>();
            probes[M(m)] = probe;
            std::size_t inputs = 4;
            auto body = std::make_unique<TestBody>(M(m), shape_of(p, m), inputs, probe);
            bodies[M(m)] = body.get();
            fresh.emplace_back(M(m), std::move(body));
        }
    }

    // Prepares the assignment as the UI thread does and installs it at the next sub-block.
    void assign(FullAssignment a) {
        for (Module& m : fresh) a.arrivals.push_back(std::move(m));
        fresh.clear();
        for (const Element& e : a.work_graph.elements)
            if (!e.single)
                for (ModuleId m : e.modules) {
                    probes[m]->group = {e.modules.begin(), e.modules.end()};
                    bodies[m]->watch_pool(pool.get());
                }
        std::vector<ParamAddress> floating;
        for (const auto& [m, probe] : probes) floating.push_back({m, ParamId{0}});
        PreparedAssignment pa = std::move(a).prepare(static_cast<std::uint8_t>(preset_), floating, test_kind);
        for (Module& m : pa.arrivals) pa.workers[pa.owners.at(m.id())]->population.push(std::move(m));
        pool->exchange(pa.storage);
        retired_storage.push_back(std::move(pa.storage));
        group = std::move(pa.render_group);
        for (std::size_t w = 0; w < workers(); ++w)
            (void)signals[w].send(WorkerSignal{WorkerSignal::Install{std::move(pa.workers[w])}});
        install_pending = true;
    }

    // One sub-block; the outcome of the coordinator's wait.
    Outcome block() {
        pool->reset();
        RenderStart rs;
        rs.block_start = rs.run_start = rs.reading_start = std::chrono::steady_clock::now();
        rs.sample_period = 1.0f / 44100.0f;
        Outcome out;
        if (workers() == 1) {
            WorkerOwner& o = held[0];
            o.worker.begin(rs);
            out = o.worker.apply_signals(o.signals, &o.control);
            if (!out) out = o.worker.run_block(o.control);
            o.worker.finish_block();
        } else if (install_pending) {
            for (WorkerThread& t : threads) EXPECT_TRUE(t.try_start(WorkerStart{WorkerStart::RenderAll{rs}}));
            out = crew_[0].wait(*run);
        } else if (group && !group->useful.empty()) {
            for (std::size_t w : group->useful) EXPECT_TRUE(threads[w].try_start(WorkerStart{WorkerStart::Render{rs}}));
            out = group->coordinator.wait(*run);
        }
        install_pending = false;
        for (BinDrain& d : drains) d.drain();
        return out;
    }

    // Ends the threads and takes every owner back.
    void stop() {
        if (threads.empty()) return;
        for (WorkerThread& t : threads) (void)t.try_start(WorkerStart{WorkerStart::Stop{}});
        for (WorkerThread& t : threads) held.push_back(t.join());
        threads.clear();
    }

    std::shared_ptr<RunState> run;
    std::shared_ptr<BufferPool> pool;
    std::shared_ptr<ViewBufferPool> views;
    std::vector<SignalSender> signals;
    std::vector<ControlSender> controls;
    std::vector<BinDrain> drains;
    std::vector<WorkerOwner> held;
    std::vector<WorkerThread> threads;
    std::optional<RenderGroup> group;
    std::map<ModuleId, std::shared_ptr<Probe>> probes;
    std::map<ModuleId, TestBody*> bodies;
    std::vector<Module> fresh;
    std::vector<BufferStorage> retired_storage;
    bool started = true;
    bool install_pending = false;

private:
    SubBlockPreset preset_;
    std::vector<Barrier> crew_;
};

}  // namespace vantel::engine::testing
