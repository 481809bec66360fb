/*
 * Adapts a processor `P` with a fixed number of input and output ports to the module interface,
 * owning the processor, its lanes, its cords and its policy scratch. An operation that not all
 * kinds support is forwarded under `if constexpr (provides<P>(...))`, and a kind without the hook
 * gets nothing done or a neutral answer. A whole sub-block goes through `preset_block`, which
 * either publishes the previous outputs again or runs the kind's loops by way of
 * `run_preset_block` and `around_block`. That choice rests on the record in `fixed_`, kept when
 * the processor reports a fixed point. Operations that change what a block would compute therefore
 * call `module_written` or `state_may_change` before the record can be used again.
 */
#pragma once
// The adaptor's member definitions. Included only by the .cpp files that instantiate a kind's
// adaptor, so that a change to one kind rebuilds that kind alone.
#include <algorithm>
#include <array>
#include <atomic>
#include <fmt/format.h>
#include <limits>
#include <utility>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/pack_dsp.hpp"
#include "vantel_dsp/module/state_text_impl.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel_dsp::module {

namespace pack_detail {

// Multiplies without wrapping: the division finds the largest `b` that still fits, and the test on
// `a` keeps it from dividing by zero. With a = 2^33 the limit is 2^31 - 1, so b = 2^31 gives the
// largest 64-bit value instead of wrapping to 0.
inline std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

// Callers pass the highest index they need and the count that is there. It never returns, and the
// code after each call relies on that: the access that follows has no test of its own.
[[noreturn]] void index_out_of_range(const char* what, std::uint64_t index, std::uint64_t count);

// Both the constructor and `resize_lanes` make lanes through this, so a kind whose lanes differ by
// position gets the right start for each index however the lane came to be. Other kinds get a
// value-initialised lane.
template <class P, class Lane>
Lane fresh_lane(const P& p, std::size_t index) {
    if constexpr (provides<P>(Hook::FreshLane)) {
        return p.fresh_lane(index);
    } else {
        return Lane{};
    }
}

// The kind's layout parameters: its processor's list where kinds share a record, else the record's.
template <class P>
std::span<const vantel_core::param::LayoutParamSpec<typename P::State>> layout_params() {
    if constexpr (provides<P>(Hook::LayoutParams)) {
        return P::layout_params();
    } else {
        return settings::layout_params_of<typename P::State>();
    }
}

// Has the plain signature that `arrived` can store as a function pointer, so stored settings can
// be applied to a copied state without the module. It is a template on the processor rather than
// on the state because kinds sharing one state record may have different layout lists.
template <class P>
void apply_stored(const arrived::StoredSettings& stored, typename P::State& state) {
    arrived::apply_stored(stored, state, layout_params<P>());
}

// Tells the form of the hook that takes the lanes from the form that takes the sub-block's values.
// The callers test this form first, so a processor with both has only the lanes form called.
template <class P, class Lane>
concept PreBlockOnLanes = requires(P& p, std::span<Lane> l) {
    p.pre_block(l);
};
// Distinguishes a rate change that must also reach the lanes, such as per-lane coefficients, from
// one the processor handles alone. `set_sample_rate` prefers this form.
template <class P, class Lane>
concept RateOnLanes = requires(P& p, float rate, std::span<Lane> l) {
    p.set_sample_rate(rate, l);
};
// The lanes are const here: a reading may look at what the lanes hold but cannot alter it through
// this span.
template <class P, class Lane>
concept ReadsLanes = requires(P& p, const ReadingSpan& span, ViewBufferPool<float>& pool, std::span<const Lane> l) {
    p.read_block(span, pool, l);
};

// The hooks processor P has in a form its adaptor calls.
template <class P, class Lane, class Row, class State>
constexpr Hooks callable_hooks() {
    // Starts with no bits and adds one for each hook whose exact call compiles. A method with the
    // right name but arguments the adaptor does not pass leaves its bit clear, which the
    // constructor's static assertion can then act on.
    Hooks h;
    auto add = [&h](Hook hook, bool callable) {
        // Each hook's enumerator is its bit position: one with the value 3 sets 0x8. The
        // enumerators must stay below 64, as a shift by the width of the word or more is
        // undefined.
        if (callable) h.bits |= std::uint64_t{1} << static_cast<unsigned>(hook);
    };
    add(
        Hook::FreshLane, requires(const P& p, std::size_t i) { p.fresh_lane(i); });
    add(
        Hook::LayoutParams, requires { P::layout_params(); });
    // Either form sets the same bit. Which one to call is settled again at the call, by
    // `PreBlockOnLanes`.
    add(
        Hook::PreBlock, PreBlockOnLanes<P, Lane> || requires(P & p, io::SubBlockValues v) { p.pre_block(v); });
    add(
        Hook::EndBlock, requires(P & p, std::span<Lane> l, std::span<const Row> k) { p.end_block(l, k); });
    add(
        Hook::AfterBlock, requires(P & p, std::span<const Lane> l, std::uint64_t n) { p.after_block(l, n); });
    add(Hook::PostBlock, processor::HasPostBlock<P>);
    add(
        Hook::InputsKept, requires(const P& p) { p.inputs_kept(); });
    add(
        Hook::OnStateLoaded, requires(P & p) { p.on_state_loaded(); });
    add(
        Hook::PopulateState, requires(const P& p, State& s) { p.populate_state(s); });
    // Asks only that the member can be named. Its type is not tested until `arrived` assigns its
    // address to the stored function pointer.
    add(
        Hook::WriteSong, requires { &P::write_song; });
    add(
        Hook::OnParamChanged, requires(P & p, ParamId id, const ParamValue& v) { p.on_param_changed(id, v); });
    add(
        Hook::OnToggleChanged, requires(P & p, ToggleId id, bool on) { p.on_toggle_changed(id, on); });
    add(
        Hook::OnLayoutParamChanged, requires(P & p, LayoutParamId id) { p.on_layout_param_changed(id); });
    // The same shape stands in for both arguments because only the signature matters here. The
    // real call passes the new shape first and the earlier one second.
    add(
        Hook::LanesResized, requires(P & p, std::span<Lane> l, StreamShape s) { p.lanes_resized(l, s, s); });
    add(
        Hook::SetInputLanes, requires(P & p, std::uint64_t n) { p.set_input_lanes(n); });
    add(
        Hook::SetSampleRate, RateOnLanes<P, Lane> || requires(P & p, float rate) { p.set_sample_rate(rate); });
    add(
        Hook::ShapeRule, requires(const P& p) { p.shape_rule(); });
    add(
        Hook::ReadBlock, ReadsLanes<P, Lane> || requires(P & p, const ReadingSpan& span, ViewBufferPool<float>& pool) {
            p.read_block(span, pool);
        });
    add(
        Hook::SetWatch, requires(P & p, bool quiet) { p.set_watch(quiet); });
    add(
        Hook::ServiceView,
        requires(P & p, std::uint64_t s, std::uint32_t n, ViewSink & sink) { p.service_view(s, n, sink); });
    add(
        Hook::SizeView, requires(P & p, const CallbackSize& size) { p.size_view(size); });
    add(
        Hook::ReconfigureView, requires(P & p, const CallbackSize& size) { p.reconfigure_view(size); });
    add(
        Hook::DemuxInstruments, requires(const P& p) { p.demux_instruments(); });
    add(
        Hook::PoolRule, requires(const P& p) { p.pool_rule(); });
    add(
        Hook::SongDataConsumer, requires(P & p) { p.song_data_consumer(); });
    add(
        Hook::SongDataProvider, requires(const P& p) { p.song_data_provider(); });
    add(
        Hook::VoiceHoldReader, requires(const P& p) { p.voice_hold_reader(); });
    add(
        Hook::VoiceHoldReaderMut, requires(P & p) { p.voice_hold_reader_mut(); });
    add(
        Hook::VoiceHoldWriter, requires(P & p) { p.voice_hold_writer(); });
    // The result must be exactly `bool`; a type that merely converts to it does not count as the
    // hook.
    add(
        Hook::FixedPoint, requires(const P& p) {
            { p.fixed_point() } -> std::same_as<bool>;
        });
    add(
        Hook::SkippedBlock, requires(P & p, std::span<Lane> l, std::size_t n) { p.skipped_block(l, n); });
    // Three things have to be present together: the question itself, the number of the port it
    // speaks of, and the member in which the adaptor keeps the other cords' words. A processor
    // with only some of them does not have the hook.
    add(
        Hook::QuietPoint, requires(const P& p) {
            { p.quiet_point() } -> std::same_as<bool>;
            { P::QUIET_PORT } -> std::convertible_to<std::size_t>;
            { p.quiet_words } -> std::convertible_to<const QuietWords&>;
        });
    return h;
}

// A whole block's routine called for a pool of another preset. Out of line and cold: the
// message's string, made inline, had made the routine save its registers for every block.
[[noreturn, gnu::noinline, gnu::cold]] inline void not_the_preset() {
    ::vantel_core::fatal("a whole sub-block's rows are the pool's preset");
}

}  // namespace pack_detail

