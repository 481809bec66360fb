#pragma once
// The block loops every module kind runs through. Written once and specialised by the kind,
// the lane width and the block length; the specialisations carry no logic of their own, they
// only let the per-sample body run over constant lane and row counts.
//
// A kind's adaptor calls PackDsp<P, IN, OUT>::process_block once per sub-block; a kind's
// translation unit may pin the instantiation with
//   extern template struct vantel_dsp::module::PackDsp<P, IN, OUT>;   (header)
//   template struct vantel_dsp::module::PackDsp<P, IN, OUT>;          (source)
#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/module/lane_mapper.hpp"
#include "vantel_dsp/module/lane_tally.hpp"
#include "vantel_dsp/module/policy_lane.hpp"
#include "vantel_dsp/module/policy_scratch.hpp"
#include "vantel_dsp/module/processor.hpp"
#include "vantel_dsp/module/written_runs.hpp"
#include "vantel_dsp/stream.hpp"

namespace vantel_dsp::module {

// A whole sub-block of the pool's preset: the row count is the constant N.
template <std::size_t N>
struct PresetLength {
    static_assert(N == 64 || N == 128 || N == 256);
    static constexpr bool FIXED = true;
    static constexpr std::size_t rows(std::size_t) noexcept { return N; }
};

// A prefix of a sub-block, its row count known at run time.
struct PrefixLength {
    static constexpr bool FIXED = false;
    static constexpr std::size_t rows(std::size_t r) noexcept { return r; }
};

// The widest lane group of the loops.
inline constexpr std::size_t CHUNK = 32;

enum class LoopForm : std::uint8_t { Fixed, Dynamic };

// How a block's lanes are cut: `chunks` groups of CHUNK lanes, then a tail of `tail_count`
// lanes from `tail_first` run by a fixed-width copy or the dynamic loop.
struct LoopPlan {
    std::size_t chunks = 0;
    LoopForm chunk_form = LoopForm::Fixed;
    std::size_t tail_first = 0;
    std::size_t tail_count = 0;
    LoopForm tail_form = LoopForm::Fixed;
    bool operator==(const LoopPlan&) const = default;
};

namespace detail {
// Whether `n` is a power of two, without the library call `std::has_single_bit` becomes on a
// processor without a population count.
constexpr bool single_bit(std::uint64_t n) noexcept { return n != 0 && (n & (n - 1)) == 0; }
}  // namespace detail

// `widest` is the widest fixed-width copy the kind carries.
constexpr LoopPlan plan_loops(std::size_t lanes, std::size_t widest = CHUNK) noexcept {
    auto form = [widest](std::size_t w) {
        return (detail::single_bit(w) && w <= CHUNK && w <= widest) ? LoopForm::Fixed : LoopForm::Dynamic;
    };
    LoopPlan p;
    if (lanes <= CHUNK) {
        p.tail_count = lanes;
        p.tail_form = form(lanes);
        return p;
    }
    p.chunks = lanes / CHUNK;
    p.chunk_form = form(CHUNK);
    p.tail_count = lanes % CHUNK;
    p.tail_first = lanes - p.tail_count;
    p.tail_form = form(p.tail_count);
    return p;
}

// One input as the loops read it in this block.
struct ResolvedPort {
    const float* samples = io::ZEROS.data();
    std::size_t len = 0;
    std::size_t lanes = 1;
    bool live = false;
    stream::StreamShape shape{};
    io::VoiceMask sounding = io::ALL_VOICES;
    io::VoiceMask unit_left = 0;  // of a combined block, the lanes left uncombined
    // The writer's repeat record, of a cord read in place; of a combined block, its own.
    std::size_t repeats_from = io::NO_REPEATS;
    io::VoiceMask sounding_high = io::ALL_VOICES;  // `sounding` of voices 64 to 127
};

// A combining kind's inputs as its block gathered them, before any is combined: what a kind
// that tells a quiet block (`quiet_block`) reads.
template <std::size_t IN>
struct GatheredInputs {
    std::size_t rows = 0;
    std::uint64_t lanes = 0;  // the block's live lanes
    std::size_t capacity = 0;
    stream::StreamShape shape{};
    // The inputs read in place from a lone cord at 1.0 (bit i for input i), made in the block's
    // context: their ports (none: not live) and their shapes.
    std::uint64_t in_place = 0;
    const std::optional<io::PortBuf>* direct = nullptr;
    const stream::StreamShape* direct_shapes = nullptr;
    const std::array<policy_lane::PolicyPort, IN>* ports = nullptr;

    // Input `i`'s cords, where the block combines them; none where it reads the input as it is.
    const policy_lane::PolicyPort* combining(std::size_t i) const noexcept {
        if ((in_place >> i) & 1) return nullptr;
        return (*ports)[i].wants_combining() ? &(*ports)[i] : nullptr;
    }
    // Input `i` as the block reads it where it is not combined (its lone cord in place, its one
    // live cord at 1.0, or nothing live); none where it is combined.
    std::optional<ResolvedPort> read(std::size_t i) const noexcept {
        if ((in_place >> i) & 1) {
            const std::optional<io::PortBuf>& p = direct[i];
            if (!p) return ResolvedPort{io::ZEROS.data(), rows, 1, false, {}};
            return ResolvedPort{p->samples,   p->len,          p->stride,       true, direct_shapes[i], p->sounding,
                                p->unit_left, p->repeats_from, p->sounding_high};
        }
        const policy_lane::PolicyPort& port = (*ports)[i];
        if (port.wants_combining()) return std::nullopt;
        if (port.count == 1) {
            const policy_lane::PolicySource& s = port.sources[0];
            return ResolvedPort{s.samples,  s.len, s.lanes,        true,           s.shape,
                                s.sounding, 0,     s.repeats_from, s.sounding_high};
        }
        return ResolvedPort{io::ZEROS.data(), rows, 1, false, {}};
    }
    // Whether every value of live input `i` as the block would hand it on is known to be a
    // finite number: read as it is, by its writer's promise of a bounded block; combined, of a
    // sum, as the combination's leaving of lanes knows it. A product is not asked.
    bool numbers(std::size_t i) const noexcept {
        if ((in_place >> i) & 1) return direct[i] && direct[i]->bounded;
        const policy_lane::PolicyPort& port = (*ports)[i];
        if (port.wants_combining()) return port.finite_sum(rows);
        return port.count == 1 && (port.sources[0].within_unit || port.sources[0].bounded);
    }
};

// What a combining kind tells of a block it knows from its gathered inputs to leave silent: in
// every output the `voices` voices of `lanes_per_voice` lanes each (within the first `live`
// lanes) hold +0, those the block before may have left something in cleared and the others left
// as they are; each output is published with `live` lanes, those voices silent and no repeat
// record, and the kind's post-block hook is handed the block as after any other.
struct QuietBlock {
    std::uint64_t live = 0;
    std::size_t voices = 0;
    std::size_t lanes_per_voice = 1;
};

// A combining kind that can tell a quiet block before its inputs are combined, as its own block
// would have written and published it bit for bit; none: the block runs as any other.
template <class P, std::size_t IN>
concept TellsQuietBlock = requires(const P& p, const GatheredInputs<IN>& in) {
    { p.quiet_block(in) } -> std::same_as<std::optional<QuietBlock>>;
};

namespace detail {
inline stream::StreamShape counted(stream::StreamShape s) noexcept {
    return {s.spatial ? s.spatial : std::uint8_t{1}, s.voices ? s.voices : std::uint16_t{1},
            s.unison ? s.unison : std::uint16_t{1}};
}
// A voice's lanes are mostly 1 or 2, and every block divides by them for each live input: a shift
// then, a division only otherwise.
[[gnu::always_inline]] inline std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) noexcept {
    if (single_bit(b)) return (a + b - 1) >> std::countr_zero(b);
    return (a + b - 1) / b;
}
// The voices `live` lanes of a block of that shape hold. Most blocks hold one lane a voice, whose
// count is the live count itself: every live input of every block asks, and the product of the
// shape's counts and the shift cost each as much as the rest of its voice count.
// Inline: GCC had made it a call of its own for some kinds.
// A stereo voice, most of the others, is halved outright: the shape's product, the test of a
// single bit and the shift had cost each live stereo input as much again.
[[gnu::always_inline]] inline std::uint64_t live_voices(std::uint64_t live, stream::StreamShape s) noexcept {
    if (s.unison <= 1) {
        if (s.spatial <= 1) return live;
        if (s.spatial == 2) return (live + 1) >> 1;
    }
    return ceil_div(live, s.lanes_per_voice());
}
inline std::uint16_t published(std::uint64_t k) noexcept {
    return (k >= 1 && k <= 65535) ? static_cast<std::uint16_t>(k) : std::uint16_t{0};
}
// A repeat record as a socket holds it: a row past the record's reach promises nothing.
inline std::uint16_t stored_repeats(std::size_t from) noexcept {
    return from < 0xFFFF ? static_cast<std::uint16_t>(from) : std::uint16_t{0xFFFF};
}
inline std::size_t read_repeats(std::uint16_t from) noexcept { return from == 0xFFFF ? io::NO_REPEATS : from; }
// An input's port made in the storage the loops leave unset until each input is resolved.
inline void make_port(ResolvedPort& at, const ResolvedPort& r) noexcept {
    ::new (static_cast<void*>(&at)) ResolvedPort(r);
}
// A kind that can tell, before a block, that the block would do nothing but write its outputs
// silent (a display no one watches): with no output wired there is then nothing to do at all.
template <class P>
concept TellsSilentBlock = requires(const P& p) {
    { p.silent_block() } -> std::convertible_to<bool>;
};

// Bit i for each of the first N ports `present` answers true for, written out port by port: a
// loop of a test and a branch a port cost the wide kinds (a Mixer's 32 inputs, a Dispatcher's 48
// outputs, a handful of each wired) three times the straight flags, every block.
template <std::size_t N, class Ports, class Present>
inline std::uint64_t present_mask(const Ports& ports, Present present) noexcept {
    static_assert(N <= 64, "one bit a port");
    std::uint64_t mask = 0;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((mask |= std::uint64_t{static_cast<bool>(present(ports[I]))} << I), ...);
    }
    (std::make_index_sequence<N>{});
    return mask;
}

