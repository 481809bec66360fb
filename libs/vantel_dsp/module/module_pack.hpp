#pragma once
// The adaptor that makes one kind's processor a module: written once, specialised by the kind's
// processor type and its fixed port counts. It owns what every module needs besides the kind's
// signal processing (identity, cords, per-lane state, kept inputs, combining scratch) and answers
// the module interface by forwarding to the processor's hooks where the kind has them.
//
// The kind's processor P declares `static constexpr ModuleDiscriminants KIND`, its settings
// record as `using State = ...` held in a member `state`, and in `HOOKS` the optional hooks it
// provides (module/hooks.hpp lists them with their forms); the build fails when HOOKS and the
// processor's callable hooks differ.
// Member definitions live in module_pack_impl.hpp; each kind's .cpp instantiates its adaptor.
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_core/ids.hpp"
#include "vantel_core/param.hpp"
#include "vantel_core/prefetch.hpp"
#include "vantel_core/result.hpp"
#include "vantel_dsp/module/arrived.hpp"
#include "vantel_dsp/module/cordman.hpp"
#include "vantel_dsp/module/hooks.hpp"
#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/module/lane_room.hpp"
#include "vantel_dsp/module/policy_scratch.hpp"
#include "vantel_dsp/module/processor.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/rail.hpp"
#include "vantel_dsp/shape_rule.hpp"
#include "vantel_dsp/stream.hpp"
#include "vantel_dsp/voice_hold.hpp"

namespace vantel_core::notation {
struct Replaced;
}

namespace vantel_dsp::buffer {
class BufferPool;
}
namespace vantel_dsp {
class ViewSink;
template <class T>
class ViewBufferPool;
struct CallbackSize;
struct ReadingSpan;
}  // namespace vantel_dsp
namespace vantel_dsp::song_data {
class SongDataConsumer;
struct SequencerPatternData;
}  // namespace vantel_dsp::song_data

namespace vantel_dsp::module {

using vantel_core::ids::CordId;
using vantel_core::ids::DrawnCord;
using vantel_core::ids::Incarnation;
using vantel_core::ids::ModuleId;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using rail::RailSocket;
using stream::StreamShape;

// The inputs of one lane at one sample; absent where no cord arrives.
using InputRow = std::span<const std::optional<float>>;

// One output socket's samples of a finished block, as the worker hands them after a feedback run.
struct BlockView {
    std::span<const float> samples;
    std::uint64_t stride = 0;
    std::uint64_t len = 0;
    StreamShape shape{};
};

// A port's shape code; only `kind` carries meaning for now.
struct PortShape {
    std::uint16_t kind = 0;
    std::uint16_t value = 0;
    bool operator==(const PortShape&) const = default;
};

// What reconfigure_view hands back for the garbage thread: nothing, or the replaced buffers.
struct RetiredReadings {
    std::shared_ptr<const void> buffers;
    bool empty() const { return buffers == nullptr; }
};

// The rule of kinds whose output shape is the same whatever arrives.
inline ::vantel_dsp::shape_rule::ShapeRule fixed_shape(std::uint16_t spatial, std::uint16_t voices,
                                                       std::uint16_t unison) {
    using R = shape_rule::AxisRule;
    return {R::Fixed{spatial}, R::Fixed{voices}, R::Fixed{unison}};
}

// The tracker sequencer's voice pool rule: whether duplicate-note rules apply.
struct PoolRule {
    bool pools = false;
    bool operator==(const PoolRule&) const = default;
};

// A kind that keeps what it proved of its settings from block to block counts the accesses that
// may write them (`state_writes`): its module advances the count on each, never its blocks.
template <class P>
concept CountsStateWrites = requires(P& p) {
    { p.state_writes } -> std::same_as<std::uint64_t&>;
};

// A kind's processor goes with the port counts of the kinds list, and no others.
template <class P, std::size_t IN, std::size_t OUT>
constexpr bool counts_of_the_list() {
    if constexpr (requires { P::KIND; }) {
        return IN == modules::input_count(P::KIND) && OUT == modules::output_count(P::KIND);
    } else {
        return true;
    }
}

// What a module whose kind tells its fixed points finds once of the sockets its skipped block
// reads, for as long as the pool's tables stay as `layout` names them and its cords stay as they
// are: each input cord's flag record (the quiet port's first, for a kind that tells its quiet
// points; the other cords after them in cord order) and each wired output's site, in port order.
// Found again only after a change of either, so that the test of a skipped block, block after
// block, reads the records alone, not the cords and the pool's tables that lead to them.
// A module whose cords do not fit, or whose sockets a look-up by socket would report (inactive or
// outside the table), finds none (`fits` false) and is tested the long way, which reports them.
template <std::size_t OUT>
struct SkipSites {
    static constexpr std::size_t kCords = 16;
    // The pool's `layout` the sites were found under; 0, which names no tables, for none.
    std::uint64_t layout = 0;
    bool fits = false;
    std::uint8_t quiet = 0;
    std::uint8_t cords = 0;
    std::uint8_t outputs = 0;
    std::array<const buffer::SocketFlags*, kCords> inputs;
    std::array<buffer::BufferPool::ClearSite, OUT> wired;
};

template <class P, std::size_t IN, std::size_t OUT>
class ModulePack {
    static_assert(counts_of_the_list<P, IN, OUT>(), "the port counts of a kind are those of modules/kind_list.hpp");