template <class P, std::size_t IN, std::size_t OUT>
ModulePack<P, IN, OUT>::ModulePack(ModuleId id) : ModulePack(P{}, id) {}

// The processor is moved to the heap first, since the body reads it through `processor_` to make
// the first lane.
template <class P, std::size_t IN, std::size_t OUT>
ModulePack<P, IN, OUT>::ModulePack(P processor, ModuleId id)
    : processor_(std::make_unique<Held>(std::move(processor))),
      cordman_(std::make_unique<Cords>(id)),
      id_(id),
      incarnation_(Incarnation::mint()) {
    // A processor handed in may carry what it proved under a module of its own.
    state_may_change();
    static_assert(P::KIND == KIND);
    // Settled at compile time because a hook that `provides` denies makes its branch vanish
    // without a word: a method with a mistyped parameter would otherwise just never be called.
    static_assert(hooks_agree<P, pack_detail::callable_hooks<P, Lane, Row, State>()>());
    // A republished block reads no side channel: a kind that takes song data by a pointer held
    // outside the module is never skipped. A voice-hold writer is, where it is told of each block
    // it skips: the hold it writes is then written as its block would have written it. So is a
    // voice-hold reader told of them, though no stamp tells that the hold stood (the engine moves
    // every writer's marks into it between any two sub-blocks): its fixed points must be blocks
    // whose outcome reads nothing of the hold (no voice sounding that it could hold), and the
    // snapshot its `pre_block` takes is taken in the skipped block instead.
    static_assert(!provides<P>(Hook::FixedPoint) ||
                      (!provides<P>(Hook::SongDataConsumer) &&
                       (!(provides<P>(Hook::VoiceHoldWriter) || provides<P>(Hook::VoiceHoldReader) ||
                          provides<P>(Hook::VoiceHoldReaderMut)) ||
                        provides<P>(Hook::SkippedBlock))),
                  "a kind that tells its fixed points reads no side channel its skipped block does not");
    // A quiet point is a fixed point whose other ports' values it read nothing of.
    static_assert(!provides<P>(Hook::QuietPoint) || provides<P>(Hook::FixedPoint),
                  "a kind that tells its quiet points tells its fixed points");
    // There is one lane from the start, so the per-sample path has something to tick before any
    // call to `resize_lanes`.
    lanes_.push_back(pack_detail::fresh_lane<P, Lane>(*processor_, 0));
    // The lists begin with no input capacity. `push_input_cord` reserves room as cords arrive, or
    // `replace_policy_scratch` swaps in lists prepared elsewhere.
    const std::array<std::uint64_t, policy_ports()> none{};
    policy_scratch_ = PolicyScratch::for_input_capacities(buffer::SubBlockPreset::Samples64, none);
}

// Defined here, where the processor and cord types are complete, as deleting them through their
// owning pointers requires.
template <class P, std::size_t IN, std::size_t OUT>
ModulePack<P, IN, OUT>::~ModulePack() = default;

// ---- block path ----

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::pre_block(io::SubBlockValues values) {
    // For a kind with the lanes form this is the same call that `around_block` makes before its
    // loops, so a block needs only one of the two. The values form is not called by
    // `around_block`.
    if constexpr (provides<P>(Hook::PreBlock) && pack_detail::PreBlockOnLanes<P, Lane>) {
        processor_->pre_block(std::span<Lane>(lanes_));
    } else if constexpr (provides<P>(Hook::PreBlock)) {
        // Kinds that stamp what they record with the block's start.
        processor_->pre_block(values);
    }
}