// Bit i for each of the IN inputs with a cord, bit o for each of the OUT outputs with a socket:
// as the cord manager keeps them, else read off the lists.
template <std::size_t IN, class Cords>
[[gnu::always_inline]] inline std::uint64_t fed_inputs(const Cords& cords) noexcept {
    if constexpr (requires { cords.connected_inputs_bitmask(); }) {
        return cords.connected_inputs_bitmask();
    } else {
        return present_mask<IN>(cords.inputs, [](const auto& l) { return l.size() != 0; });
    }
}
template <std::size_t OUT, class Cords>
[[gnu::always_inline]] inline std::uint64_t wired_outputs(const Cords& cords) noexcept {
    if constexpr (requires { cords.wired_outputs(); }) {
        return cords.wired_outputs();
    } else {
        return present_mask<OUT>(cords.output_sockets, [](const auto& s) { return s.has_value(); });
    }
}
}  // namespace detail

template <class P, std::size_t IN, std::size_t OUT>
struct PackDsp {
    static_assert(processor::Processor<P, IN, OUT>, "a processor has tick_mut or tick for its port counts");
    using LaneState = processor::LaneStateOf<P>;
    using Inputs = processor::Inputs<IN>;
    using Ports = std::array<ResolvedPort, IN>;

    // Everything the loops read for one block, settled before the first sample.
    struct Block {
        std::array<float*, OUT> out{};
        std::array<ResolvedPort, IN> in{};
        LaneMapper<IN> map{};
        std::size_t rows = 0;
        std::size_t capacity = 0;
        stream::StreamShape shape{};
        float dt = 0.0f;
        io::SubBlockValues values{};
    };

    // Entry from the adaptor, once per module and sub-block. Inline there, as the steps below are
    // in it: every module of every block paid the calls' saved registers and the arguments handed
    // on through the stack, some fifty modules a block.
    template <class Cords>
    [[gnu::always_inline]] static void process_block(processor::Lend<P, Cords>& m, buffer::BufferPool& pool,
                                                     std::size_t rows, float dt, io::SubBlockValues values) {
        static_assert(processor::CordSource<Cords, IN, OUT>);
        if (rows != pool.frames()) return process_rows(m, pool, rows, dt, values);
        if (runs_nothing(m)) return;
        switch (pool.preset()) {
            case buffer::SubBlockPreset::Samples64: return enter<PresetLength<64>>(m, pool, rows, dt, values);
            case buffer::SubBlockPreset::Samples128: return enter<PresetLength<128>>(m, pool, rows, dt, values);
            case buffer::SubBlockPreset::Samples256: return enter<PresetLength<256>>(m, pool, rows, dt, values);
        }
        enter<PrefixLength>(m, pool, rows, dt, values);
    }

    // A block of any length up to the pool's preset, its rows counted at run time, as
    // `process_block` runs one it does not find whole: for an adaptor that hands its whole
    // sub-blocks to `process_preset`, so that its loops are not built a second time for them.
    template <class Cords>
    [[gnu::always_inline]] static void process_rows(processor::Lend<P, Cords>& m, buffer::BufferPool& pool,
                                                    std::size_t rows, float dt, io::SubBlockValues values) {
        static_assert(processor::CordSource<Cords, IN, OUT>);
        VANTEL_ASSERT(rows != 0, "processing blocks contain samples");
        VANTEL_ASSERT(rows <= pool.frames(), "processing fits the installed pool extent");
        if (runs_nothing(m)) return;
        enter<PrefixLength>(m, pool, rows, dt, values);
    }

    // A kind that tells a silent block, silent now, with no output wired: the block has nothing
    // to do.
    template <class Cords>
    [[gnu::always_inline]] static bool runs_nothing(const processor::Lend<P, Cords>& m) {
        if constexpr (detail::TellsSilentBlock<P>) {
            return m.processor.silent_block() && detail::wired_outputs<OUT>(m.cords) == 0;
        } else {
            return false;
        }
    }

    // A whole sub-block of the pool's preset, N rows, as `process_block` runs it for that length.
    template <std::size_t N, class Cords>
    [[gnu::always_inline]] static void process_preset(processor::Lend<P, Cords>& m, buffer::BufferPool& pool, float dt,
                                                      io::SubBlockValues values) {
        static_assert(processor::CordSource<Cords, IN, OUT>);
        if (runs_nothing(m)) return;
        enter<PresetLength<N>>(m, pool, N, dt, values);
    }

    // Inline, with the one-cord block: GCC had kept that block out of line once its first cords
    // were looked up inline, and every module of every block paid the call again.
    template <class Len, class Cords>
    [[gnu::always_inline]] static void enter(processor::Lend<P, Cords>& m, buffer::BufferPool& pool, std::size_t rows,
                                             float dt, io::SubBlockValues values) {
        if constexpr (processor::Combining<P>) {
            pack_process_block_policy<Len>(m, pool, rows, dt, values);
        } else if constexpr (processor::OwnLanes<P>) {
            pack_process_block_lanes<Len>(m, pool, rows, dt, values);
        } else {
            pack_process_block<Len>(m, pool, rows, dt, values);
        }
    }

    // Kinds whose inputs take one cord.
    template <class Len, class Cords>
    [[gnu::always_inline]] static void pack_process_block(processor::Lend<P, Cords>& m, buffer::BufferPool& pool,
                                                          std::size_t rows, float dt, io::SubBlockValues values) {
        // A kind that can tell from its sockets alone that a whole block leaves every output as
        // its block before left it publishes the block itself, and no context is built for it:
        // the tracker between its ticks, which is most of its blocks.
        // A kind whose kept block rests on what its lanes hold is handed them.
        if constexpr (Len::FIXED && requires { P::PUBLISHES_KEPT_BLOCKS; }) {
            if constexpr (requires { m.processor.publish_kept_block(m.cords, pool, rows, m.shape, m.lanes); }) {
                if (m.processor.publish_kept_block(m.cords, pool, Len::rows(rows), m.shape, m.lanes)) return;
            } else if (m.processor.publish_kept_block(m.cords, pool, Len::rows(rows), dt, m.shape, m.lanes.size())) {
                return;
            }
        }
        FirstContext first = first_context();
        const std::uint64_t voices = std::max(own_voices(m), first_voices<Len>(m.cords, pool, rows, first));
        run_from_voices<Len>(m, pool, rows, dt, values, voices, context_of(first));
    }