    // A kind that tells its fixed points keeps its sites beside its processor, in the processor's
    // block: the module itself has no room to spare (it travels in a retired value's room).
    struct WithSites : P {
        explicit WithSites(P&& processor) : P(std::move(processor)) {}
        SkipSites<OUT> skip_sites;
    };
    using Held = std::conditional_t<provides<P>(Hook::FixedPoint), WithSites, P>;

public:
    using Processor = P;
    using State = typename P::State;
    using Lane = processor::LaneStateOf<P>;
    using Row = std::array<std::optional<float>, IN>;
    using Cords = cordman::Cordman<IN, OUT>;

    static constexpr auto KIND = P::KIND;
    static constexpr std::size_t kInputs = IN;
    static constexpr std::size_t kOutputs = OUT;

    explicit ModulePack(ModuleId id);
    ModulePack(P processor, ModuleId id);
    ModulePack(ModulePack&&) noexcept = default;
    ModulePack& operator=(ModulePack&&) noexcept = default;
    ~ModulePack();

    // Identity and counts.
    ModuleId id() const { return id_; }
    Incarnation incarnation() const { return incarnation_; }
    StreamShape module_shape() const { return shape_; }
    std::uint64_t lane_capacity() const { return lanes_.size(); }
    static constexpr std::uint64_t input_count() { return IN; }
    static constexpr std::uint64_t output_count() { return OUT; }

    // Block path.
    void pre_block(io::SubBlockValues values);
    void pack_process_block(buffer::BufferPool& pool, std::uint64_t rows, float dt, io::SubBlockValues values);
    // The same of a whole sub-block of a pool whose preset is that many rows: a task loop, which
    // runs every block at its pool's preset, calls these without the block length chosen again.
    void pack_process_block_64(buffer::BufferPool& pool, float dt, io::SubBlockValues values);
    void pack_process_block_128(buffer::BufferPool& pool, float dt, io::SubBlockValues values);
    void pack_process_block_256(buffer::BufferPool& pool, float dt, io::SubBlockValues values);
    void post_block(std::span<const BlockView> views, std::uint16_t live_lanes, bool inputs_kept,
                    std::uint64_t block_len, io::SubBlockValues values);
    static bool wants_block_buffers();
    // Starts the loads of the separately held parts a block reads (processor, lanes, cords,
    // combining scratch), so that a task loop can overlap them with the block before.
    void prefetch_block() const noexcept {
        if (!processor_ || !cordman_) return;
        vantel_core::prefetch(processor_.get());
        if constexpr (provides<P>(Hook::FixedPoint)) vantel_core::prefetch(&processor_->skip_sites);
        if (!lanes_.empty()) vantel_core::prefetch(lanes_.data());
        cordman_->prefetch_block();
        if constexpr (policy_ports() > 0) policy_scratch_.prefetch();
    }
    void replace_policy_scratch(PolicyScratch& scratch);