// Wraps one block in the work that goes before and after it. `block` is a callable given the lent
// parts, which lets the loops for any length and the preset loops share the same surroundings.
template <class P, std::size_t IN, std::size_t OUT>
template <class Block>
void ModulePack<P, IN, OUT>::around_block(Block&& block) {
    // A display no one watches, with no output wired, has nothing at all to do: it leaves before
    // its block's parts are handed out, as the block routine would after them (an imported
    // song's scopes, five a block).
    if constexpr (detail::TellsSilentBlock<P> && !provides<P>(Hook::PreBlock) && !provides<P>(Hook::EndBlock)) {
        // Both conditions are needed: a display without a watcher must still run if some output of
        // it is wired. Kinds with a `PreBlock` or `EndBlock` hook are left out at compile time,
        // since leaving here would drop those calls.
        if (processor_->silent_block() && cordman_->wired_outputs() == 0) return;
    }
    // Kinds that keep per-lane state across blocks see their lanes on both sides of the loops:
    // before them (voice hold, per-block coefficients) and after them (what the block left).
    if constexpr (provides<P>(Hook::PreBlock) && pack_detail::PreBlockOnLanes<P, Lane>)
        processor_->pre_block(std::span<Lane>(lanes_));
    // The lend holds references and a span, not copies, so it must not outlive the block and the
    // lanes must not be resized while it is in use. The scratch pointer is null for kinds without
    // policy ports.
    processor::Lend<P, Cords> lend{*processor_, std::span<Lane>(lanes_), *cordman_, shape_,
                                   policy_ports() > 0 ? &policy_scratch_ : nullptr};
    block(lend);
    // The rows are empty on this path, while `post_block` passes those that `keep_last_input`
    // gathered. A processor's `end_block` has to accept both.
    if constexpr (provides<P>(Hook::EndBlock)) processor_->end_block(std::span<Lane>(lanes_), std::span<const Row>{});
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::pack_process_block(buffer::BufferPool& pool, std::uint64_t rows, float dt,
                                                io::SubBlockValues values) {
    // The condition matches the early leave in `around_block`. Kinds that can take it may never
    // reach their loops, so the row count is tested here, before that can happen.
    if constexpr (detail::TellsSilentBlock<P> && !provides<P>(Hook::PreBlock) && !provides<P>(Hook::EndBlock)) {
        VANTEL_ASSERT(rows != 0, "processing blocks contain samples");
        VANTEL_ASSERT(rows <= pool.frames(), "processing fits the installed pool extent");
    }
    // A whole sub-block takes the preset's routine, whose loops are inline in it; only a shorter
    // block is left to the loops for any length, which are then not built again for whole ones.
    // A shorter block leaves no fixed point a whole one could follow.
    if (rows != pool.frames()) module_written();
    // With a pool of 128 frames, 128 rows go to `preset_block<128>`, while 40 rows go to the
    // general loops below. A preset that the switch does not list would also drop through to them.
    if (rows == pool.frames()) {
        switch (pool.preset()) {
            case buffer::SubBlockPreset::Samples64: return preset_block<64>(pool, dt, values);
            case buffer::SubBlockPreset::Samples128: return preset_block<128>(pool, dt, values);
            case buffer::SubBlockPreset::Samples256: return preset_block<256>(pool, dt, values);
        }
    }
    around_block([&](auto& lend) { PackDsp<P, IN, OUT>::process_rows(lend, pool, rows, dt, values); });
}

// Decides whether a whole sub-block has to be computed. With no record it runs at once; otherwise
// `stands` answers that the outputs were published again, that the block must run, or that the
// question needs the longer test in `preset_block_apart`.
template <class P, std::size_t IN, std::size_t OUT>
template <std::size_t N>
void ModulePack<P, IN, OUT>::preset_block(buffer::BufferPool& pool, float dt, io::SubBlockValues values) {
    // The entry points for 64, 128 and 256 frames come straight here without comparing the preset,
    // so this is where a mismatch is caught. Past it, the loops take `N` as the pool's extent.
    if (pool.frames() != N) [[unlikely]]
        pack_detail::not_the_preset();
    if constexpr (provides<P>(Hook::FixedPoint)) {
        // Zero means that no fixed point is recorded, so sub-block numbers usable in a record
        // start at 1.
        if (fixed_.at != 0) {
            const Stand stand = stands(pool);
            if (stand == Stand::Republished) {
                // The processor is told of the frames that passed without its loops, so that
                // anything it counts or writes outside its outputs can keep up. `N` is the whole
                // sub-block's length.
                if constexpr (provides<P>(Hook::SkippedBlock)) processor_->skipped_block(std::span<Lane>(lanes_), N);
                return;
            }
            if (stand == Stand::Apart) [[unlikely]]
                return preset_block_apart<N>(pool, dt, values);
        }
    }
    run_preset_block<N>(pool, dt, values);
}

// Taken when the cached sites are out of date or cannot hold this module's cords. `republished`
// then finds the sites anew or walks the cords; if it answers false, the block runs as usual.
template <class P, std::size_t IN, std::size_t OUT>
template <std::size_t N>
void ModulePack<P, IN, OUT>::preset_block_apart(buffer::BufferPool& pool, float dt, io::SubBlockValues values) {
    if constexpr (provides<P>(Hook::FixedPoint)) {
        if (republished(pool)) {
            if constexpr (provides<P>(Hook::SkippedBlock)) processor_->skipped_block(std::span<Lane>(lanes_), N);
            return;
        }
    }
    run_preset_block<N>(pool, dt, values);
}

template <class P, std::size_t IN, std::size_t OUT>
template <std::size_t N>
void ModulePack<P, IN, OUT>::run_preset_block(buffer::BufferPool& pool, float dt, io::SubBlockValues values) {
    // Inline in the routine: a call of its own had been kept for the kinds with the most to do
    // around their block (a Mixer, a Roller), and each of their blocks paid it.
    around_block([&](auto& lend) __attribute__((always_inline)) {
        PackDsp<P, IN, OUT>::template process_preset<N>(lend, pool, dt, values);
    });
    if constexpr (provides<P>(Hook::FixedPoint)) {
        // Asked after the loops, so the answer describes the state this block left behind. Each
        // run overwrites the earlier record, and a block that reached no fixed point writes 0,
        // which ends it.
        fixed_.at = processor_->fixed_point() ? pool.sub_block() : 0;
        const auto layout = static_cast<std::uint32_t>(pool.layout());
        if constexpr (provides<P>(Hook::QuietPoint)) {
            // The mark is read only where `at` names a fixed point, so a block that is none is not
            // asked first.
            const bool quiet = processor_->quiet_point() && keep_quiet_words(pool);
            // The quiet mark shares a word with the low part of the pool's layout number. The
            // tests that compare layouts for such kinds mask with `kLayoutBits`, so the mark does
            // not make an unchanged layout look changed.
            fixed_.layout = (layout & kLayoutBits) | (quiet ? kQuietBit : 0u);
        } else {
            fixed_.layout = layout;
        }
    }
}

// Folds what the socket shows, its live count and its two promises, into a single word that can be
// compared. `republished_at_sites` builds its words from the flag record instead, and both routes
// must give the same encoding, as either may be compared with words kept here.
template <class P, std::size_t IN, std::size_t OUT>
std::uint32_t ModulePack<P, IN, OUT>::quiet_word(const buffer::BufferPool& pool, rail::RailSocket s) {
    // The socket as a block reads it: a count of 0 where it is not published in this sub-block.
    const auto p = pool.read_published<true>(s);
    return quiet_word_of(p.live | (p.within_unit ? static_cast<std::uint32_t>(buffer::kLiveWithinUnit) : 0u) |
                         (p.bounded ? static_cast<std::uint32_t>(buffer::kLiveBounded) : 0u));
}

// Visits the cords of all ports but the quiet one, in port order and then cord order, numbering
// them straight through. With three ports, quiet port 1, two cords on port 0 and one on port 2,
// the words are 0 and 1 for port 0 and 2 for port 2. `find_skip_sites` lists cords in the same
// order, which is what lets the two be matched by number. It stops at the first false, and with no
// such cords it returns true.
template <class P, std::size_t IN, std::size_t OUT>
template <class F>
bool ModulePack<P, IN, OUT>::each_quiet_word(const buffer::BufferPool& pool, F&& f) const {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < IN; ++i) {
        if (i == P::QUIET_PORT) continue;
        for (const cordman::InputCord& c : cordman_->inputs[i])
            if (!f(quiet_word(pool, c.socket), n++)) return false;
    }
    return true;
}

