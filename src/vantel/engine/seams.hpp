#pragma once
// The engine's view of its neighbours: the identifiers, the socket arena, stream shapes, cords
// and populations come from the core and DSP libraries; the records that have not landed yet
// (the module object, control messages, the run state and barrier, the wait strategy, the view
// side) are narrow stand-ins here, each to be swapped for the real type as it lands.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "vantel_core/chan/ring.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/module/cordman.hpp"
#include "vantel_dsp/module/policy_scratch.hpp"
#include "vantel_dsp/population.hpp"
#include "vantel_dsp/rail.hpp"
#include "vantel_dsp/stream.hpp"
#include "vantel_dsp/voice_hold.hpp"

namespace vantel::engine {

using vantel_core::ids::CordId;
using vantel_core::ids::DrawnCord;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using vantel_dsp::buffer::BufferPool;
using vantel_dsp::buffer::BufferStorage;
using vantel_dsp::buffer::SocketStorage;
using vantel_dsp::buffer::SubBlockPreset;
using vantel_dsp::module::PolicyScratch;
using vantel_dsp::module::cordman::InputCord;
using vantel_dsp::rail::RailSocket;
using vantel_dsp::stream::StreamShape;
using vantel_dsp::voice_hold::VoiceHoldCell;
using vantel_dsp::voice_hold::VoiceHoldReader;
using vantel_dsp::voice_hold::VoiceHoldWriter;

using Instant = std::chrono::steady_clock::time_point;

// 64, 128 or 256.
std::size_t preset_samples(SubBlockPreset preset);
// The byte form 0, 1, 2; any other byte is a caller's broken contract.
SubBlockPreset preset_from_byte(std::uint8_t byte);

// A module kind as far as scheduling needs it: port counts and two flags.
struct ModuleDiscriminants {
    std::size_t inputs = 0;
    std::size_t outputs = 0;
    bool input_policy = false;
    bool block_buffers = false;

    std::size_t input_count() const { return inputs; }
    std::size_t output_count() const { return outputs; }
    bool has_input_policy() const { return input_policy; }
    bool wants_block_buffers() const { return block_buffers; }
    bool operator==(const ModuleDiscriminants&) const = default;
};

// The address of a stored parameter value: the module and its parameter number.
struct ParamAddress {
    ModuleId module;
    ParamId param;
};

struct SampleData;
struct SlotTable;
struct KeyzoneConfig;
struct SequencerPatternData;
using PatternRef = std::shared_ptr<const SequencerPatternData>;
using SlotConfigRef =
    std::variant<std::shared_ptr<const SlotTable>, std::shared_ptr<const KeyzoneConfig>>;

// --- the view side -------------------------------------------------------------------------

struct ViewEvent {
    ModuleId module;
    std::uint64_t incarnation = 0;
    Instant stamp{};
};
struct ViewBufferPool {};
using ViewEventProducer = vantel_core::chan::Producer<ViewEvent>;
using ViewEventConsumer = vantel_core::chan::Consumer<ViewEvent>;
struct ViewSink {
    ViewEventProducer* events = nullptr;
    ViewBufferPool* buffers = nullptr;
    ModuleId module;
    std::uint64_t incarnation = 0;
};

// --- the module object ---------------------------------------------------------------------

// One output's block as a feedback group hands it to its member after the sub-block: `samples`
// rows of `stride` values, stored sample by sample.
struct OutputView {
    const float* data = nullptr;
    std::size_t stride = 0;
    std::size_t samples = 0;
    StreamShape shape;
};

inline constexpr std::size_t kRowPorts = 48;
using InputRow = std::span<const std::optional<float>>;
using OutputRow = std::span<float, kRowPorts>;

class SongDataConsumer {
public:
    virtual std::vector<PatternRef> set_tracks(std::vector<PatternRef> tracks) = 0;
    virtual std::shared_ptr<bool> set_transport_cue(std::shared_ptr<bool> flag, float value) = 0;

protected:
    ~SongDataConsumer() = default;
};

// What a worker asks of a module of any kind. Kinds override what they have.
class ModuleBody {
public:
    virtual ~ModuleBody() = default;
    virtual ModuleDiscriminants kind() const = 0;
    virtual StreamShape module_shape() const = 0;
    virtual std::size_t lane_capacity() const = 0;
    virtual std::size_t live_lanes() const = 0;
    virtual void resize_lanes(StreamShape) {}
    virtual void set_input_lanes(std::size_t) {}
    virtual void set_sample_rate(float) {}
    virtual ParamValue param_setting(ParamId) const = 0;
    virtual void set_param(ParamId, const ParamValue&) = 0;
    virtual void set_toggle(ToggleId, bool) {}
    virtual void set_layout_param(LayoutParamId, const ParamValue&) {}
    virtual void set_input_cord_coef(const CordId&, float) {}
    virtual std::optional<float> input_cord_coef(std::size_t port, std::size_t cord) const = 0;
    virtual void clear_cords() = 0;
    virtual void add_output_cord(std::size_t port, const InputAddr& dst, RailSocket socket) = 0;
    virtual void push_input_cord(const InputCord& cord, const BufferPool& pool) = 0;
    virtual PolicyScratch replace_policy_scratch(PolicyScratch scratch) { return scratch; }
    virtual void pack_process_block(BufferPool& pool, std::size_t samples, float period,
                                    Instant start) = 0;
    virtual void pre_block(Instant) {}
    virtual void post_block(std::span<const std::optional<OutputView>>, std::size_t /*live*/,
                            bool /*inputs_kept*/, std::size_t /*samples*/, Instant /*start*/) {}
    virtual void tick_sample_lane(std::size_t lane, InputRow inputs, float period,
                                  OutputRow outputs) = 0;
    virtual bool inputs_kept() const { return true; }
    virtual void keep_last_input(std::size_t, InputRow) {}
    virtual void read_block(Instant, ViewBufferPool&) {}
    virtual void service_view(Instant, ViewSink&) {}
    virtual void set_watch(bool) {}
    virtual VoiceHoldWriter* voice_hold_writer() { return nullptr; }
    virtual VoiceHoldReader* voice_hold_reader_mut() { return nullptr; }
    virtual SongDataConsumer* song_data_consumer() { return nullptr; }
    // A tracker sequencer takes the patterns and hands back the ones it held; any other kind
    // answers nothing and leaves `data` as it is.
    virtual std::optional<PatternRef> set_song_data(PatternRef& /*data*/) { return std::nullopt; }
    // A sampler takes both; any other kind leaves them.
    virtual void apply_sample(std::shared_ptr<const SampleData>&, std::string&) {}
    // A kind with a slot configuration swaps its own into `config`.
    virtual void apply_slot_config(SlotConfigRef&) {}
};

// One module: its identity, its incarnation and its kind's state.
class Module {
public:
    Module(ModuleId id, std::unique_ptr<ModuleBody> body);
    Module(Module&&) noexcept = default;
    Module& operator=(Module&&) noexcept = default;