    // Per-sample path of feedback groups.
    void tick_sample_lane(std::uint64_t lane, InputRow row, float dt, std::span<float> out);
    void tick_sample(InputRow row, float dt, std::span<float> out);
    void keep_last_input(std::uint64_t lane, InputRow row);
    bool inputs_kept() const;

    // Cords.
    void push_input_cord(const cordman::InputCord& cord, const buffer::BufferPool& pool);
    void clear_cords();
    void add_output_cord(std::uint64_t output, ModuleId dst_module, std::uint64_t dst_port, RailSocket socket);
    std::vector<CordId> get_input_cords() const;
    std::vector<CordId> get_output_cords() const;
    std::vector<std::vector<std::tuple<vantel_core::ids::OutputAddr, RailSocket, float>>> get_input_cord_data() const;
    std::optional<float> input_cord_coef(std::uint64_t input, std::uint64_t position) const;
    bool set_input_cord_coef(const CordId& cord, float coef);
    std::optional<RailSocket> get_output_socket(ModuleId module) const;
    std::vector<std::optional<RailSocket>> get_output_sockets() const;
    std::optional<RailSocket> get_socket_by_port(std::uint64_t output) const;
    void load_cordman(cordman::CordmanDto dto);

    // Saved state.
    // Ranged numbers saved as NaN keep their defaults and are named in `replaced`, when given.
    vantel_core::Status<> load(std::string text, std::vector<vantel_core::notation::Replaced>* replaced = nullptr);
    std::string dump();
    std::shared_ptr<const arrived::ArrivedState> arrived() const;

    // Parameters.
    void set_param(ParamId id, ParamValue value);
    // A write in the setting's own type (settings::write_setting): with `Glide`, a float setting
    // is left for a ramp and its present value returned.
    std::optional<float> apply_write(ParamId id, const ParamValue& value, settings::FloatWrite mode);
    std::optional<ParamValue> param_setting(ParamId id) const;
    void set_toggle(ToggleId id, bool on);
    bool toggle_setting(ToggleId id) const;
    void set_layout_param(LayoutParamId id, ParamValue value);

    // The current value of each of the kind's layout parameters, in the kind's list order.
    std::vector<std::pair<LayoutParamId, ParamValue>> layout_values() const;
    // Bit i set while input i holds at least one cord.
    std::uint64_t connected_inputs_bitmask() const { return cordman_->connected_inputs_bitmask(); }

    // Lanes, shapes and rate.
    std::uint64_t live_lanes() const;
    // Growing past the lanes' capacity takes the storage of `room` when it was made for this
    // kind with enough capacity (a worker allocates nothing); without one the lanes grow in place.
    void resize_lanes(StreamShape shape, LaneRoom* room = nullptr);
    static LaneRoom lane_room(std::size_t lanes) { return LaneRoom::of<Lane>(lanes); }
    void set_input_lanes(std::uint64_t count);
    void set_sample_rate(float rate);
    // Built fresh from the current settings; kinds without a rule of their own follow their inputs.
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const;
    std::vector<PortShape> input_port_shapes() const;
    std::vector<PortShape> output_port_shapes() const;

    // Views.
    void read_block(const ReadingSpan& span, ViewBufferPool<float>& pool);
    void set_watch(bool quiet);
    void service_view(std::uint64_t at_seconds, std::uint32_t at_nanos, ViewSink& sink);
    void size_view(const CallbackSize& size);
    RetiredReadings reconfigure_view(const CallbackSize& size);