// Every kind's pack is built whole, so that these are built for kinds without quiet points too.
template <class P, std::size_t IN, std::size_t OUT>
bool ModulePack<P, IN, OUT>::keep_quiet_words(const buffer::BufferPool& pool) {
    if constexpr (provides<P>(Hook::QuietPoint)) {
        QuietWords& kept = processor_->quiet_words;
        std::uint32_t count = 0;
        const bool fits = each_quiet_word(pool, [&](std::uint32_t word, std::uint32_t n) {
            // The room is full and another cord remains, so the walk ends and the caller gets
            // false. A quiet record missing a word would overlook changes on that cord.
            if (n == QuietWords::kRoom) return false;
            kept.words[n] = word;
            count = n + 1;
            return true;
        });
        kept.count = count;
        return fits;
    } else {
        (void)pool;
        return false;
    }
}

// The complete test, for records that `stands` could not settle. True means that the outputs have
// already been published for this sub-block, so the caller must not run the block as well.
template <class P, std::size_t IN, std::size_t OUT>
bool ModulePack<P, IN, OUT>::republished(buffer::BufferPool& pool) {
    const std::uint32_t now = pool.sub_block();
    // A second block in one sub-block, or tables laid out anew since (an exchange, a socket moved,
    // reshaped or added, the sub-block numbers wrapped), end the record.
    constexpr std::uint32_t layout_bits = provides<P>(Hook::QuietPoint) ? kLayoutBits : ~std::uint32_t{0};
    // For example, a record from sub-block 41 is refused when the pool is still at 41, and
    // accepted for further testing at 42 if the masked layout numbers agree.
    if (fixed_.at >= now || ((fixed_.layout ^ static_cast<std::uint32_t>(pool.layout())) & layout_bits) != 0) {
        fixed_.at = 0;
        return false;
    }
    if constexpr (provides<P>(Hook::FixedPoint)) {
        // The sites hold pointers into the pool's tables, so they are found again whenever the
        // layout number differs from the one they were found under.
        if (processor_->skip_sites.layout != pool.layout()) [[unlikely]]
            find_skip_sites(pool);
        if (processor_->skip_sites.fits) [[likely]]
            return republished_at_sites(pool, now);
    }
    // Reached only when the sites did not fit. A quiet record has the easier condition, so it is
    // settled there and does not go on to the test of all cords below.
    if constexpr (provides<P>(Hook::QuietPoint))
        if ((fixed_.layout & kQuietBit) != 0) return quiet_republished(pool, now);
    const Cords& cords = *cordman_;
    // Every input cord must have stood since the block that actually ran. A failure leaves
    // `fixed_.at` as it is, because the run that follows writes the record anew.
    for (std::size_t i = 0; i < IN; ++i)
        for (const cordman::InputCord& c : cords.inputs[i])
            if (!pool.stood_since(c.socket, fixed_.at)) return false;
    return republish_outputs(pool, now);
}

// The short form of `republished`: it uses sites already found and never looks for them. An answer
// of `Apart` publishes nothing and leaves the record as it is, so the longer test can start from
// the same facts.
template <class P, std::size_t IN, std::size_t OUT>
typename ModulePack<P, IN, OUT>::Stand ModulePack<P, IN, OUT>::stands(buffer::BufferPool& pool) {
    const std::uint32_t now = pool.sub_block();
    // As `republished` ends the record.
    constexpr std::uint32_t layout_bits = provides<P>(Hook::QuietPoint) ? kLayoutBits : ~std::uint32_t{0};
    if (fixed_.at >= now || ((fixed_.layout ^ static_cast<std::uint32_t>(pool.layout())) & layout_bits) != 0) {
        fixed_.at = 0;
        return Stand::Run;
    }
    if constexpr (provides<P>(Hook::FixedPoint)) {
        const SkipSites<OUT>& k = processor_->skip_sites;
        // Sites found under another layout may point at records that no longer belong to these
        // cords, so they must not be read before this comparison.
        if (k.layout != pool.layout() || !k.fits) [[unlikely]]
            return Stand::Apart;
        return republished_at_sites(pool, now) ? Stand::Republished : Stand::Run;
    } else {
        return Stand::Apart;
    }
}

template <class P, std::size_t IN, std::size_t OUT>
bool ModulePack<P, IN, OUT>::quiet_republished(buffer::BufferPool& pool, std::uint32_t now) {
    if constexpr (provides<P>(Hook::QuietPoint)) {
        // A quiet point's publication is its quiet port's alone, given what the block read of the
        // other cords' words: those cords need only show the same words, their rows free to move.
        for (const cordman::InputCord& c : cordman_->inputs[P::QUIET_PORT])
            if (!pool.stood_since(c.socket, fixed_.at)) return false;
        // The words kept by the last run; the walk below must meet the same ones in the same
        // order.
        const QuietWords& kept = processor_->quiet_words;
        std::uint32_t count = 0;
        const bool same = each_quiet_word(pool, [&](std::uint32_t word, std::uint32_t n) {
            count = n + 1;
            return n < kept.count && word == kept.words[n];
        });
        // The count has to be compared too, since the walk stops only at a differing word. If
        // three words were kept and two cords remain with matching words, `same` is true but the
        // count is 2, so the block runs.
        return same && count == kept.count && republish_outputs(pool, now);
    } else {
        (void)pool;
        (void)now;
        return false;
    }
}