    ModuleId id() const noexcept { return id_; }
    std::uint64_t incarnation() const noexcept { return incarnation_; }
    ModuleBody& body() noexcept { return *body_; }
    const ModuleBody& body() const noexcept { return *body_; }

    ModuleDiscriminants kind() const { return body_->kind(); }
    StreamShape module_shape() const { return body_->module_shape(); }
    std::size_t lane_capacity() const { return body_->lane_capacity(); }
    std::size_t live_lanes() const { return body_->live_lanes(); }
    bool wants_block_buffers() const { return kind().wants_block_buffers(); }
    void resize_lanes(StreamShape s) { body_->resize_lanes(s); }
    void set_input_lanes(std::size_t n) { body_->set_input_lanes(n); }
    void set_sample_rate(float rate) { body_->set_sample_rate(rate); }
    ParamValue param_setting(ParamId p) const { return body_->param_setting(p); }
    void set_param(ParamId p, const ParamValue& v) { body_->set_param(p, v); }
    void set_toggle(ToggleId t, bool on) { body_->set_toggle(t, on); }
    void set_layout_param(LayoutParamId p, const ParamValue& v) { body_->set_layout_param(p, v); }
    void set_input_cord_coef(const CordId& c, float coef) { body_->set_input_cord_coef(c, coef); }
    std::optional<float> input_cord_coef(std::size_t port, std::size_t cord) const {
        return body_->input_cord_coef(port, cord);
    }
    void clear_cords() { body_->clear_cords(); }
    void add_output_cord(std::size_t port, const InputAddr& dst, RailSocket s) {
        body_->add_output_cord(port, dst, s);
    }
    void push_input_cord(const InputCord& cord, const BufferPool& pool) {
        body_->push_input_cord(cord, pool);
    }
    PolicyScratch replace_policy_scratch(PolicyScratch s) {
        return body_->replace_policy_scratch(std::move(s));
    }
    void pack_process_block(BufferPool& pool, std::size_t n, float period, Instant start) {
        body_->pack_process_block(pool, n, period, start);
    }
    void pre_block(Instant start) { body_->pre_block(start); }
    void post_block(std::span<const std::optional<OutputView>> views, std::size_t live, bool kept,
                    std::size_t n, Instant start) {
        body_->post_block(views, live, kept, n, start);
    }
    void tick_sample_lane(std::size_t lane, InputRow in, float period, OutputRow out) {
        body_->tick_sample_lane(lane, in, period, out);
    }
    bool inputs_kept() const { return body_->inputs_kept(); }
    void keep_last_input(std::size_t lane, InputRow in) { body_->keep_last_input(lane, in); }
    void read_block(Instant at, ViewBufferPool& pool) { body_->read_block(at, pool); }
    void service_view(Instant at, ViewSink& sink) { body_->service_view(at, sink); }
    void set_watch(bool off) { body_->set_watch(off); }
    VoiceHoldWriter* voice_hold_writer() { return body_->voice_hold_writer(); }
    VoiceHoldReader* voice_hold_reader_mut() { return body_->voice_hold_reader_mut(); }
    SongDataConsumer* song_data_consumer() { return body_->song_data_consumer(); }

private:
    ModuleId id_;
    std::uint64_t incarnation_ = 0;
    std::unique_ptr<ModuleBody> body_;
};

using Population = vantel_dsp::population::Population<Module>;
using PreparedPopulation = vantel_dsp::population::PreparedPopulation<Module>;
using IndexedPopulation = vantel_dsp::population::IndexedPopulation<Module>;
using MemberList = vantel_dsp::population::MemberList<Module>;
using WatchSet = vantel_dsp::population::WatchSet;

struct VoiceHoldCoupling {
    std::shared_ptr<VoiceHoldCell> cell;
    ModuleId writer;
    ModuleId reader;
};

// --- control messages ----------------------------------------------------------------------

// The acknowledging half of a fence in a worker's control stream.
class ControlCut {
public:
    explicit ControlCut(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    void acknowledge();

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};
class ControlFence {
public:
    static std::pair<ControlFence, ControlCut> prepare();
    bool reached() const { return flag_->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

struct WorkerMessage {
    struct Fence {
        ControlCut cut;
    };
    struct Param {
        ModuleId module;
        ParamId param;
        ParamValue value;
    };
    struct Toggle {
        ModuleId module;
        ToggleId toggle;
        bool on = false;
    };
    struct Layout {
        ModuleId module;
        LayoutParamId param;
        ParamValue value;
    };
    struct Watch {
        WatchSet set;
    };
    std::variant<Fence, Param, Toggle, Layout, Watch> message;
};

// A write the UI made for a module before the assignment that brings it.
struct ModuleWrite {
    struct Param {
        ParamId param;
        ParamValue value;
    };
    struct Toggle {
        ToggleId toggle;
        bool on = false;
    };
    std::variant<Param, Toggle> write;

    ModuleWrite(Param p) : write(std::move(p)) {}
    ModuleWrite(Toggle t) : write(t) {}
    // A float parameter write.
    ModuleWrite(std::uint64_t param, float value)
        : write(Param{ParamId{param}, ParamValue{ParamValue::F32{value}}}) {}
};

// --- run state and barriers ----------------------------------------------------------------

enum class Termination : std::uint8_t { Stopped = 1, Failed = 2 };
const char* termination_name(Termination t) noexcept;

// The one flag through which a stop or a failure reaches every waiting thread of the engine.
class RunState {
public:
    // Nothing while the run goes on.
    std::optional<Termination> termination() const;
    // A failure outranks a stop; a terminal outcome is never cleared.
    void end(Termination t) noexcept;
    // Only for tests of the guard against impossible stored values.
    void store_raw(std::uint8_t value) noexcept { outcome_.store(value, std::memory_order_release); }

private:
    std::atomic<std::uint8_t> outcome_{0};
};

using Outcome = std::optional<Termination>;  // nothing: success

// One handle on a rendezvous of a fixed number of participants. A wait parks in 1 ms slices,
// ends early on a terminal run state and fails the run after 5 seconds.
class Barrier {
public:
    Barrier() = default;
    // One handle per participant.
    static std::vector<Barrier> group(std::size_t participants);
    Outcome wait(RunState& run) const;
    bool attached() const noexcept { return static_cast<bool>(meet_); }

private:
    struct Meet {
        std::mutex mutex;
        std::condition_variable cv;
        std::size_t participants = 0;
        std::size_t arrived = 0;
        std::uint64_t generation = 0;
    };
    std::shared_ptr<Meet> meet_;
};

// A worker's part in sub-block rendering; an active worker holds barrier participant `owner`.
struct RenderRole {
    bool active = false;
    std::size_t owner = 0;
    Barrier barrier;

    // Only an active role has a rendezvous to meet.
    Outcome wait(RunState& run) const;
    bool operator==(const RenderRole& o) const { return active == o.active && owner == o.owner; }
};
struct RenderGroup {
    std::vector<std::size_t> useful;  // workers with modules, ascending
    std::size_t participants = 0;     // the useful workers and the coordinator
    std::vector<RenderRole> roles;
    Barrier coordinator;  // the coordinator's handle, participant 0
    // An empty `useful` list means no barrier: nothing to wait for.
    static RenderGroup prepare(const std::vector<std::size_t>& counts);
};

// How a worker thread waits between sub-blocks.
enum class SyncMode : std::uint8_t { Blocking, Calm, Anxious };

using KindLookup = std::function<ModuleDiscriminants(ModuleId)>;

}  // namespace vantel::engine