    // Side channels and facts for the UI.
    std::optional<std::vector<std::uint8_t>> demux_instruments() const;
    std::optional<PoolRule> pool_rule() const;
    song_data::SongDataConsumer* song_data_consumer();
    std::shared_ptr<const song_data::SequencerPatternData> song_data_provider() const;
    const voice_hold::VoiceHoldReader* voice_hold_reader() const;
    voice_hold::VoiceHoldReader* voice_hold_reader_mut();
    voice_hold::VoiceHoldWriter* voice_hold_writer();

    // The kind's parts, for the kind's own code and for tests.
    // What a caller does with a part handed out is not known here: each such access counts as a
    // write of the state.
    P& processor() {
        state_may_change();
        return *processor_;
    }
    const P& processor() const { return *processor_; }
    State& state() {
        state_may_change();
        return processor_->state;
    }
    const State& state() const { return processor_->state; }
    std::span<const Lane> lanes() const { return lanes_; }
    // The sub-block whose block the module last ran and found a fixed point, 0 for none: a block
    // skipped since leaves it, so that a kind whose kept block stores nothing, as a skip does, can
    // still be told skipped.
    std::uint32_t fixed_point_at() const noexcept { return fixed_.at; }
    const PolicyScratch& policy_scratch() const { return policy_scratch_; }
    std::span<const Row> kept_inputs() const { return kept_inputs_; }
    const Cords& cords() const { return *cordman_; }

    // Inputs whose cords are combined under the kind's policy: all of them, or none.
    static constexpr std::size_t policy_ports() { return processor::Combining<P> ? IN : 0; }

private:
    void state_may_change() {
        if constexpr (CountsStateWrites<P>) ++processor_->state_writes;
        module_written();
    }
    // Every access that may change what the module's next block does (its settings, state, cords,
    // lanes, rate, views, a block run otherwise than whole) ends the fixed point its last block
    // was.
    void module_written() noexcept { fixed_.at = 0; }
    // A kind that tells its fixed points (`Hook::FixedPoint`): where its last whole block was one
    // and every input cord's socket stood since, its outputs are published again as they stand
    // and the kind is not called. Answers whether the block was so published.
    // A kind that tells its quiet points too (`Hook::QuietPoint`: a block whose publication and
    // the state it leaves take nothing but the words of the cords outside `QUIET_PORT`): where its
    // last whole block was one, only the quiet port's cords must stand, the others show the words
    // it kept.
    bool republished(buffer::BufferPool& pool);
    // What `stands` finds of the fixed point a whole block's record names.
    enum class Stand : std::uint8_t {
        Republished,  // it stood: the outputs are published again
        Run,          // it moved, or the record ended: the block runs
        Apart,        // no sites under the pool's layout: `republished` tests it the long way
    };
    // `republished` through the sites found under the pool's layout, where they are found and
    // fit. Inline in the routine of a whole block, ahead of the block's own registers, and
    // calling nothing, so that the routine saves none: most of an imported song's fixed points
    // stand, and the call and the block's saved registers had cost each standing block, and each
    // record tested and found moved, as much as its tests.
    [[gnu::always_inline]] inline Stand stands(buffer::BufferPool& pool);
    // The outputs published again where each holds the module's block of the sub-block before.
    [[gnu::always_inline]] inline bool republish_outputs(buffer::BufferPool& pool, std::uint32_t now);
    // `republished` of a quiet record. Out of line, as the keeping of the words is: the common
    // record's test had paid their registers.
    [[gnu::noinline]] bool quiet_republished(buffer::BufferPool& pool, std::uint32_t now);
    // `republished` and `quiet_republished` through the sites found under the pool's layout, once
    // the record is known to stand.
    [[gnu::always_inline]] inline bool republished_at_sites(buffer::BufferPool& pool, std::uint32_t now);
    // Finds the sites under the pool's current layout. Out of line: it runs once a layout.
    [[gnu::noinline]] void find_skip_sites(buffer::BufferPool& pool);
    // The cords or output sockets changed: the sites found name the old ones.
    void cords_changed() noexcept {
        if constexpr (provides<P>(Hook::FixedPoint)) processor_->skip_sites.layout = 0;
    }
    // A cord's socket as a quiet point keeps it (`QuietWords`).
    [[gnu::always_inline]] static inline std::uint32_t quiet_word(const buffer::BufferPool& pool, rail::RailSocket s);
    // The word of a socket whose `live` word holds `promises` (`published_promises`): its count,
    // its promise of [-0, 1] and its promise of bounded values, which the first implies, so that
    // two words a block reads alike are equal. The implied promise is or-ed into the bounded
    // bit where it stands: each word a standing quiet record tests was worked into bits apart.
    [[gnu::always_inline]] static constexpr std::uint32_t quiet_word_of(std::uint32_t promises) {
        static_assert(buffer::kLiveBounded == buffer::kLiveWithinUnit << 1);
        const std::uint32_t p = promises & static_cast<std::uint32_t>(buffer::kLivePromises);
        return p | ((p & static_cast<std::uint32_t>(buffer::kLiveWithinUnit)) << 1);
    }
    // Keeps the words of the cords outside the quiet port; false where they do not fit.
    [[gnu::noinline]] bool keep_quiet_words(const buffer::BufferPool& pool);
    // `f(word, n)` for each cord outside the quiet port, in cord order, its word and its place
    // among them; stops at the first `false`. Answers whether every call answered true.
    template <class F>
    [[gnu::always_inline]] inline bool each_quiet_word(const buffer::BufferPool& pool, F&& f) const;
    // A whole block of the preset's N rows: republished where its fixed point stands, else run
    // (`run_preset_block`). Inline in the routines that take it, and the block run out of line,
    // so that a republished block pays none of the registers the block's loops save.
    template <std::size_t N>
    [[gnu::always_inline]] inline void preset_block(buffer::BufferPool& pool, float dt, io::SubBlockValues values);
    template <std::size_t N>
    [[gnu::noinline]] void run_preset_block(buffer::BufferPool& pool, float dt, io::SubBlockValues values);
    // The block of a record `stands` left apart: its sites found, or the long test where they do
    // not fit, then republished or run.
    template <std::size_t N>
    [[gnu::noinline]] void preset_block_apart(buffer::BufferPool& pool, float dt, io::SubBlockValues values);
    // The hooks and the lent parts around a block routine, `block(lend)`.
    template <class Block>
    [[gnu::always_inline]] inline void around_block(Block&& block);