    // Kinds that size their own blocks (the sampler, the channel merge).
    template <class Len, class Cords>
    static void pack_process_block_lanes(processor::Lend<P, Cords>& m, buffer::BufferPool& pool, std::size_t rows,
                                         float dt, io::SubBlockValues values) {
        m.processor.begin_lanes_block();
        FirstContext first = first_context();
        const std::uint64_t in_voices = first_voices<Len>(m.cords, pool, rows, first);
        std::uint64_t lanes = m.processor.block_lanes(in_voices, m.shape, m.lanes.size());
        lanes = std::min<std::uint64_t>(lanes, m.lanes.size());
        if (lanes == 0) return publish_all(m.cords, pool, 0, m.lanes.size());
        run_lanes<Len>(
            m, pool, rows, dt, values, lanes,
            [&](Ports& in) -> Ports& {
                resolve_inputs(m.cords, pool, rows, in);
                return in;
            },
            context_of(first));
    }

    // Kinds with combining inputs: every live cord of every input, combined under its mode.
    // Inline in the adaptor's block, as the one-cord block is: the call had cost each VCA and
    // Pan block its saved registers and its arguments again.
    template <class Len, class Cords>
    [[gnu::always_inline]] static void pack_process_block_policy(processor::Lend<P, Cords>& m, buffer::BufferPool& pool,
                                                                 std::size_t rows, float dt,
                                                                 io::SubBlockValues values) {
        if (detail::fed_inputs<IN>(m.cords) == 0) return pack_process_block_unfed<Len>(m, pool, rows, dt, values);
        constexpr auto takes = processor::lane_takes<P, IN>();
        // Each input's port made once it is gathered, and only for an input not read in place,
        // which nothing asks its port: the Pan's two lone cords had made both for nothing.
        union Combining {
            Combining() noexcept {}
            std::array<policy_lane::PolicyPort, IN> ports;
        } combining;
        std::array<policy_lane::PolicyPort, IN>& ports = combining.ports;
        // The inputs read in place from a lone cord (bit i for input i), and their ports.
        static_assert(IN <= 64);
        std::uint64_t in_place = 0;
        // Where the inputs are made: a kind offered the whole block has them made in its context
        // as they are gathered and resolved, the context it is then handed as it stands (each
        // input had been made as a port and then copied into it); the others' in ports left
        // unset past the inputs they hold, since every block makes them and most inputs combine
        // or are absent.
        InputsAt at = inputs_at();
        std::uint64_t in_voices = 0;
        // Each input gathered by a step of its own, its index a constant: a loop over the inputs
        // had loaded each input's take and reached its port and cord list through the index.
        const auto gather = [&]<std::size_t i>(std::integral_constant<std::size_t, i>) __attribute__((always_inline)) {
            // The cord list's storage and length taken once: each look-up of a socket's record
            // is an acquiring load, past which the list would be read again from memory.
            const std::size_t count = m.cords.inputs[i].size();
            const auto make = [&] __attribute__((always_inline)) {
                ::new (static_cast<void*>(&ports[i])) policy_lane::PolicyPort;
                if constexpr (processor::HasMultiply<P>) ports[i].multiply = m.processor.multiply(i);
            };
            if (count == 0) return make();
            const auto* cords = &m.cords.inputs[i][0];
            // A lone cord at 1.0 is read in place whether it is live or not: its port is made
            // here, without a source to combine, for a kind that asks no port for its values.
            if constexpr (!processor::KeepsLastInputs<P, IN>) {
                if (count == 1 && cords[0].coef == 1.0f) {
                    in_place |= std::uint64_t{1} << i;
                    const auto p = pool.read_published<false, kTakeInputs>(cords[0].socket);
                    // Made once with what it holds: made silent and then filled, its fields had
                    // been stored twice.
                    if (p.live == 0) {
                        if constexpr (kCtxInputs) {
                            absent_into(at, i);
                        } else {
                            detail::make_port(at.ports[i], ResolvedPort{io::ZEROS.data(), rows, 1, false, {}});
                        }
                        return;
                    }
                    in_voices = std::max(in_voices, detail::live_voices(p.live, p.shape));
                    const std::size_t w = p.lanes;
                    if constexpr (kCtxInputs) {
                        at.inputs[i].emplace(io::PortBuf{p.samples, Len::rows(rows) * w, w, p.sounding,
                                                         detail::read_repeats(p.repeats_from), 0, p.bounded,
                                                         kPast64 ? p.sounding_high : io::ALL_VOICES});
                        at.input_shapes[i] = p.shape;
                        at.input_live[i] = w;
                    } else {
                        detail::make_port(at.ports[i], ResolvedPort{p.samples, Len::rows(rows) * w, w, true, p.shape,
                                                                    p.sounding, 0, detail::read_repeats(p.repeats_from),
                                                                    kPast64 ? p.sounding_high : io::ALL_VOICES});
                    }
                    return;
                }
            }
            make();
            // The port's count and widest source kept in registers through the cords and stored
            // once: each socket's acquiring load had made them be read and stored again a cord.
            // The cords walked by pointer to the list's end: an index beside the count had held a
            // register of its own, and the count, the widest source's lanes and a cord's voice
            // mask had gone to the stack for it, read back every cord.
            policy_lane::PolicyPort& port = ports[i];
            std::uint16_t taken = 0;
            std::uint16_t widest = port.widest;
            std::size_t width = port.width;
            for (const auto* cord = cords; cord != cords + count; ++cord) {
                const auto p = pool.read_published<true, kTakeInputs>(cord->socket);
                if (p.live == 0) continue;
                in_voices = std::max(in_voices, detail::live_voices(p.live, p.shape));
                if (taken >= policy_lane::MAX_SOURCES) continue;
                policy_lane::PolicySource* source = &port.sources[taken];
                ::new (static_cast<void*>(source)) policy_lane::PolicySource(policy_lane::PolicySource::of_rows(
                    p.samples, p.lanes, Len::rows(rows), cord->coef, takes[i], p.shape));
                source->sounding = p.sounding;
                if constexpr (kPast64) source->sounding_high = p.sounding_high;
                source->repeats_from = detail::read_repeats(p.repeats_from);
                source->within_unit = p.within_unit;
                source->bounded = p.bounded;
                // As `PolicyPort::pushed` keeps them: the last of the widest.
                if (p.lanes >= width) {
                    widest = taken;
                    width = p.lanes;
                }
                ++taken;
            }
            port.count = taken;
            port.widest = widest;
            port.width = width;
        };
        [&]<std::size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
            (gather(std::integral_constant<std::size_t, I>{}), ...);
        }
        (std::make_index_sequence<IN>{});
        const std::uint64_t voices = std::max(own_voices(m), in_voices);
        if (voices == 0) return publish_all(m.cords, pool, 0, m.lanes.size());
        const std::uint64_t lanes = block_lane_count(m, voices);
        if constexpr (processor::KeepsLastInputs<P, IN>) {
            if (m.processor.wants_last_inputs()) {
                for (std::size_t l = 0; l < lanes; ++l) {
                    Inputs x{};
                    for (std::size_t i = 0; i < IN; ++i) x[i] = ports[i].value_at(rows - 1, l, m.shape);
                    m.processor.keep_last_inputs(l, x);
                }
            }
        }
        if constexpr (TellsQuietBlock<P, IN>) {
            static_assert(kCtxInputs, "a kind that tells a quiet block is offered the whole block");
            // Asked before anything is combined: a quiet block's combination is read by nothing.
            const GatheredInputs<IN> gathered{
                rows, lanes, m.lanes.size(), m.shape, in_place, at.inputs.data(), at.input_shapes.data(), &ports};
            if (const std::optional<QuietBlock> quiet = m.processor.quiet_block(gathered))
                return run_quiet<Len>(m, pool, rows, *quiet);
        }
        PolicyScratch* scratch = m.scratch;
        // The lists this block fills; every list is empty between blocks, so only these are
        // cleared again.
        std::array<PolicyList*, IN> filled{};
        // Inline: the compiler had kept the step out of line once a lone cord skipped its port,
        // and the call with its saved registers cost the VCA more than the step saved it.
        // The inputs read in place were made where the others are resolved, so the block reads
        // them from there and no port is copied.
        const auto resolve_all = [&]() __attribute__((always_inline)) {
            // Each input's shape written once, input by input with the index a constant: filled
            // with defaults first and then by a loop over the inputs, they had cost the VCA some
            // thirty instructions a block. A kind that asks no reach has none made.
            union Shapes {
                Shapes() noexcept {}
                std::array<stream::StreamShape, IN> of;
            };
            struct NoShapes {};
            [[maybe_unused]] std::conditional_t<processor::HasCombinedReach<P, IN>, Shapes, NoShapes> shapes;
            if constexpr (processor::HasCombinedReach<P, IN>) {
                [&]<std::size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
                    ((shapes.of[I] = (in_place >> I) & 1 ? shape_at(at, I) : ports[I].combined_shape()), ...);
                }
                (std::make_index_sequence<IN>{});
            }
            // An input at a time, its index a constant, as the inputs were gathered.
            const auto resolve = [&]<std::size_t i>(std::integral_constant<std::size_t, i>)
                __attribute__((always_inline)) {
                auto& port = ports[i];
                if ((in_place >> i) & 1) {
                    // Made when it was gathered.
                } else if (port.wants_combining()) {
                    const std::size_t w = port.combined_lanes();
                    PolicyList* list = scratch ? scratch->list(i) : nullptr;
                    VANTEL_ASSERT(list != nullptr && list->capacity() >= rows * w,
                                  "cord installation prepares the selected scratch extent");
                    std::size_t reach = w;
                    if constexpr (processor::HasCombinedReach<P, IN>)
                        reach = std::min(w, m.processor.combined_reach(i, lanes, shapes.of));
                    // A kind that reads input i's combined rows only up to its record
                    // (`COMBINED_ROWS_PAST_RECORD_UNREAD`, bit i) is not written the rest; one
                    // that tells so a block at a time (`combined_rows_past_record_unread`), of
                    // the blocks it says so of.
                    constexpr bool kWriteRepeats = [] {
                        if constexpr (requires { P::COMBINED_ROWS_PAST_RECORD_UNREAD; })
                            return ((P::COMBINED_ROWS_PAST_RECORD_UNREAD >> i) & 1) == 0;
                        return true;
                    }();
                    bool write_repeats = kWriteRepeats;
                    io::VoiceMask wanted = io::ALL_VOICES;
                    io::VoiceMask wanted_high = io::ALL_VOICES;
                    if constexpr (policy_lane::HasCombinedVoices<P>) {
                        // The first input as the block reads it, read where it was made; of
                        // the first input itself, a port not yet resolved.
                        policy_lane::CombineAsk ask{i, lanes, m.lanes.size(), m.shape, w};
                        ask.combined_shape = port.combined_shape();
                        if constexpr (kCtxInputs) {
                            ask.made = at.inputs.data();
                            ask.made_shapes = at.input_shapes.data();
                        }
                        if constexpr (i == 0) {
                            ask.first_lanes = ResolvedPort{}.lanes;
                        } else if constexpr (kCtxInputs) {
                            const std::optional<io::PortBuf>& first = at.inputs[0];
                            ask.first_lanes = first ? first->stride : ResolvedPort{}.lanes;
                            ask.first_shape = at.input_shapes[0];
                            ask.first_sounding = first ? first->sounding : ResolvedPort{}.sounding;
                            ask.first_sounding_high = first ? first->sounding_high : io::ALL_VOICES;
                        } else {
                            ask.first_lanes = at.ports[0].lanes;
                            ask.first_shape = at.ports[0].shape;
                            ask.first_sounding = at.ports[0].sounding;
                        }
                        wanted = m.processor.combined_voices(ask);
                        if constexpr (!kWriteRepeats && requires { m.processor.combined_rows_past_record_unread(ask); })
                            write_repeats = !m.processor.combined_rows_past_record_unread(ask);
                        // Only a context's ports carry the further lanes left uncombined.
                        if constexpr (kCtxInputs && policy_lane::HasCombinedVoicesHigh<P>)
                            wanted_high = m.processor.combined_voices_high(ask);
                    }
                    policy_lane::Combined c;
                    [[maybe_unused]] bool bounded = false;
                    // A block that wants none of the lanes below the reach, of sources whose
                    // promises tell that the combination leaves them all out, is answered here as
                    // `combine_into` answers it: nothing written, every reached lane left out, no
                    // record. Its list is not grown, so nothing is cleared after the block.
                    const std::size_t upto = std::min(reach, w);
                    const io::VoiceMask below = io::voices_below(std::min<std::size_t>(upto, 64));
                    const io::VoiceMask below_high = io::voices_below_high(upto);
                    if (policy_lane::HasCombinedVoices<P> && upto != 0 && upto <= stream::MASKED_VOICES &&
                        (wanted & below) == 0 && (wanted_high & below_high) == 0 &&
                        port.leaves_all_by_promise(bounded)) {
                        c = {below, io::NO_REPEATS, below_high};
                    } else {
                        c = port.combine_into(*list, rows, reach, wanted, write_repeats, wanted_high);
                        filled[i] = list;
                        if constexpr (kCtxInputs) bounded = port.bounded();
                    }
                    if constexpr (kCtxInputs) {
                        at.inputs[i].emplace(io::PortBuf{list->data(), rows * w, w, port.combined_sounding(),
                                                         c.repeats_from, c.left, bounded, io::ALL_VOICES, c.left_high});
                        at.input_shapes[i] = port.combined_shape();
                        at.input_live[i] = w;
                    } else {
                        detail::make_port(at.ports[i], {list->data(), rows * w, w, true, port.combined_shape(),
                                                        port.combined_sounding(), c.left, c.repeats_from});
                    }
                } else if (port.count == 1) {
                    const auto& s = port.sources[0];
                    if constexpr (kCtxInputs) {
                        at.inputs[i].emplace(io::PortBuf{s.samples, s.len, s.lanes, s.sounding, s.repeats_from, 0,
                                                         s.within_unit || s.bounded, s.sounding_high});
                        at.input_shapes[i] = s.shape;
                        at.input_live[i] = s.lanes;
                    } else {
                        detail::make_port(at.ports[i], {s.samples, s.len, s.lanes, true, s.shape, s.sounding, 0,
                                                        s.repeats_from, s.sounding_high});
                    }
                } else if constexpr (kCtxInputs) {
                    absent_into(at, i);
                } else {
                    detail::make_port(at.ports[i], ResolvedPort{io::ZEROS.data(), rows, 1, false, {}});
                }
            };
            [&]<std::size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
                (resolve(std::integral_constant<std::size_t, I>{}), ...);
            }
            (std::make_index_sequence<IN>{});
        };
        if constexpr (kCtxInputs) {
            run_lanes<Len>(m, pool, rows, dt, values, lanes, resolve_all, &at);
        } else {
            run_lanes<Len>(
                m, pool, rows, dt, values, lanes, [&](Ports&) __attribute__((always_inline))->Ports & {
                    resolve_all();
                    return at.ports;
                });
        }
        for (PolicyList* list : filled)
            if (list) list->clear();
    }

    // A kind that reads its kept rows (`READS_KEPT_ROWS`) is handed each output's kept record and
    // publishes through it; only such a kind's record is looked up.
    static constexpr bool kReadsKept = requires { P::READS_KEPT_ROWS; };

    static constexpr bool kWideKind =
        processor::HasProcessWide<P, IN, OUT> || processor::HasProcessWideLanes<P, IN, OUT>;
    // A combining kind offered the whole block: its inputs are made in the context it is handed.
    static constexpr bool kCtxInputs = kWideKind && processor::Combining<P>;
    // Whether the kind reads or writes the voice masks' further word (voices 64 to 127): only
    // such a kind's blocks carry it, every other reads and publishes those voices as sounding.
    static constexpr bool kPast64 = requires { P::FOLLOWS_VOICES_PAST_64; };
    // What an input's look-up loads: the further mask only for such a kind.
    static constexpr auto kTakeInputs = kPast64 ? buffer::BufferPool::Take::All : buffer::BufferPool::Take::Low;
    union DirectPorts {
        DirectPorts() noexcept {}
        Ports ports;
    };
    // Where a combining kind's block makes its inputs: its context, or ports.
    using InputsAt = std::conditional_t<kCtxInputs, io::WideContext<IN, OUT>, DirectPorts>;
    static InputsAt inputs_at() noexcept {
        if constexpr (kCtxInputs) {
            return InputsAt{typename io::WideContext<IN, OUT>::Unset{}};
        } else {
            return InputsAt{};
        }
    }
    // An input with no live source, in a context: its port stays empty.
    [[gnu::always_inline]] static void absent_into(io::WideContext<IN, OUT>& ctx, std::size_t i) noexcept {
        ctx.input_shapes[i] = {};
        ctx.input_live[i] = 0;
    }
    static stream::StreamShape shape_at(const InputsAt& at, std::size_t i) noexcept {
        if constexpr (kCtxInputs) {
            return at.input_shapes[i];
        } else {
            return at.ports[i].shape;
        }
    }
    // The inputs a context holds as the loops read them, for a kind that declined the block.
    static Ports& ports_of(const io::WideContext<IN, OUT>& ctx, std::size_t rows, Ports& in) noexcept {
        for (std::size_t i = 0; i < IN; ++i) {
            const std::optional<io::PortBuf>& p = ctx.inputs[i];
            detail::make_port(in[i], p ? ResolvedPort{p->samples, p->len, p->stride, true, ctx.input_shapes[i],
                                                      p->sounding, p->unit_left, p->repeats_from, p->sounding_high}
                                       : ResolvedPort{io::ZEROS.data(), rows, 1, false, ctx.input_shapes[i]});
        }
        return in;
    }

    // One wired output's publication of a block of `live` lanes; `whole`: the kind wrote the block
    // whole itself, so that its range promise is this block's.
    [[gnu::always_inline]] static void publish_output(const P& p, buffer::BufferPool& pool, std::size_t o,
                                                      buffer::BufferPool::Written target, std::uint16_t kept_from,
                                                      std::uint64_t live, bool whole, std::size_t capacity,
                                                      io::VoiceMask mask, std::uint16_t repeats,
                                                      io::VoiceMask mask_high = io::ALL_VOICES) {
        std::uint32_t word = detail::published(live);
        if constexpr (processor::PromisesWithinUnit<P>)
            if (whole && p.output_within_unit(o)) word |= static_cast<std::uint32_t>(buffer::kLiveWithinUnit);
        if constexpr (processor::PromisesBounded<P>)
            if (whole && p.output_bounded(o)) word |= static_cast<std::uint32_t>(buffer::kLiveBounded);
        // A kind that reads its kept rows mostly finds its memory holding its own block before and
        // publishes that block's records again (a Declick over calm voices): those are left as they
        // stand and the count alone is stored.
        // Without a kept record (no block of its own in memory, or one published with no repeat
        // record, which the record cannot tell apart) the written publication's own test of the
        // records is asked instead.
        if constexpr (kReadsKept) {
            if (kept_from == 0xFFFF) return pool.publish_written(target, word, capacity, mask, repeats, mask_high);
            pool.publish_kept(target, kept_from, word, capacity, mask, repeats, mask_high);
        } else {
            pool.publish_written(target, word, capacity, mask, repeats, mask_high);
        }
    }

    // A block the kind told quiet (`QuietBlock`): its outputs taken, cleared where they held
    // something, and published as `run_lanes` publishes the kind's answer. Inline in the block
    // that asks it, as the steps around it are: the call cost each quiet block its saved
    // registers and the lend's fields read again.
    template <class Len, class Cords>
    [[gnu::always_inline]] static void run_quiet(processor::Lend<P, Cords>& m, buffer::BufferPool& pool,
                                                 std::size_t rows, const QuietBlock& quiet) {
        const std::size_t capacity = m.lanes.size();
        rows = Len::rows(rows);
        const std::uint64_t live = quiet.live;
        const io::VoiceMask silent = io::voices_below(quiet.voices);
        // A mask speaks for the rows written, as in `run_lanes`.
        const io::VoiceMask mask = Len::FIXED || rows == pool.frames() ? ~silent : io::ALL_VOICES;
        const std::size_t cleared_lanes = static_cast<std::size_t>(
            std::min<std::uint64_t>(live, std::uint64_t{quiet.voices} * quiet.lanes_per_voice));
        const float* first = nullptr;
        for (std::size_t o = 0; o < OUT; ++o) {
            if (!m.cords.output_sockets[o]) continue;
            const auto block = pool.write_block<kReadsKept>(*m.cords.output_sockets[o], capacity);
            VANTEL_ASSERT(rows * capacity <= block.len, "a block lies within its socket");
            if (o == 0) first = block.samples;
            // The block's start handed to the clear by value: taken by reference, the whole
            // record `write_block` answered had been stored to memory for it, block after block.
            if (const io::VoiceMask cleared = block.held & silent; cleared != 0)
                io::for_each_written_span(cleared, quiet.voices, quiet.lanes_per_voice, cleared_lanes,
                                          [samples = block.samples, rows, capacity](std::size_t a, std::size_t b) {
                                              float* y = samples;
                                              for (std::size_t r = 0; r < rows; ++r, y += capacity)
                                                  std::fill(y + a, y + b, 0.0f);
                                          });
            publish_output(m.processor, pool, o, block.target, block.kept_repeats_from, live, true, capacity, mask,
                           detail::stored_repeats(io::NO_REPEATS));
        }
        if constexpr (OUT > 0) deliver_post_block(m.processor, first, rows, capacity, live);
    }

    // A combining kind without a single cord: every input absent, as the loop above would find
    // it, without building a port per input.
    template <class Len, class Cords>
    static void pack_process_block_unfed(processor::Lend<P, Cords>& m, buffer::BufferPool& pool, std::size_t rows,
                                         float dt, io::SubBlockValues values) {
        const std::uint64_t voices = own_voices(m);
        if (voices == 0) return publish_all(m.cords, pool, 0, m.lanes.size());
        const std::uint64_t lanes = block_lane_count(m, voices);
        if constexpr (processor::KeepsLastInputs<P, IN>) {
            if (m.processor.wants_last_inputs())
                for (std::size_t l = 0; l < lanes; ++l) m.processor.keep_last_inputs(l, Inputs{});
        }
        // Nothing is combined, so the scratch lists stay as empty as they came and are not read.
        if constexpr (kCtxInputs) {
            io::WideContext<IN, OUT> ctx{typename io::WideContext<IN, OUT>::Unset{}};
            run_lanes<Len>(
                m, pool, rows, dt, values, lanes,
                [&] {
                    for (std::size_t i = 0; i < IN; ++i) absent_into(ctx, i);
                },
                &ctx);
        } else {
            run_lanes<Len>(m, pool, rows, dt, values, lanes, [&](Ports& in) -> Ports& {
                for (std::size_t i = 0; i < IN; ++i)
                    detail::make_port(in[i], ResolvedPort{io::ZEROS.data(), rows, 1, false, {}});
                return in;
            });
        }
    }

    // The rows x lanes slice of one socket for this block.
    static std::span<const float> block_samples(const buffer::BufferPool& pool, rail::RailSocket s, std::size_t rows) {
        const auto block = pool.read(s);
        const std::size_t n = rows * pool.read_shape(s).lanes();
        VANTEL_ASSERT(n <= block.size(), "a block lies within its socket");
        return block.first(n);
    }

    // One port block per input: the first cord's socket when it is live, else zeros.
    template <class Cords>
    static void resolve_inputs(const Cords& cords, const buffer::BufferPool& pool, std::size_t rows, Ports& in) {
        VANTEL_ASSERT(rows <= io::ZEROS_LEN, "processing fits the installed pool extent");
        for (std::size_t i = 0; i < IN; ++i) {
            ResolvedPort r{io::ZEROS.data(), rows, 1, false, {}};
            const auto& list = cords.inputs[i];
            if (list.size() != 0) {
                const rail::RailSocket s = list[0].socket;
                const auto p = pool.read_published<false, kTakeInputs>(s);
                if (p.live != 0) {
                    const std::size_t lanes = p.lanes;
                    r.shape = p.shape;
                    r.samples = p.samples;
                    r.len = rows * lanes;
                    r.lanes = lanes;
                    r.live = true;
                    r.sounding = p.sounding;
                    if constexpr (kPast64) r.sounding_high = p.sounding_high;
                } else {
                    r.shape = pool.read_shape(s);
                }
            }
            detail::make_port(in[i], r);
        }
    }

    // The fixed-width body over W lanes from `first`.
    template <std::size_t W, class Len>
    static void pack_process_block_wide(P& p, std::span<LaneState> st, const Block& b, std::size_t first) {
        static_assert(W == 1 || W == 2 || W == 4 || W == 8 || W == 16 || W == 32);
        body<W, Len>(p, st, b, first, W);
    }

    // Up to CHUNK lanes, counted at run time.
    template <class Len>
    static void pack_process_block_wide_dynamic(P& p, std::span<LaneState> st, const Block& b, std::size_t first,
                                                std::size_t lanes) {
        VANTEL_ASSERT(lanes <= CHUNK, "a dynamic lane group holds at most 32 lanes");
        body<0, Len>(p, st, b, first, lanes);
    }

    // More than CHUNK lanes, in chunks of CHUNK and a tail.
    template <class Len>
    static void pack_process_block_wide_chunked(P& p, std::span<LaneState> st, const Block& b, std::size_t lanes) {
        run_plan<Len>(p, st, b, plan_loops(lanes, processor::widest_copy<P>()));
    }

    // Hands the kind's post-block hook the block just written to its first output, `block` as
    // the block's `write_block` found it (none: the output is not wired). Publishing leaves the
    // socket's memory where it was, so it is not looked up again.
    static void deliver_post_block(P& p, const float* block, std::size_t rows, std::size_t capacity,
                                   std::uint64_t live) {
        if constexpr (processor::HasPostBlock<P>) {
            if (block == nullptr) return;
            p.post_block(std::span<const float>(block, rows * capacity), live);
        }
    }

