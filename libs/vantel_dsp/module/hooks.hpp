#pragma once
// The optional hooks a kind's processor gives its adaptor. A processor names the ones it provides:
//     static constexpr module::Hooks HOOKS{module::Hook::PreBlock, module::Hook::OnParamChanged};
// and the adaptor checks, when the kind's pack is instantiated, that every named hook exists in a
// form it can call and that the processor has no callable hook it did not name. A misspelt or
// mistyped hook therefore fails the build instead of never being called. A processor without
// HOOKS provides none.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace vantel_dsp::module {

enum class Hook : std::uint8_t {
    FreshLane,             // Lane fresh_lane(std::size_t) const
    LayoutParams,          // static std::span<const LayoutParamSpec<State>> layout_params()
    PreBlock,              // pre_block(std::span<Lane>) or pre_block(io::SubBlockValues)
    EndBlock,              // end_block(std::span<Lane>, std::span<const Row> kept)
    AfterBlock,            // after_block(std::span<const Lane>, std::uint64_t live)
    PostBlock,             // post_block(std::span<const float> block, std::uint64_t live)
    InputsKept,            // bool inputs_kept() const
    OnStateLoaded,         // on_state_loaded()
    PopulateState,         // populate_state(State&) const
    WriteSong,             // static write_song(State&, const SequencerPatternData&)
    OnParamChanged,        // on_param_changed(ParamId, const ParamValue&)
    OnToggleChanged,       // on_toggle_changed(ToggleId, bool)
    OnLayoutParamChanged,  // on_layout_param_changed(LayoutParamId)
    LanesResized,          // lanes_resized(std::span<Lane>, StreamShape now, StreamShape before)
    SetInputLanes,         // set_input_lanes(std::uint64_t)
    SetSampleRate,         // set_sample_rate(float, std::span<Lane>) or set_sample_rate(float)
    ShapeRule,             // shape_rule::ShapeRule shape_rule() const
    ReadBlock,             // read_block(span, pool, std::span<const Lane>) or read_block(span, pool)
    SetWatch,              // set_watch(bool quiet)
    ServiceView,           // service_view(std::uint64_t seconds, std::uint32_t nanos, ViewSink&)
    SizeView,              // size_view(const CallbackSize&)
    ReconfigureView,       // RetiredReadings reconfigure_view(const CallbackSize&)
    DemuxInstruments,      // demux_instruments() const
    PoolRule,              // pool_rule() const
    SongDataConsumer,      // song_data_consumer()
    SongDataProvider,      // song_data_provider() const
    VoiceHoldReader,       // voice_hold_reader() const
    VoiceHoldReaderMut,    // voice_hold_reader_mut()
    VoiceHoldWriter,       // voice_hold_writer()
    FixedPoint,            // bool fixed_point() const
    SkippedBlock,          // skipped_block(std::span<Lane>, std::size_t rows)
    QuietPoint,            // bool quiet_point() const, QUIET_PORT, QuietWords quiet_words
};
inline constexpr std::size_t kHookCount = static_cast<std::size_t>(Hook::QuietPoint) + 1;

// What a kind that tells its quiet points (`Hook::QuietPoint`) keeps for its adaptor: of its last
// quiet point, each cord's word outside the quiet port, in cord order, as the block read it (its
// live count and range promises). Eight at most; a block whose other ports hold more is none.
struct QuietWords {
    static constexpr std::size_t kRoom = 8;
    std::uint32_t words[kRoom]{};
    std::uint32_t count = 0;
};

// A set of hooks.
struct Hooks {
    std::uint64_t bits = 0;

    constexpr Hooks() = default;
    constexpr Hooks(std::initializer_list<Hook> hooks) {
        for (Hook h : hooks) bits |= std::uint64_t{1} << static_cast<unsigned>(h);
    }
    constexpr bool has(Hook h) const { return (bits >> static_cast<unsigned>(h)) & 1u; }
    constexpr bool operator==(const Hooks&) const = default;
};

// The hooks processor P names.
template <class P>
constexpr Hooks hooks_of() {
    if constexpr (requires { P::HOOKS; }) {
        return P::HOOKS;
    } else {
        return {};
    }
}

template <class P>
constexpr bool provides(Hook h) {
    return hooks_of<P>().has(h);
}

namespace hooks_detail {

// Instantiated once per hook and kind, so a failing check names the kind and the hook.
template <class P, Hook H, bool Named, bool Callable>
constexpr bool hook_agrees() {
    static_assert(Named == Callable,
                  "the kind's HOOKS must name exactly the hooks its processor provides in a callable form");
    return true;
}

template <class P, Hooks Callable, std::size_t... I>
constexpr bool hooks_agree(std::index_sequence<I...>) {
    return (hook_agrees<P, static_cast<Hook>(I), hooks_of<P>().has(static_cast<Hook>(I)),
                        Callable.has(static_cast<Hook>(I))>() &&
            ...);
}

}  // namespace hooks_detail

// True when P names exactly the hooks in `Callable`; fails the build otherwise.
template <class P, Hooks Callable>
constexpr bool hooks_agree() {
    return hooks_detail::hooks_agree<P, Callable>(std::make_index_sequence<kHookCount>{});
}

}  // namespace vantel_dsp::module