// Gives the verdict of the cord walks, but through pointers already found, without looking up a
// socket. The caller must have made sure that `fits` is set and that the sites' layout is the
// pool's.
template <class P, std::size_t IN, std::size_t OUT>
bool ModulePack<P, IN, OUT>::republished_at_sites(buffer::BufferPool& pool, std::uint32_t now) {
    if constexpr (provides<P>(Hook::FixedPoint)) {
        const SkipSites<OUT>& k = processor_->skip_sites;
        const buffer::SocketFlags* const* in = k.inputs.data();
        // A quiet record asks only the quiet port's cords to stand and the others to show the
        // words it kept, as `quiet_republished` tests them.
        bool quiet = false;
        if constexpr (provides<P>(Hook::QuietPoint)) quiet = (fixed_.layout & kQuietBit) != 0;
        // The quiet port's cords come first in the list. With one quiet cord and three others, a
        // quiet record needs only entry 0 to stand and compares the words of entries 1 to 3, while
        // an ordinary record needs all four to stand.
        const std::size_t standing = quiet ? k.quiet : k.cords;
        // This remains the sub-block of the last real run, however many were republished since.
        // After a run at 100 and republished blocks at 101 and 102, the inputs at 103 must have
        // stood since 100, while the outputs are tested against 102.
        const std::uint32_t since = fixed_.at;
        for (std::size_t n = 0; n < standing; ++n)
            if (!buffer::BufferPool::stood_since(*in[n], now, since)) return false;
        if constexpr (provides<P>(Hook::QuietPoint)) {
            if (quiet) {
                const QuietWords& kept = processor_->quiet_words;
                const std::size_t words = k.cords - k.quiet;
                // Tested before the loop, which then can read `kept.words` by the same index
                // without passing its filled part.
                if (words != kept.count) return false;
                for (std::size_t n = 0; n < words; ++n)
                    if (quiet_word_of(buffer::BufferPool::published_promises(*in[standing + n], now)) != kept.words[n])
                        return false;
            }
        }
        // As `republish_outputs` has them: every output tested before any is published.
        const std::span<const buffer::BufferPool::ClearSite> wired(k.wired.data(), k.outputs);
        for (const buffer::BufferPool::ClearSite& c : wired)
            if (buffer::BufferPool::standing_since(c, now - 1) == nullptr) return false;
        // Reached only when every wired output still holds its block. With no output wired the
        // list is empty, and the module is skipped on its inputs alone.
        pool.republish(wired);
        return true;
    } else {
        (void)pool;
        (void)now;
        return false;
    }
}

// Collects pointers to the input cords' flag records and the wired outputs' sites, so later
// sub-blocks can be tested without looking up sockets. Every early return leaves `fits` false and
// the counts at 0.
template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::find_skip_sites(buffer::BufferPool& pool) {
    if constexpr (provides<P>(Hook::FixedPoint)) {
        SkipSites<OUT>& k = processor_->skip_sites;
        // Stored before the search can fail, so a failure is remembered as well: `republished`
        // does not search again under the same layout but falls back to walking the cords.
        k.layout = pool.layout();
        k.fits = false;
        k.quiet = 0;
        k.cords = 0;
        k.outputs = 0;
        const Cords& cords = *cordman_;
        std::size_t n = 0;
        // Appends one port's cords after those already taken. It fails when the list is full or
        // when the pool has no flag record for a socket, since a partial list would leave a cord
        // untested.
        const auto take = [&](std::size_t port) {
            for (const cordman::InputCord& c : cords.inputs[port]) {
                if (n == SkipSites<OUT>::kCords) return false;
                k.inputs[n] = pool.flag_record(c.socket);
                if (k.inputs[n++] == nullptr) return false;
            }
            return true;
        };
        // The quiet port is taken first, whatever its number, so that its cords form the front of
        // the list and one count is enough to mark where they end.
        std::size_t quiet = 0;
        if constexpr (provides<P>(Hook::QuietPoint)) {
            if (!take(P::QUIET_PORT)) return;
            quiet = n;
        }
        for (std::size_t i = 0; i < IN; ++i) {
            if constexpr (provides<P>(Hook::QuietPoint))
                if (i == P::QUIET_PORT) continue;
            if (!take(i)) return;
        }
        std::size_t wired = 0;
        for (std::size_t o = 0; o < OUT; ++o) {
            // Unwired outputs take no entry, so the list of sites is dense and its positions are
            // not output numbers.
            if (!cords.output_sockets[o]) continue;
            const auto site = pool.find_site(*cords.output_sockets[o]);
            if (!site) return;
            k.wired[wired++] = *site;
        }
        k.quiet = static_cast<std::uint8_t>(quiet);
        k.cords = static_cast<std::uint8_t>(n);
        k.outputs = static_cast<std::uint8_t>(wired);
        // Set last, once the lists and all three counts are complete, as the block path reads them
        // on the strength of this flag.
        k.fits = true;
    } else {
        (void)pool;
    }
}

// Publishes all the wired outputs again or none of them. Stopping halfway would leave some outputs
// published for a block that is then run and publishes them a second time.
template <class P, std::size_t IN, std::size_t OUT>
bool ModulePack<P, IN, OUT>::republish_outputs(buffer::BufferPool& pool, std::uint32_t now) {
    const Cords& cords = *cordman_;
    // Each output must hold the block the module published in the sub-block before, its last, run
    // or republished. Every output is tested before any is published: a block that runs after all
    // publishes each.
    std::array<std::atomic<std::uint64_t>*, OUT> words{};
    for (std::size_t o = 0; o < OUT; ++o) {
        if (!cords.output_sockets[o]) continue;
        // `now` is at least 2 here, because the recorded sub-block is not 0 and lies before it, so
        // the subtraction cannot wrap.
        words[o] = pool.standing_since(*cords.output_sockets[o], now - 1);
        if (words[o] == nullptr) return false;
    }
    // A null entry can only mean an unwired output at this point, since a wired one without a
    // standing block has already returned false.
    for (std::size_t o = 0; o < OUT; ++o)
        if (words[o] != nullptr) pool.republish(*words[o]);
    return true;
}

