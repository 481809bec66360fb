#pragma once
// What the block loops require of a module kind's processor, and the hooks they look for.
//
// A processor P for a kind with IN inputs and OUT outputs provides, as members:
//
//   using LaneState = ...;            optional; the per-lane state record (default NoLaneState).
//                                     The adaptor keeps one per lane of the module's capacity.
//   Outputs<OUT> tick_mut(LaneState&, const Inputs<IN>&, float dt);
//     or
//   Outputs<OUT> tick(const Inputs<IN>&, float dt) const;
//                                     the per-sample operation of one lane; an input with no
//                                     live source arrives as nullopt and the kind substitutes
//                                     its own unpatched value. dt is one sample in seconds.
//
// and optionally:
//
//   std::optional<std::uint64_t> process_wide(io::WideContext<IN, OUT>&);
//                                     the whole-block operation: a count means the kind wrote
//                                     the block itself and that many lanes are published; nullopt
//                                     lets the per-sample loops run.
//   std::optional<std::uint64_t> process_wide(io::WideContext<IN, OUT>&, std::span<LaneState>);
//                                     the same for kinds whose block work uses their lane states.
//   std::uint64_t live_voices(const stream::StreamShape& module_shape) const;
//                                     the kind's own voice demand; without it the voice count of
//                                     the module's shape. A kind that makes no sound unfed (the
//                                     output kind, the filters) answers 0.
//   void post_block(std::span<const float> block, std::uint64_t live_lanes);
//                                     receives the output block just written (kinds that want
//                                     block buffers).
//   static constexpr bool COMBINING = true;
//   bool multiply(std::size_t input) const;
//                                     kinds with combining inputs: the block entry combines every
//                                     live cord of each input; `multiply` gives an input's mode
//                                     (additive when absent).
//   std::size_t combined_reach(std::size_t input, std::uint64_t lanes,
//                              const std::array<stream::StreamShape, IN>& shapes) const;
//                                     combining kinds whose whole-block routine never declines and
//                                     reads only the leading lanes of each row of a combined input:
//                                     how many, for a block of `lanes` lanes whose inputs have the
//                                     combined `shapes`. The lanes past them are not combined.
//   bool wants_last_inputs() const;
//   void keep_last_inputs(std::size_t lane, const Inputs<IN>&);
//                                     combining kinds that record each live lane's combined inputs
//                                     at the block's last row before the block runs.
//   static constexpr bool FOLLOWS_VOICES_PAST_64 = true;
//                                     whole-block kinds that read or publish the voice masks'
//                                     further word (voices 64 to 127): the loops carry it into
//                                     their ports (`sounding_high`, `held_high`) and publish their
//                                     `output_sounding_high`; every other kind reads every such
//                                     voice as sounding and publishes it so.
//   io::VoiceMask combined_voices_high(const policy_lane::CombineAsk&) const;
//                                     beside `combined_voices` (policy_lane.hpp): the same of
//                                     lanes 64 to 127, for a context's product or finite sum
//                                     (`PortBuf::unit_left_high`).
//   static constexpr std::array<LaneTake, IN> LANE_TAKES;
//                                     how each input is read per lane (default FollowShape).
//   static constexpr std::size_t WIDEST_COPY = 1;
//                                     the widest fixed-width copy a kind carries (default 32);
//                                     wider power-of-two blocks run the dynamic loop.
//   void begin_lanes_block();
//   std::uint64_t block_lanes(std::uint64_t input_voices, const stream::StreamShape& shape,
//                             std::uint64_t capacity);
//                                     kinds that size their own blocks (the sampler, the channel
//                                     merge): the block entry calls begin_lanes_block first, then
//                                     runs block_lanes lanes (at most the capacity).
//
// The adaptor lends the loops everything else of the module in a `Lend` record.
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/rail.hpp"
#include "vantel_dsp/stream.hpp"

namespace vantel_dsp::module {
class PolicyScratch;
}