private:
    // A kind offered the whole block that takes one cord an input: its context's inputs are
    // filled before the lane count is known, from the same look-up of each first cord that
    // counts the voices.
    static constexpr bool kWholeFirst =
        (processor::HasProcessWide<P, IN, OUT> || processor::HasProcessWideLanes<P, IN, OUT>)&&!processor::Combining<P>;

    // Each input's first cord as this block publishes it, into `ctx`; answers the voices of the
    // widest live one, as `first_cord_voices` does. Inline in the adaptor's block, as the steps
    // around it are: GCC had kept it out of line once its inputs were gathered one by one.
    template <class Len, class Cords>
    [[gnu::always_inline]] static std::uint64_t first_cords_into(const Cords& cords, const buffer::BufferPool& pool,
                                                                 std::size_t rows, io::WideContext<IN, OUT>& ctx) {
        rows = Len::rows(rows);
        std::uint64_t v = 0;
        const auto fed = [&](std::size_t i) __attribute__((always_inline)) {
            const rail::RailSocket s = cords.inputs[i][0].socket;
            const auto p = pool.read_published<false, kTakeInputs>(s);
            if (p.live != 0) {
                ctx.input_shapes[i] = p.shape;
                const auto lanes = static_cast<std::size_t>(p.lanes);
                // Made in place: the assignment had been a call of its own where GCC kept it out of line.
                ctx.inputs[i].emplace(io::PortBuf{p.samples, rows * lanes, lanes, p.sounding,
                                                  detail::read_repeats(p.repeats_from), 0, false,
                                                  kPast64 ? p.sounding_high : io::ALL_VOICES});
                ctx.input_live[i] = p.live;
                v = std::max(v, detail::live_voices(p.live, p.shape));
            } else {
                ctx.input_shapes[i] = pool.read_shape(s);
                ctx.input_live[i] = 0;
            }
        };
        if constexpr (IN > 8) {
            // Of many inputs (a Mixer's 32, a few fed) the fed ones alone, as their mask names them.
            for (std::uint64_t left = detail::fed_inputs<IN>(cords); left != 0; left &= left - 1)
                fed(static_cast<std::size_t>(std::countr_zero(left)));
        } else {
            // Of a few, input by input with the index a constant: a loop had stepped four
            // pointers and a count for every input, fed or not. An input without a cord is
            // written here too, in a context made without its inputs' fields (`first_context`).
            [&]<std::size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
                ((cords.inputs[I].size() != 0 ? fed(I) : absent_into(ctx, I)), ...);
            }
            (std::make_index_sequence<IN>{});
        }
        return v;
    }

    struct NoContext {};
    using FirstContext = std::conditional_t<kWholeFirst, io::WideContext<IN, OUT>, NoContext>;
    // The context `first_cords_into` fills. Of a few inputs it writes every input's shape and
    // live lanes, and the block's own fields are written before the kind is offered the block,
    // so none of them is written first as a default; of many (a Mixer's 32, a few fed) the
    // defaults are one fill, cheaper than the inputs' stores one by one.
    static FirstContext first_context() noexcept {
        if constexpr (kWholeFirst && IN <= 8) {
            return FirstContext{typename io::WideContext<IN, OUT>::Unset{}};
        } else {
            return FirstContext{};
        }
    }

    // The voices of the inputs' first cords; of a whole-block kind, its context's inputs too.
    template <class Len, class Cords>
    [[gnu::always_inline]] static std::uint64_t first_voices(const Cords& cords, const buffer::BufferPool& pool,
                                                             std::size_t rows, FirstContext& first) {
        if constexpr (kWholeFirst) {
            return first_cords_into<Len>(cords, pool, rows, first);
        } else {
            return first_cord_voices(cords, pool);
        }
    }
    static io::WideContext<IN, OUT>* context_of(FirstContext& first) noexcept {
        if constexpr (kWholeFirst) {
            return &first;
        } else {
            return nullptr;
        }
    }

    template <class Cords>
    static std::uint64_t own_voices(const processor::Lend<P, Cords>& m) {
        if constexpr (processor::HasLiveVoices<P>) {
            return m.processor.live_voices(m.shape);
        } else {
            return m.shape.voices;
        }
    }

    template <class Cords>
    static std::uint64_t first_cord_voices(const Cords& cords, const buffer::BufferPool& pool) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < IN; ++i) {
            const auto& list = cords.inputs[i];
            if (list.size() == 0) continue;
            const auto p = pool.read_published<false, buffer::BufferPool::Take::Count>(list[0].socket);
            if (p.live == 0) continue;
            v = std::max(v, detail::live_voices(p.live, p.shape));
        }
        return v;
    }

    template <class Cords>
    static std::uint64_t block_lane_count(const processor::Lend<P, Cords>& m, std::uint64_t voices) {
        const std::uint64_t lanes = std::min<std::uint64_t>(voices * m.shape.lanes_per_voice(), m.lanes.size());
        return std::max<std::uint64_t>(lanes, 1);
    }

    template <class Cords>
    static void publish_all(const Cords& cords, buffer::BufferPool& pool, std::uint64_t live, std::size_t stride) {
        for (std::uint64_t left = detail::wired_outputs<OUT>(cords); left != 0; left &= left - 1) {
            const auto o = static_cast<std::size_t>(std::countr_zero(left));
            pool.publish_socket(*cords.output_sockets[o], detail::published(live), stride);
        }
    }

    // Inline in the one-cord block, as the steps before and after it are: a call of its own, with
    // the first cords' context handed through the stack and its saved registers, cost every
    // module of a whole-block kind some thirty instructions a block.
    template <class Len, class Cords>
    [[gnu::always_inline]] static void run_from_voices(processor::Lend<P, Cords>& m, buffer::BufferPool& pool,
                                                       std::size_t rows, float dt, io::SubBlockValues values,
                                                       std::uint64_t voices, io::WideContext<IN, OUT>* first) {
        if (voices == 0) return publish_all(m.cords, pool, 0, m.lanes.size());
        run_lanes<Len>(
            m, pool, rows, dt, values, block_lane_count(m, voices),
            [&](Ports& in) -> Ports& {
                resolve_inputs(m.cords, pool, rows, in);
                return in;
            },
            first);
    }

    // Steps shared by every entry once the lane count is known: the whole-block offer, input
    // resolution (by `resolve`), lane mapping, the loops, publishing and post-block delivery.
    // The block's loop state (the lane mapping above all) is built only when the loops run: a
    // kind that takes the whole block pays for its context and nothing more.
    // `first` is the context `first_cords_into` filled, for the kinds it serves; of a combining
    // kind offered the whole block, the context its inputs are made in, by `resolve`.
    template <class Len, class Cords, class Resolve>
    [[gnu::always_inline]] static void run_lanes(processor::Lend<P, Cords>& m, buffer::BufferPool& pool,
                                                 std::size_t rows, float dt, io::SubBlockValues values,
                                                 std::uint64_t lanes, Resolve&& resolve,
                                                 io::WideContext<IN, OUT>* first = nullptr) {
        const std::size_t capacity = m.lanes.size();
        VANTEL_ASSERT(capacity != 0, "a module runs with at least one lane");
        rows = Len::rows(rows);
        std::array<float*, OUT> out{};
        // Written and read for the wired outputs only: a Dispatcher has 48, a handful wired.
        std::array<io::VoiceMask, OUT> held;
        // The first output's further word alone: the kinds that follow their voices past 64 have one.
        io::VoiceMask held_high = io::ALL_VOICES;
        std::array<std::size_t, OUT> kept;
        // Each wired output's socket as `write_block` found it, for its publication.
        std::array<buffer::BufferPool::Written, OUT> targets;
        // What the kind published for each output, in the context that answered; none: every
        // voice may sound and no row repeats.
        const std::array<io::VoiceMask, OUT>* sounding = nullptr;
        const io::VoiceMask* sounding_high = nullptr;
        const std::array<std::size_t, OUT>* repeats_from = nullptr;
        // The wired outputs, one bit each, so that the context takes their ports without a walk
        // of every output: a Dispatcher has 48, a handful wired.
        constexpr bool kMasked = OUT <= 64;
        std::uint64_t wired = 0;
        // The kept record is looked up only for the kinds that read it (`kReadsKept`): the others
        // would pay for nothing. Inline, as the publication below is: GCC had left both out of
        // line in every kind's block, each output paying the call and the reloads of what it
        // reaches through the block's references.
        // A whole-block kind of many outputs has its context at hand before its sockets are
        // taken: each wired output's port is made there in the same pass. Kept in tables for a
        // second walk of the wired outputs, the ports had cost a Dispatcher's 48 the loads and
        // stores of both walks.
        constexpr bool kPortsInTake = kWholeFirst && kMasked && OUT > 2;
        if constexpr (kPortsInTake)
            VANTEL_ASSERT(first != nullptr, "a whole-block kind's inputs are looked up with its voices");
        const auto take = [&](std::size_t o) __attribute__((always_inline)) {
            const auto block = pool.write_block<kReadsKept>(*m.cords.output_sockets[o], capacity);
            VANTEL_ASSERT(rows * capacity <= block.len, "a block lies within its socket");
            out[o] = block.samples;
            kept[o] = detail::read_repeats(block.kept_repeats_from);
            targets[o] = block.target;
            if constexpr (kPortsInTake) {
                first->outputs[o].emplace(io::PortBufMut{block.samples, rows * capacity, capacity, block.held, kept[o],
                                                         kPast64 && o == 0 ? block.held_high : io::ALL_VOICES});
            } else {
                held[o] = block.held;
                if constexpr (kPast64)
                    if (o == 0) held_high = block.held_high;
            }
        };
        if constexpr (kMasked && OUT > 2) {
            // Of several outputs the wired ones from their mask, then the wired few taken.
            wired = detail::wired_outputs<OUT>(m.cords);
            for (std::uint64_t left = wired; left != 0; left &= left - 1)
                take(static_cast<std::size_t>(std::countr_zero(left)));
        } else {
            for (std::size_t o = 0; o < OUT; ++o) {
                if (!m.cords.output_sockets[o]) continue;
                take(o);
                if constexpr (kMasked) wired |= std::uint64_t{1} << o;
            }
        }
        constexpr bool kWide = processor::HasProcessWide<P, IN, OUT> || processor::HasProcessWideLanes<P, IN, OUT>;
        const auto offer = [&](io::WideContext<IN, OUT>& ctx) -> std::optional<std::uint64_t> {
            if constexpr (kPortsInTake) {
                // Made as the sockets were taken.
            } else if constexpr (kMasked) {
                for (std::uint64_t left = wired; left != 0; left &= left - 1) {
                    const auto o = static_cast<std::size_t>(std::countr_zero(left));
                    ctx.outputs[o] = io::PortBufMut{out[o],  rows * capacity, capacity,
                                                    held[o], kept[o],         o == 0 ? held_high : io::ALL_VOICES};
                }
            } else {
                for (std::size_t o = 0; o < OUT; ++o)
                    if (out[o])
                        ctx.outputs[o] = io::PortBufMut{out[o],  rows * capacity, capacity,
                                                        held[o], kept[o],         o == 0 ? held_high : io::ALL_VOICES};
            }
            ctx.rows = rows;
            ctx.capacity = capacity;
            ctx.lanes = static_cast<std::size_t>(lanes);
            ctx.shape = m.shape;
            ctx.dt = dt;
            ctx.values = values;
            std::optional<std::uint64_t> done;
            if constexpr (processor::HasProcessWideLanes<P, IN, OUT>) {
                done = m.processor.process_wide(ctx, m.lanes);
            } else if constexpr (kWide) {
                done = m.processor.process_wide(ctx);
            }
            if (done) {
                sounding = &ctx.output_sounding;
                if constexpr (kPast64) sounding_high = &ctx.output_sounding_high;
                repeats_from = &ctx.output_repeats_from;
            }
            return done;
        };
        std::optional<std::uint64_t> handled;
        if constexpr (kWholeFirst) {
            VANTEL_ASSERT(first != nullptr, "a whole-block kind's inputs are looked up with its voices");
            handled = offer(*first);
        } else if constexpr (kCtxInputs) {
            // A combining kind's context, its inputs made in it as they are resolved; it lives
            // until the outputs are published, which read what the kind answered in it.
            VANTEL_ASSERT(first != nullptr, "a combining kind's inputs are made in its context");
            resolve();
            handled = offer(*first);
        }
        if (!handled) {
            // Left unset: every `resolve` makes each input's port before anything reads it, and a
            // combining kind's block had filled both of its ports' defaults only to replace them.
            union Unset {
                Unset() noexcept {}
                Ports ports;
            } unset;
            // `resolve` makes the ports in the storage it is given, or answers its own; a kind
            // whose inputs are in its context has them read from there.
            Ports& in = [&]() -> Ports& {
                if constexpr (kCtxInputs) {
                    return ports_of(*first, rows, unset.ports);
                } else {
                    return resolve(unset.ports);
                }
            }();
            Block b;
            b.out = out;
            b.in = in;
            b.rows = rows;
            b.capacity = capacity;
            b.shape = m.shape;
            b.dt = dt;
            b.values = values;
            map_inputs(b);
            run_plan<Len>(m.processor, m.lanes, b, plan_loops(lanes, processor::widest_copy<P>()));
        }
        const std::uint64_t live = handled.value_or(lanes);
        // A mask speaks for the rows written; past a shorter block the socket's memory may still
        // hold what an earlier block left there, so the writer is told next time that it may.
        if (!Len::FIXED && rows != pool.frames()) {
            sounding = nullptr;
            sounding_high = nullptr;
            repeats_from = nullptr;
        }
        if (lane_tally::counting.load(std::memory_order_relaxed)) [[unlikely]] {
            io::VoiceMask mask = io::ALL_VOICES;
            io::VoiceMask mask_high = io::ALL_VOICES;
            if constexpr (OUT > 0) {
                std::size_t o = 0;
                if constexpr (kMasked) o = wired != 0 ? static_cast<std::size_t>(std::countr_zero(wired)) : 0;
                if (sounding) mask = (*sounding)[o];
                if (sounding_high && o == 0) mask_high = *sounding_high;
            }
            // Looked up afresh each block: counting is a benchmark's, never a playing render's.
            lane_tally::add(rows, lanes, live, mask, m.shape.lanes_per_voice(), mask_high,
                            lane_tally::counts_of(typeid(P).name()));
        }
        // `answered`: the kind's answer holds for the rows published (`sounding` and
        // `repeats_from` set, and `sounding_high` where the kind reads the further word), which a
        // kind of many outputs has tested once for the block rather than at each output.
        const auto publish = [&](std::size_t o, auto answered) __attribute__((always_inline)) {
            io::VoiceMask mask = io::ALL_VOICES;
            io::VoiceMask mask_high = io::ALL_VOICES;
            std::uint16_t repeats = 0xFFFF;
            bool whole = true;
            if constexpr (decltype(answered)::value) {
                mask = (*sounding)[o];
                if constexpr (kPast64)
                    if (o == 0) mask_high = *sounding_high;
                repeats = detail::stored_repeats((*repeats_from)[o]);
            } else {
                mask = sounding ? (*sounding)[o] : io::ALL_VOICES;
                mask_high = sounding_high && o == 0 ? *sounding_high : io::ALL_VOICES;
                repeats = detail::stored_repeats(repeats_from ? (*repeats_from)[o] : io::NO_REPEATS);
                whole = handled.has_value();
            }
            publish_output(m.processor, pool, o, targets[o], detail::stored_repeats(kept[o]), live, whole, capacity,
                           mask, repeats, mask_high);
        };
        if constexpr (kMasked && OUT > 2) {
            if (sounding) {
                VANTEL_ASSERT(repeats_from != nullptr && (!kPast64 || sounding_high != nullptr),
                              "a kind's answer names its records with its masks");
                for (std::uint64_t left = wired; left != 0; left &= left - 1)
                    publish(static_cast<std::size_t>(std::countr_zero(left)), std::true_type{});
            } else {
                for (std::uint64_t left = wired; left != 0; left &= left - 1)
                    publish(static_cast<std::size_t>(std::countr_zero(left)), std::false_type{});
            }
        } else if constexpr (kMasked) {
            for (std::uint64_t left = wired; left != 0; left &= left - 1)
                publish(static_cast<std::size_t>(std::countr_zero(left)), std::false_type{});
        } else {
            for (std::size_t o = 0; o < OUT; ++o)
                if (m.cords.output_sockets[o]) publish(o, std::false_type{});
        }
        if constexpr (OUT > 0) deliver_post_block(m.processor, out[0], rows, capacity, live);
    }

    static void map_inputs(Block& b) {
        std::array<std::size_t, IN> lengths{};
        std::array<bool, IN> live{};
        std::array<stream::StreamShape, IN> shapes{};
        for (std::size_t i = 0; i < IN; ++i) {
            lengths[i] = b.in[i].len;
            live[i] = b.in[i].live;
            shapes[i] = b.in[i].shape;
        }
        b.map = LaneMapper<IN>::make(lengths, live, processor::lane_takes<P, IN>(), shapes, b.shape, b.rows);
    }

    template <class Len>
    static void run_group(P& p, std::span<LaneState> st, const Block& b, std::size_t first, std::size_t count,
                          LoopForm form) {
        if (form == LoopForm::Dynamic) return pack_process_block_wide_dynamic<Len>(p, st, b, first, count);
        switch (count) {
            case 1: return pack_process_block_wide<1, Len>(p, st, b, first);
            case 2: return pack_process_block_wide<2, Len>(p, st, b, first);
            case 4: return pack_process_block_wide<4, Len>(p, st, b, first);
            case 8: return pack_process_block_wide<8, Len>(p, st, b, first);
            case 16: return pack_process_block_wide<16, Len>(p, st, b, first);
            case 32: return pack_process_block_wide<32, Len>(p, st, b, first);
            default: return pack_process_block_wide_dynamic<Len>(p, st, b, first, count);
        }
    }

    template <class Len>
    static void run_plan(P& p, std::span<LaneState> st, const Block& b, const LoopPlan& plan) {
        for (std::size_t c = 0; c < plan.chunks; ++c) run_group<Len>(p, st, b, c * CHUNK, CHUNK, plan.chunk_form);
        if (plan.tail_count != 0) run_group<Len>(p, st, b, plan.tail_first, plan.tail_count, plan.tail_form);
    }

    // The per-sample body. W = 0 is the dynamic form over `count` lanes.
    template <std::size_t W, class Len>
    static void body(P& p, std::span<LaneState> st, const Block& b, std::size_t first, std::size_t count_rt) {
        constexpr std::size_t G = W == 0 ? CHUNK : W;
        const std::size_t count = W == 0 ? count_rt : W;
        const std::size_t rows = Len::rows(b.rows);
        const std::size_t cap = b.capacity;
        VANTEL_ASSERT(first + count <= cap && first + count <= st.size(),
                      "a lane group fits the module's lane capacity");

        // Each input read as src[r * step + off[l]]; a summed input reads its per-row sum.
        std::array<const float*, IN> src{};
        std::array<std::size_t, IN> step{};
        std::array<std::array<std::uint32_t, G>, IN> off{};
        std::array<bool, IN> live{};
        std::array<bool, IN> sum{};
        const stream::StreamShape module_shape = detail::counted(b.shape);
        for (std::size_t i = 0; i < IN; ++i) {
            const ResolvedPort& port = b.in[i];
            const LaneRoute& route = b.map.routes[i];
            src[i] = port.samples;
            step[i] = b.map.steps[i];
            live[i] = port.live;
            sum[i] = route.kind == LaneRouteKind::Sum;
            std::size_t widest = 0;
            for (std::size_t l = 0; l < count; ++l) {
                std::size_t o = 0;
                if (route.kind == LaneRouteKind::Direct) {
                    o = first + l;
                } else if (route.kind == LaneRouteKind::Mapped) {
                    o = stream::StreamShape::map_lane(module_shape, detail::counted(route.shape), first + l);
                }
                off[i][l] = static_cast<std::uint32_t>(o);
                widest = std::max(widest, o);
            }
            if (live[i]) {
                const std::size_t reach = sum[i] ? step[i] : widest + 1;
                VANTEL_ASSERT(rows != 0 && (rows - 1) * step[i] + reach <= port.len,
                              "a port block covers the rows being read");
            }
        }

        for (std::size_t r = 0; r < rows; ++r) {
            std::array<float, IN> sums{};
            for (std::size_t u = 0; u < b.map.uniform_count; ++u) {
                const std::size_t i = b.map.uniform[u];
                if (!sum[i]) continue;
                const float* row = src[i] + r * step[i];
                float acc = 0.0f;
                for (std::size_t j = 0; j < step[i]; ++j) acc += row[j];
                sums[i] = acc;
            }
            for (std::size_t l = 0; l < count; ++l) {
                Inputs x{};
                for (std::size_t i = 0; i < IN; ++i) {
                    if (!live[i]) continue;
                    x[i] = sum[i] ? sums[i] : src[i][r * step[i] + off[i][l]];
                }
                const auto y = processor::tick_lane<P, IN, OUT>(p, st[first + l], x, b.dt);
                for (std::size_t o = 0; o < OUT; ++o)
                    if (b.out[o]) b.out[o][r * cap + first + l] = y[o];
            }
        }
    }
};

}  // namespace vantel_dsp::module