// An entry for callers that already know the pool's preset: there is no row count, as the block is
// always a whole one. The same holds for the two routines below, and a pool of another preset is
// fatal.
template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::pack_process_block_64(buffer::BufferPool& pool, float dt, io::SubBlockValues values) {
    preset_block<64>(pool, dt, values);
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::pack_process_block_128(buffer::BufferPool& pool, float dt, io::SubBlockValues values) {
    preset_block<128>(pool, dt, values);
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::pack_process_block_256(buffer::BufferPool& pool, float dt, io::SubBlockValues values) {
    preset_block<256>(pool, dt, values);
}

// Finishes a block that was ticked sample by sample. Exactly one hook is chosen, in the order
// `EndBlock`, `AfterBlock`, `PostBlock`, so a processor with more than one of them has only the
// first called here.
template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::post_block(std::span<const BlockView> views, std::uint16_t live_lanes, bool, std::uint64_t,
                                        io::SubBlockValues) {
    module_written();
    // The per-sample path keeps its rows here rather than in the processor.
    if constexpr (provides<P>(Hook::EndBlock)) {
        processor_->end_block(std::span<Lane>(lanes_), std::span<const Row>(kept_inputs_));
    } else if constexpr (provides<P>(Hook::AfterBlock)) {
        // Kinds whose finished block is read from their lanes rather than their output.
        processor_->after_block(std::span<const Lane>(lanes_), live_lanes);
    } else if constexpr (provides<P>(Hook::PostBlock)) {
        if (!wants_block_buffers()) return;
        // The processor is still called when there is nothing to show, with an empty span and no
        // lanes, so it learns that the block ended. Otherwise only the first view is passed on.
        if (views.empty() || live_lanes == 0) {
            processor_->post_block(std::span<const float>{}, 0);
        } else {
            processor_->post_block(views.front().samples, live_lanes);
        }
    }
}

template <class P, std::size_t IN, std::size_t OUT>
bool ModulePack<P, IN, OUT>::wants_block_buffers() {
    return modules::wants_block_buffers(KIND);
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::replace_policy_scratch(PolicyScratch& scratch) {
    module_written();
    VANTEL_ASSERT(scratch.size() == policy_ports(), "prepared policy ports match the processor");
    // Swapping gives the old lists back through the reference, so the caller decides when and
    // where their memory is released.
    std::swap(scratch, policy_scratch_);
}

// ---- per-sample path ----

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::tick_sample_lane(std::uint64_t lane, InputRow row, float dt, std::span<float> out) {
    module_written();
    // Also guards the clamp below, where the size of an empty vector less 1 would wrap to a huge
    // index.
    if (lanes_.empty()) pack_detail::index_out_of_range("lane", lane, 0);
    processor::Inputs<IN> in{};
    // A row shorter than `IN` leaves the remaining inputs at their zero initial value, and entries
    // beyond `IN` are ignored.
    for (std::size_t k = 0; k < IN && k < row.size(); ++k) in[k] = row[k];
    // A lane past the end ticks the last one: with 4 lanes, a request for lane 9 uses lane 3 and
    // advances its state.
    Lane& entry = lanes_[std::min<std::uint64_t>(lane, lanes_.size() - 1)];
    const processor::Outputs<OUT> results = processor::tick_lane<P, IN, OUT>(*processor_, entry, in, dt);
    // The row must have space for all the outputs. Entries beyond `OUT` are left as they were.
    if (out.size() < OUT) pack_detail::index_out_of_range("output row entry", OUT - 1, out.size());
    std::copy(results.begin(), results.end(), out.begin());
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::tick_sample(InputRow row, float dt, std::span<float> out) {
    if (lanes_.empty()) pack_detail::index_out_of_range("lane", 0, 0);
    tick_sample_lane(0, row, dt, out);
}

// Gathers one input row per lane for `post_block` to hand to `end_block`. Rows are appended in
// call order and `lane` itself is not stored, so the calls must start at lane 0 and go up by one
// for row `i` to belong to lane `i`.
template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::keep_last_input(std::uint64_t lane, InputRow row) {
    module_written();
    // Lane 0 opens a new set. Without the clear, the rows of earlier blocks would pile up in front
    // of this one's.
    if (lane == 0) kept_inputs_.clear();
    if (row.size() < IN) pack_detail::index_out_of_range("kept input", IN - 1, row.size());
    Row kept{};
    std::copy_n(row.begin(), IN, kept.begin());
    kept_inputs_.push_back(kept);
}

template <class P, std::size_t IN, std::size_t OUT>
bool ModulePack<P, IN, OUT>::inputs_kept() const {
    if constexpr (provides<P>(Hook::InputsKept)) {
        return processor_->inputs_kept();
    } else {
        return true;
    }
}

// ---- cords ----

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::push_input_cord(const cordman::InputCord& cord, const buffer::BufferPool& pool) {
    module_written();
    // Both the fixed-point record and the skip sites were derived from the cords as they were, so
    // each edit of the wiring announces itself with these two calls before either is consulted
    // again.
    cords_changed();
    const StreamShape source = pool.read_shape(cord.socket);
    const std::uint64_t port = cord.drawn.cord.dst.port_idx.value;
    if constexpr (policy_ports() > 0) {
        if (port >= IN) pack_detail::index_out_of_range("input", port, IN);
        // Null for a port that has no policy list, in which case there is nothing to reserve.
        if (PolicyList* list = policy_scratch_.list(port)) {
            // One entry for each lane and frame: a source of 8 lanes in a pool of 128 frames needs
            // 1024. The list only grows, so several cords on one port leave room for the widest of
            // them.
            const std::uint64_t need = source.lanes() * pool.frames();
            if (list->capacity() < need) list->reserve(need);
        }
    }
    cordman_->push_input_cord(cord);
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::clear_cords() {
    module_written();
    cords_changed();
    cordman_->clear_all_cords();
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::add_output_cord(std::uint64_t output, ModuleId dst_module, std::uint64_t dst_port,
                                             RailSocket socket) {
    module_written();
    cords_changed();
    cordman_->add_output_cord(output, dst_module, dst_port, socket);
}

template <class P, std::size_t IN, std::size_t OUT>
std::vector<CordId> ModulePack<P, IN, OUT>::get_input_cords() const {
    std::vector<CordId> out;
    for (const auto& d : cordman_->get_input_cords()) out.push_back(d.cord);
    return out;
}

template <class P, std::size_t IN, std::size_t OUT>
std::vector<CordId> ModulePack<P, IN, OUT>::get_output_cords() const {
    return cordman_->get_output_cords();
}

template <class P, std::size_t IN, std::size_t OUT>
std::vector<std::vector<std::tuple<vantel_core::ids::OutputAddr, RailSocket, float>>>
ModulePack<P, IN, OUT>::get_input_cord_data() const {
    return cordman_->input_cord_data();
}

template <class P, std::size_t IN, std::size_t OUT>
std::optional<float> ModulePack<P, IN, OUT>::input_cord_coef(std::uint64_t input, std::uint64_t position) const {
    return cordman_->input_cord_coef(input, position);
}

template <class P, std::size_t IN, std::size_t OUT>
bool ModulePack<P, IN, OUT>::set_input_cord_coef(const CordId& cord, float coef) {
    // A coefficient changes what a block computes but not which sockets the cords use, so the
    // record ends while `cords_changed` is not needed.
    module_written();
    return cordman_->set_input_cord_coef(cord, coef);
}

template <class P, std::size_t IN, std::size_t OUT>
std::optional<RailSocket> ModulePack<P, IN, OUT>::get_output_socket(ModuleId module) const {
    return cordman_->get_output_socket(module);
}

template <class P, std::size_t IN, std::size_t OUT>
std::vector<std::optional<RailSocket>> ModulePack<P, IN, OUT>::get_output_sockets() const {
    return cordman_->get_output_sockets();
}

template <class P, std::size_t IN, std::size_t OUT>
std::optional<RailSocket> ModulePack<P, IN, OUT>::get_socket_by_port(std::uint64_t output) const {
    return cordman_->get_socket_by_port(output);
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::load_cordman(cordman::CordmanDto dto) {
    module_written();
    cords_changed();
    // The new set is complete before the old one is destroyed. Any reference into the old cords is
    // invalid afterwards.
    cordman_ = std::make_unique<Cords>(Cords::from_dto(dto));
}

// ---- saved state ----

template <class P, std::size_t IN, std::size_t OUT>
vantel_core::Status<> ModulePack<P, IN, OUT>::load(std::string text,
                                                   std::vector<vantel_core::notation::Replaced>* replaced) {
    const std::string owned = std::move(text);
    // Empty text counts as success and leaves the present state alone, without calling the hook.
    if (owned.empty()) return vantel_core::ok();
    auto read = state_text::read<State>(owned, replaced);
    // Returns before anything is touched, so text that cannot be read leaves the module with the
    // state it had.
    if (!read) return vantel_core::err(read.error());
    state_may_change();
    processor_->state = std::move(read).value();
    // Called once the new state is in place, so the processor can rebuild whatever it derives from
    // its state.
    if constexpr (provides<P>(Hook::OnStateLoaded)) processor_->on_state_loaded();
    return vantel_core::ok();
}

template <class P, std::size_t IN, std::size_t OUT>
std::string ModulePack<P, IN, OUT>::dump() {
    // Some kinds keep part of their state elsewhere while running and write it back only on
    // request. Here that goes into the live state, which is why `dump` is not const and has to
    // announce a change.
    if constexpr (provides<P>(Hook::PopulateState)) {
        state_may_change();
        processor_->populate_state(processor_->state);
    }
    return state_text::write_or_die(processor_->state, "a module's state serialises");
}

template <class P, std::size_t IN, std::size_t OUT>
std::shared_ptr<const arrived::ArrivedState> ModulePack<P, IN, OUT>::arrived() const {
    // Populating a copy leaves the module untouched, so this can be const where `dump` cannot. The
    // result owns that copy and otherwise holds only function pointers, so it does not depend on
    // the module's lifetime.
    State copy = processor_->state;
    if constexpr (provides<P>(Hook::PopulateState)) processor_->populate_state(copy);
    typename arrived::Arrived<State>::WriteSong write_song = &arrived::no_song<State>;
    if constexpr (provides<P>(Hook::WriteSong)) write_song = &P::write_song;
    return std::make_shared<const arrived::Arrived<State>>(&pack_detail::apply_stored<P>, write_song, std::move(copy));
}

// ---- parameters ----

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::set_param(ParamId id, ParamValue value) {
    state_may_change();
    processor_->state.set_param(id, value);
    // The state is written first, so the hook finds the new value there. It is called for every
    // set, whereas `apply_write` calls it only if the write took place.
    if constexpr (provides<P>(Hook::OnParamChanged)) processor_->on_param_changed(id, value);
}

template <class P, std::size_t IN, std::size_t OUT>
std::optional<float> ModulePack<P, IN, OUT>::apply_write(ParamId id, const ParamValue& value,
                                                         settings::FloatWrite mode) {
    state_may_change();
    settings::WriteResult r = settings::write_setting(processor_->state, id, value, mode);
    // The hook gets the converted value where there was a conversion, so that it sees what went
    // into the state and not what the caller sent.
    if constexpr (provides<P>(Hook::OnParamChanged))
        if (r.written) processor_->on_param_changed(id, r.converted ? *r.converted : value);
    return r.glide_from;
}

template <class P, std::size_t IN, std::size_t OUT>
std::optional<ParamValue> ModulePack<P, IN, OUT>::param_setting(ParamId id) const {
    return processor_->state.get_param(id);
}

template <class P, std::size_t IN, std::size_t OUT>
bool ModulePack<P, IN, OUT>::toggle_setting(ToggleId id) const {
    return processor_->state.get_toggle(id);
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::set_toggle(ToggleId id, bool on) {
    state_may_change();
    processor_->state.set_toggle(id, on);
    if constexpr (provides<P>(Hook::OnToggleChanged)) processor_->on_toggle_changed(id, on);
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::set_layout_param(LayoutParamId id, ParamValue value) {
    state_may_change();
    const auto specs = pack_detail::layout_params<P>();
    // A layout parameter's id is its position in the list, so the order of the list is part of its
    // meaning. An id past the end applies nothing.
    if (id.value < specs.size()) specs[id.value].apply(processor_->state, value);
    if constexpr (provides<P>(Hook::OnLayoutParamChanged)) processor_->on_layout_param_changed(id);
}

// ---- lanes, shapes and rate ----

template <class P, std::size_t IN, std::size_t OUT>
std::vector<std::pair<LayoutParamId, ParamValue>> ModulePack<P, IN, OUT>::layout_values() const {
    return vantel_core::param::collect_layout_values(processor_->state, pack_detail::layout_params<P>());
}

// Counts the lanes in use: the processor's own number of live voices if it reports one, else all
// of the shape's, times the lanes of each voice. Three live voices of two lanes give 6. The
// product saturates instead of wrapping to a small count.
template <class P, std::size_t IN, std::size_t OUT>
std::uint64_t ModulePack<P, IN, OUT>::live_lanes() const {
    std::uint64_t voices = shape_.voices;
    if constexpr (processor::HasLiveVoices<P>) voices = processor_->live_voices(shape_);
    return pack_detail::saturating_mul(voices, shape_.lanes_per_voice());
}

// Changes the number of lanes while those that remain keep their state. Going from 4 to 8 keeps
// lanes 0 to 3 and makes 4 to 7 fresh; going back drops the last four. `room` may be null.
template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::resize_lanes(StreamShape shape, LaneRoom* room) {
    module_written();
    const StreamShape before = shape_;
    shape_ = shape;
    const std::size_t n = shape.lanes();
    if (lanes_.size() > n) {
        lanes_.erase(lanes_.begin() + static_cast<std::ptrdiff_t>(n), lanes_.end());
    } else {
        std::vector<Lane>* prepared = room != nullptr ? room->template storage<Lane>() : nullptr;
        // Prepared storage is used only if the present vector would have to grow and the prepared
        // one is large enough. The lanes are moved over and the vectors swapped, which leaves the
        // old storage in `room` for its owner to free instead of releasing it here.
        if (n > lanes_.capacity() && prepared != nullptr && prepared->capacity() >= n) {
            prepared->clear();
            for (Lane& lane : lanes_) prepared->push_back(std::move(lane));
            lanes_.swap(*prepared);
        }
        // Does nothing after the swap above. Without usable prepared storage, this is where the
        // memory is allocated, once for all the new lanes.
        lanes_.reserve(n);
        while (lanes_.size() < n) lanes_.push_back(pack_detail::fresh_lane<P, Lane>(*processor_, lanes_.size()));
    }
    if constexpr (provides<P>(Hook::LanesResized)) {
        // Compares shapes and not lane counts, as two shapes can have the same number of lanes
        // divided differently among voices. The hook comes last and so sees the lanes in their
        // final number.
        if (shape != before) processor_->lanes_resized(std::span<Lane>(lanes_), shape, before);
    }
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::set_input_lanes(std::uint64_t count) {
    module_written();
    if constexpr (provides<P>(Hook::SetInputLanes)) processor_->set_input_lanes(count);
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::set_sample_rate(float rate) {
    module_written();
    if constexpr (provides<P>(Hook::SetSampleRate) && pack_detail::RateOnLanes<P, Lane>) {
        processor_->set_sample_rate(rate, std::span<Lane>(lanes_));
    } else if constexpr (provides<P>(Hook::SetSampleRate)) {
        processor_->set_sample_rate(rate);
    }
}

template <class P, std::size_t IN, std::size_t OUT>
shape_rule::ShapeRule ModulePack<P, IN, OUT>::shape_rule() const {
    if constexpr (provides<P>(Hook::ShapeRule)) {
        return processor_->shape_rule();
    } else {
        return {};
    }
}

template <class P, std::size_t IN, std::size_t OUT>
std::vector<PortShape> ModulePack<P, IN, OUT>::input_port_shapes() const {
    using K = modules::ModuleDiscriminants;
    constexpr bool tapped = KIND == K::MotionDetector || KIND == K::Out || KIND == K::Scope || KIND == K::Spectrum;
    return std::vector<PortShape>(IN, PortShape{tapped ? std::uint16_t{2} : std::uint16_t{0}, 0});
}

template <class P, std::size_t IN, std::size_t OUT>
std::vector<PortShape> ModulePack<P, IN, OUT>::output_port_shapes() const {
    return std::vector<PortShape>(OUT);
}

// ---- views ----

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::read_block(const ReadingSpan& span, ViewBufferPool<float>& pool) {
    if constexpr (provides<P>(Hook::ReadBlock) && pack_detail::ReadsLanes<P, Lane>) {
        processor_->read_block(span, pool, std::span<const Lane>(lanes_));
    } else if constexpr (provides<P>(Hook::ReadBlock)) {
        processor_->read_block(span, pool);
    }
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::set_watch(bool quiet) {
    // Being watched or not can decide what a display does in its block, so an earlier fixed point
    // may not be relied on after the change.
    module_written();
    if constexpr (provides<P>(Hook::SetWatch)) processor_->set_watch(quiet);
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::service_view(std::uint64_t at_seconds, std::uint32_t at_nanos, ViewSink& sink) {
    if constexpr (provides<P>(Hook::ServiceView)) processor_->service_view(at_seconds, at_nanos, sink);
}

template <class P, std::size_t IN, std::size_t OUT>
void ModulePack<P, IN, OUT>::size_view(const CallbackSize& size) {
    module_written();
    if constexpr (provides<P>(Hook::SizeView)) processor_->size_view(size);
}

template <class P, std::size_t IN, std::size_t OUT>
RetiredReadings ModulePack<P, IN, OUT>::reconfigure_view(const CallbackSize& size) {
    module_written();
    if constexpr (provides<P>(Hook::ReconfigureView)) {
        // What the processor gives up is passed to the caller rather than dropped here, so the
        // caller chooses where it is released.
        return processor_->reconfigure_view(size);
    } else {
        return {};
    }
}

// ---- side channels and facts ----

template <class P, std::size_t IN, std::size_t OUT>
std::optional<std::vector<std::uint8_t>> ModulePack<P, IN, OUT>::demux_instruments() const {
    if constexpr (provides<P>(Hook::DemuxInstruments)) {
        return processor_->demux_instruments();
    } else {
        return std::nullopt;
    }
}

template <class P, std::size_t IN, std::size_t OUT>
std::optional<PoolRule> ModulePack<P, IN, OUT>::pool_rule() const {
    if constexpr (provides<P>(Hook::PoolRule)) {
        return processor_->pool_rule();
    } else {
        return std::nullopt;
    }
}

// The change is announced when the pointer is handed out, not when it is written through. Kinds
// that take song data this way are barred from telling fixed points by the constructor's
// assertion, so later writes cannot be hidden by a skipped block.
template <class P, std::size_t IN, std::size_t OUT>
song_data::SongDataConsumer* ModulePack<P, IN, OUT>::song_data_consumer() {
    // The consumer is the processor, or a part of it, which its writes may reach.
    state_may_change();
    if constexpr (provides<P>(Hook::SongDataConsumer)) {
        return processor_->song_data_consumer();
    } else {
        return nullptr;
    }
}

template <class P, std::size_t IN, std::size_t OUT>
std::shared_ptr<const song_data::SequencerPatternData> ModulePack<P, IN, OUT>::song_data_provider() const {
    if constexpr (provides<P>(Hook::SongDataProvider)) {
        return processor_->song_data_provider();
    } else {
        return nullptr;
    }
}

// Const access cannot alter the processor through the pointer, so nothing is announced, unlike in
// the mutable form below. Null means that the kind has no such reader.
template <class P, std::size_t IN, std::size_t OUT>
const voice_hold::VoiceHoldReader* ModulePack<P, IN, OUT>::voice_hold_reader() const {
    if constexpr (provides<P>(Hook::VoiceHoldReader)) {
        return processor_->voice_hold_reader();
    } else {
        return nullptr;
    }
}

template <class P, std::size_t IN, std::size_t OUT>
voice_hold::VoiceHoldReader* ModulePack<P, IN, OUT>::voice_hold_reader_mut() {
    // Ends any record before the caller can write to the hold. A write through a pointer kept from
    // earlier is not noticed here, which is why a kind with this hook and fixed points must also
    // have `SkippedBlock`.
    state_may_change();
    if constexpr (provides<P>(Hook::VoiceHoldReaderMut)) {
        return processor_->voice_hold_reader_mut();
    } else {
        return nullptr;
    }
}

template <class P, std::size_t IN, std::size_t OUT>
voice_hold::VoiceHoldWriter* ModulePack<P, IN, OUT>::voice_hold_writer() {
    // As for the mutable reader, the announcement covers only the moment of handing out. It is
    // made for all kinds, even those that return null, and costs them at most one block that could
    // have been skipped.
    state_may_change();
    if constexpr (provides<P>(Hook::VoiceHoldWriter)) {
        return processor_->voice_hold_writer();
    } else {
        return nullptr;
    }
}

}  // namespace vantel_dsp::module