namespace vantel_dsp::module::processor {

template <std::size_t IN>
using Inputs = std::array<std::optional<float>, IN>;
template <std::size_t OUT>
using Outputs = std::array<float, OUT>;

struct NoLaneState {};

// How one input is read for each lane of the module.
enum class LaneTake : std::uint8_t { FollowShape, SumLanes };

namespace detail {
template <class P>
struct lane_state {
    using type = NoLaneState;
};
template <class P>
    requires requires { typename P::LaneState; }
struct lane_state<P> {
    using type = typename P::LaneState;
};
}  // namespace detail

template <class P>
using LaneStateOf = typename detail::lane_state<P>::type;

template <class P, std::size_t IN, std::size_t OUT>
concept HasTickMut = requires(P& p, LaneStateOf<P>& s, const Inputs<IN>& in, float dt) {
    { p.tick_mut(s, in, dt) } -> std::same_as<Outputs<OUT>>;
};

template <class P, std::size_t IN, std::size_t OUT>
concept HasTick = requires(const P& p, const Inputs<IN>& in, float dt) {
    { p.tick(in, dt) } -> std::same_as<Outputs<OUT>>;
};

template <class P, std::size_t IN, std::size_t OUT>
concept Processor = HasTickMut<P, IN, OUT> || HasTick<P, IN, OUT>;

template <class P, std::size_t IN, std::size_t OUT>
concept HasProcessWide = requires(P& p, io::WideContext<IN, OUT>& ctx) {
    { p.process_wide(ctx) } -> std::same_as<std::optional<std::uint64_t>>;
};

// The whole-block operation of kinds whose block work reads or changes their per-lane state.
template <class P, std::size_t IN, std::size_t OUT>
concept HasProcessWideLanes = requires(P& p, io::WideContext<IN, OUT>& ctx, std::span<LaneStateOf<P>> lanes) {
    { p.process_wide(ctx, lanes) } -> std::same_as<std::optional<std::uint64_t>>;
};

template <class P>
concept HasLiveVoices = requires(const P& p, const stream::StreamShape& s) {
    { p.live_voices(s) } -> std::convertible_to<std::uint64_t>;
};

template <class P>
concept HasPostBlock = requires(P& p, std::span<const float> b, std::uint64_t n) {
    p.post_block(b, n);
};

template <class P>
concept Combining = requires {
    requires P::COMBINING;
};

template <class P>
concept HasMultiply = requires(const P& p, std::size_t i) {
    { p.multiply(i) } -> std::convertible_to<bool>;
};

// A kind that may promise, block by block, that every value it published on output `o` lies
// within [-0, 1], asked once its block is written; a reader that needs its input in that range
// then need not read the block to know it.
template <class P>
concept PromisesWithinUnit = requires(const P& p, std::size_t o) {
    { p.output_within_unit(o) } -> std::convertible_to<bool>;
};

// The same for the promise that every value is a number of magnitude at most
// `buffer::kBoundedMagnitude`.
template <class P>
concept PromisesBounded = requires(const P& p, std::size_t o) {
    { p.output_bounded(o) } -> std::convertible_to<bool>;
};

template <class P, std::size_t IN>
concept HasCombinedReach = requires(const P& p, std::size_t i, std::uint64_t lanes,
                                    const std::array<stream::StreamShape, IN>& shapes) {
    { p.combined_reach(i, lanes, shapes) } -> std::convertible_to<std::size_t>;
};

template <class P, std::size_t IN>
concept KeepsLastInputs = requires(P& p, const P& cp, std::size_t lane, const Inputs<IN>& in) {
    { cp.wants_last_inputs() } -> std::convertible_to<bool>;
    p.keep_last_inputs(lane, in);
};

template <class P>
concept OwnLanes = requires(P& p, std::uint64_t v, const stream::StreamShape& s) {
    p.begin_lanes_block();
    { p.block_lanes(v, s, v) } -> std::convertible_to<std::uint64_t>;
};

template <class P, std::size_t IN>
constexpr std::array<LaneTake, IN> lane_takes() {
    if constexpr (requires { P::LANE_TAKES; }) {
        return P::LANE_TAKES;
    } else {
        std::array<LaneTake, IN> t{};
        t.fill(LaneTake::FollowShape);
        return t;
    }
}

template <class P>
constexpr std::size_t widest_copy() {
    if constexpr (requires { P::WIDEST_COPY; }) {
        return P::WIDEST_COPY;
    } else {
        return 32;
    }
}

template <class P, std::size_t IN, std::size_t OUT>
inline Outputs<OUT> tick_lane(P& p, LaneStateOf<P>& s, const Inputs<IN>& in, float dt) {
    if constexpr (HasTickMut<P, IN, OUT>) {
        return p.tick_mut(s, in, dt);
    } else {
        return static_cast<const P&>(p).tick(in, dt);
    }
}

// What a module's cord manager shows the loops: per input the arriving cords in cord order (each
// with `socket` and `coef`), per output the optional socket its block is written to.
template <class C, std::size_t IN, std::size_t OUT>
concept CordSource = requires(const C& c, std::size_t i) {
    { c.inputs.size() } -> std::convertible_to<std::size_t>;
    { c.output_sockets[i] } -> std::convertible_to<std::optional<rail::RailSocket>>;
}
&&(IN == 0 || requires(const C& c, std::size_t i) {
    { c.inputs[i].size() } -> std::convertible_to<std::size_t>;
    { c.inputs[i][0].socket } -> std::convertible_to<rail::RailSocket>;
    { c.inputs[i][0].coef } -> std::convertible_to<float>;
});

// What the adaptor lends the loops for one block. The lane-state span is the module's lane
// capacity; `scratch` is the module's policy scratch (combining kinds only).
template <class P, class Cords>
struct Lend {
    P& processor;
    std::span<LaneStateOf<P>> lanes;
    const Cords& cords;
    stream::StreamShape shape;
    PolicyScratch* scratch = nullptr;
};

}  // namespace vantel_dsp::module::processor