    // The processor is held in its own block like the cord manager, so that moving a module
    // between threads moves a few pointers, whatever the kind's size.
    std::unique_ptr<Held> processor_;
    std::vector<Lane> lanes_;
    std::unique_ptr<Cords> cordman_;
    PolicyScratch policy_scratch_;
    std::vector<Row> kept_inputs_;
    ModuleId id_;
    Incarnation incarnation_;
    StreamShape shape_{1, 1, 1};
    // What the kind told of its last whole block: a fixed point of the sub-block `at` (0: none),
    // under the pool's tables the low half of `layout()` named (their number changes with every
    // table change, and its low half repeats only after 2^32 of them). Eight bytes, so that a
    // module still travels in a retired value's room. A module moved (to another worker, into
    // another population) keeps none. A kind that tells its quiet points keeps the low 31 bits
    // of `layout()` alone (repeating after 2^31 table changes) and in the top bit whether the
    // fixed point was a quiet one.
    struct FixedPointRecord {
        std::uint32_t at = 0;
        std::uint32_t layout = 0;

        FixedPointRecord() = default;
        FixedPointRecord(FixedPointRecord&&) noexcept {}
        FixedPointRecord& operator=(FixedPointRecord&&) noexcept {
            at = 0;
            return *this;
        }
    };
    FixedPointRecord fixed_;
    static constexpr std::uint32_t kQuietBit = 0x80000000u;
    static constexpr std::uint32_t kLayoutBits = ~kQuietBit;
};

}  // namespace vantel_dsp::module
