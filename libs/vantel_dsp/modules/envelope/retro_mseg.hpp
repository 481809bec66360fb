#pragma once
// The RetroMseg kind: plays a tracker instrument's breakpoint envelopes, one frame per rising
// edge of a tick clock, per voice, with the tracker's key-off, sustain, loop, fade-out, note
// fade and note cut, and reports which voices still sound.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vantel_dsp/block_readings.hpp"
#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/envelope/envelope_bank.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/view_readings.hpp"

namespace vantel_dsp::buffer {
struct SocketFlags;
}

namespace vantel_dsp::modules::retro_mseg {

using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    EnvelopeBank envelope{};
    EnvelopeRole role = EnvelopeRole::Level;
    bool smooth = true;
    EnvelopeWalk walk = EnvelopeWalk::Wrapped;
    FadeStart fade_start = FadeStart::Released;

    template <class V>
    void fields(V& v) {
        v.required("envelope", envelope);
        v("role", role);
        v.required("smooth", smooth);
        v("walk", walk);
        v("fade_start", fade_start);
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, smooth);
    }
    bool operator==(const State&) const = default;
};

struct RetroMsegVoice {
    std::uint64_t lane = 0;
    float fade_level = 0.0f;
    float last_gate = 0.0f;
    float last_clock = 0.0f;
    float last_retrigger = 0.0f;
    float value = 0.0f;
    float glide_from = 0.0f;
    std::uint32_t since_tick = 0;
    std::uint32_t tick_period = 0;
    std::uint16_t tick = 0;
    ShapeId shape = 0;
    bool released = false;
    bool fading = false;
    bool killed = false;
    bool operator==(const RetroMsegVoice&) const = default;
};

// One sample's inputs with the unconnected values already in place.
struct MsegInputs {
    float clock = 0.0f;
    float gate = 0.0f;
    float set_position = -1.0f;
    float retrigger = 0.0f;
    float select = 0.0f;
};

// The ranges a block's levels are known to lie in: [-0, 1] (`unit`), and magnitudes at most
// `buffer::kBoundedMagnitude` (`bounded`, which `unit` implies).
struct LevelRanges {
    bool unit = true;
    bool bounded = true;
};

// The glides' and the kept tests' AVX encoding from now on where `wanted` and the processor has
// it, else their SSE2 one (the same bits); answers whether it is taken.
bool take_avx_kernels(bool wanted) noexcept;

struct RetroMseg {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::RetroMseg;
    static constexpr module::Hooks HOOKS{
        module::Hook::PreBlock,   module::Hook::LanesResized,    module::Hook::SetSampleRate,
        module::Hook::ReadBlock,  module::Hook::SetWatch,        module::Hook::ServiceView,
        module::Hook::SizeView,   module::Hook::ReconfigureView, module::Hook::VoiceHoldWriter,
        module::Hook::FixedPoint, module::Hook::SkippedBlock};
    using State = ::vantel_dsp::modules::retro_mseg::State;
    using LaneState = RetroMsegVoice;

    State state;
    // Advanced by the module on each access that may write `state`.
    std::uint64_t state_writes = 0;
    voice_hold::VoiceHoldWriter hold;
    OwnReadings<MsegReading> readings;
    float rate = 44100.0f;
    // Whether the last block `process_wide` wrote lies within [-0, 1] as promised.
    bool block_within_unit = false;
    // Whether its every level was a number of magnitude at most `buffer::kBoundedMagnitude`.
    bool block_bounded = false;
    // The engine says when the output's memory still holds the block before as this module
    // published it: most lanes of an imported song stand at one level for blocks on end, and
    // a lane that stood then and stands at the same level now need not be stored again.
    static constexpr bool READS_KEPT_ROWS = true;
    // Most blocks of a song find every input where the block before left it (`settled`): such a
    // block is run from the sockets and the voices alone (`publish_kept_block`).
    static constexpr bool PUBLISHES_KEPT_BLOCKS = true;
    // It names its standing silent lanes from 64 to 127 in the voice masks' further word, and
    // reads the word of its inputs where it looks for their changes.
    static constexpr bool FOLLOWS_VOICES_PAST_64 = true;
    // The output columns the last block wrote with one value in each of its `rows` rows (bit j
    // of `lanes[c]`: lane 64 c + j), for the first lanes; the others are stored every block.
    struct StoodColumns {
        static constexpr std::size_t CHUNKS = 4;
        std::array<std::uint64_t, CHUNKS> lanes{};
        std::size_t rows = 0;
        // The chunks from the first that may hold bits.
        std::size_t chunks = 0;
    };
    StoodColumns stood;
    // What the hold mask reads of the first 64 voices that no setting bears on (bit i: voice
    // i), kept from block to block: a voice is held while its gate is high and it is not killed,
    // and only a released voice asks its shape. Most voices neither start, end nor move a note
    // in a block, and a walk of every voice had cost a standing block as much as its own pass.
    struct HoldInputs {
        std::uint64_t gate_high = 0;
        std::uint64_t killed = 0;
        std::uint64_t released = 0;
        // The voices to read again, their state changed by a step or a moving lane's rows.
        std::uint64_t reread = 0;
        // The voices the bits were read from; none: every voice is read again.
        const RetroMsegVoice* voices = nullptr;
        std::size_t count = 0;
        // What the released voices' shapes answered when last asked, under the state of
        // `released_writes` (`released_known`): those that sound whatever their count
        // (`released_held`), and those that sound only while their glide to silence runs
        // (`released_gliding`), asked then only for their count. A settled or skipped block moves
        // no voice but in its count and its clock, and a song's fading notes had asked their
        // shapes again in every block, most of the hold mask's cost. Dropped by every block run
        // in full, whose standing lanes may tick on, and with the bits.
        bool released_known = false;
        std::uint64_t released_writes = 0;
        std::uint64_t released_held = 0;
        std::uint64_t released_gliding = 0;
    };
    HoldInputs hold_inputs;
    // What the standing pass left in the first 128 voices of shapes that stand still, 64 voices a
    // chunk (bit j of a chunk's `lanes`: its voice j carries these input ends and this level), kept
    // from block to block. A still lane whose inputs end where they ended before would only store
    // the same four values in its voice again, and most lanes of a song are such lanes: the voice
    // is not read. Good while the bank's still levels read as `shape_bits` and `still_shapes`
    // recorded them.
    struct StillLanes {
        std::uint64_t lanes = 0;
        std::array<float, 64> gate{};
        std::array<float, 64> clock{};
        std::array<float, 64> retrigger{};
        // Also the standing pass's levels of the chunk's lanes, read by the kept test.
        std::array<float, 64> level{};
    };
    struct StillRecord {
        // An instrument's three envelopes in a song of many instruments make banks of some forty
        // shapes, and a bank past the record had run every block in full.
        static constexpr std::size_t SHAPES = 64;
        static constexpr std::size_t CHUNKS = 2;
        std::array<StillLanes, CHUNKS> chunks{};
        // Of each shape: its still level's bits, and whether it counts still (bit i: shape i).
        std::array<std::uint32_t, SHAPES> shape_bits{};
        std::uint64_t still_shapes = 0;
        // The largest bits and magnitude bits of those still levels, as the range scan takes them.
        std::uint32_t disabled_most = 0;
        std::uint32_t disabled_magnitude = 0;
        // The bank's shape count when recorded; none: more shapes than the record holds.
        std::size_t shapes = 0;
        const RetroMsegVoice* voices = nullptr;
        std::size_t count = 0;
        // The bank last walked and found to be the one recorded, at `state_writes` of then, and
        // its ranges as that walk took them: the bank changes only through a write of the state,
        // and a walk of every shape had cost a kept block of a song of many instruments more than
        // the rest of it.
        bool proved = false;
        std::uint64_t proved_at = 0;
        LevelRanges proved_ranges;
        void forget() {
            for (StillLanes& c : chunks) c.lanes = 0;
        }
    };
    StillRecord still;
    // What the last block left when every lane of a module of at most 128 stood or only glided
    // over it: the lanes of moving shapes among them (bit j of `moving[c]`: lane 64 c + j), and the
    // last row of CLK, G, SP and RT, which the voices now carry (SP placing none of the moving
    // lanes). A block whose inputs hold those rows in every row starts, ends and places nothing,
    // and most blocks of a song are such blocks: the still lanes are not read at all, and the lanes
    // of moving shapes only stand or glide on. Good while the still record holds and the settings
    // it was made under stand.
    struct SettledRecord {
        static constexpr std::size_t PORTS = 4;
        static constexpr std::size_t LANES = 64 * StillRecord::CHUNKS;
        bool valid = false;
        bool smooth = true;
        EnvelopeRole role = EnvelopeRole::Level;
        std::size_t lanes = 0;
        std::array<std::uint64_t, StillRecord::CHUNKS> moving{};
        // Each port's width, 0 where nothing fed it, and its first lanes' last row.
        std::array<std::size_t, PORTS> stride{};
        std::array<std::array<float, LANES>, PORTS> row{};
    };
    SettledRecord settled;
    // Where each input's first cord reads, as the kept block last found its socket
    // (`buffer::SocketSite`): the look-up's bound and active checks, entry and record place had
    // been a third of what each of CLK, G, SP and RT spent before its rows were compared.
    buffer::SocketSites<SettledRecord::PORTS + 1> input_sites;
    // Whether the last `publish_kept_block` gave its block up at an input that does not read the
    // settled record: the block's `process_wide`, run next over the same inputs, need not hold
    // them to it again. A block that settles only past a record the flag still names is run in
    // full, which leaves what the settled block would.
    bool inputs_unsettled = false;
    // The lanes of moving shapes that the last settled block found standing, where the blocks
    // after it find them standing at the same level (bit j of `lanes[c]`: lane 64 c + j), the
    // ranges of the levels their voices carry, and the lanes of each chunk, theirs and the still
    // lanes, then standing at +0. A settled block moves such a voice only in its count, which
    // leaves a standing level where it stood: held notes and ended envelopes are most lanes of a
    // settled block, and each had asked its voice again for the level of the block before. Good
    // while only settled blocks run.
    //
    // Likewise, in a module of more than 64 lanes, the lanes of moving shapes that it glided over
    // all of its rows and that glide on into the next block, their counts still below their
    // periods (`gliding`), and of those the lanes whose voices carry levels outside [-0, 1]
    // (`outside`) or past the bound (`unbounded`).
    // A settled block moves such a voice only in its count too, so its level still does not stand
    // and its levels lie where they lay: the fading notes of a piled-up song glide over most of
    // the settled blocks between two ticks, and each had been asked again whether it stands and
    // where its levels lie. A narrow module's few gliding lanes saved less than the longer pass
    // over its chunk cost, so its settled blocks neither keep nor read them.
    struct SettledStanding {
        bool valid = false;
        std::array<std::uint64_t, StillRecord::CHUNKS> lanes{};
        std::array<std::uint64_t, StillRecord::CHUNKS> zero{};
        LevelRanges ranges;
        std::array<std::uint64_t, StillRecord::CHUNKS> gliding{};
        std::array<std::uint64_t, StillRecord::CHUNKS> outside{};
        std::array<std::uint64_t, StillRecord::CHUNKS> unbounded{};
    };
    SettledStanding settled_standing;
    // The lanes of the first 64 that the last block stood at +0 in every row: a position envelope
    // of a voice never struck stands at +0, and most lanes of a chain that shares its track's
    // voices with other instruments are such lanes. Published silent, so that what scales them
    // leaves them out.
    std::uint64_t standing_zero = 0;
    // The same of lanes 64 to 127: a track of continued notes runs up to 128 voices, most of
    // those past 64 never struck by a chain.
    std::uint64_t standing_zero_high = 0;
    // Whether the last settled block wrote any row of its output: one that kept every lane as
    // it stood wrote none, and its readers then find its block as it was.
    bool settled_wrote = true;
    // Whether the last block was a settled one that a second over the same inputs would leave as
    // it found it but for the counts of the lanes standing on (`settled_standing`): every moving
    // lane stands and stands on into the next block, and no row was written.
    bool block_steady = false;
    // The voices the last block may have written anything but +0 in, for a module of `shape`.
    module::io::VoiceMask published_sounding(const stream::StreamShape& shape) const {
        return shape.lanes_per_voice() == 1 ? ~standing_zero : module::io::ALL_VOICES;
    }
    // The same of voices 64 to 127.
    module::io::VoiceMask published_sounding_high(const stream::StreamShape& shape) const {
        return shape.lanes_per_voice() == 1 ? ~standing_zero_high : module::io::ALL_VOICES;
    }

    // One sample of one lane.
    float step(RetroMsegVoice& v, const MsegInputs& in);
    // Still under the module's role: no moving points, and no fade-out for a level envelope.
    bool counts_still(const EnvelopeData& shape) const;
    // The lanes of the first 64 that still sound, for the voice allocators.
    std::uint64_t hold_mask(std::span<const RetroMsegVoice> voices) const;
    // The same, from `hold_inputs` where they still speak for `voices`. Inline where the bits stand
    // and no released voice is to be asked: every block asks it, and most find nothing to read,
    // while the call with its saved registers had cost as much as the rest of the answer.
    std::uint64_t held_voices(std::span<const RetroMsegVoice> voices) {
        const HoldInputs& h = hold_inputs;
        if (h.voices == voices.data() && h.count == voices.size() && h.reread == 0) {
            const std::uint64_t mask = h.gate_high & ~h.killed;
            if (state.role != EnvelopeRole::Level || (h.released & ~h.killed & ~h.gate_high) == 0) return mask;
            if (h.released_known && h.released_writes == state_writes && h.released_gliding == 0)
                return mask | h.released_held;
        }
        return read_held_voices(voices);
    }
    // `held_voices` with the voices to read again read, and the released voices asked.
    std::uint64_t read_held_voices(std::span<const RetroMsegVoice> voices);

    module::processor::Outputs<1> tick_mut(RetroMsegVoice& v, const module::processor::Inputs<5>& in, float dt);
    std::optional<std::uint64_t> process_wide(module::io::WideContext<5, 1>& ctx, std::span<RetroMsegVoice> voices);
    // A whole block of `rows` rows whose inputs read what `settled` holds, the output wired: runs
    // it as `process_wide` would and publishes the output as the block's loops would publish
    // what it answered. False: the block is not such a one, and nothing was changed or published.
    bool publish_kept_block(const module::cordman::Cordman<5, 1>& cords, buffer::BufferPool& buffers, std::size_t rows,
                            const stream::StreamShape& shape, std::span<RetroMsegVoice> voices);
    // A block whose inputs read what `settled` holds, as `process_wide` runs it over the output
    // `out` (`stride` floats a row; `kept`: it holds the block before as published, over at least
    // this block's rows); `clock`: the last row of a clock that moved without rising, or that rose
    // where every lane plays a still shape. Answers the output's repeat record.
    std::size_t settled_block(float* out, std::size_t stride, bool kept, std::size_t rows, std::size_t lanes,
                              std::span<RetroMsegVoice> voices, LevelRanges bank, std::optional<float> clock);
    // `settled_block` in the form that carries its gliding lanes to the next block (`Wide`), or not.
    template <bool Wide>
    std::size_t settled_block_as(float* out, std::size_t stride, bool kept, std::size_t rows, std::size_t lanes,
                                 std::span<RetroMsegVoice> voices, LevelRanges bank, std::optional<float> clock);
    void pre_block(std::span<RetroMsegVoice> voices) {
        block_steady = false;
        hold.write(held_voices(voices));
    }
    // A block skipped after a steady one: the hold is written as its block would have written it,
    // and the lanes standing on count its rows.
    void skipped_block(std::span<RetroMsegVoice> voices, std::size_t rows);
    bool fixed_point() const { return block_steady; }
    void lanes_resized(std::span<RetroMsegVoice> voices, stream::StreamShape, stream::StreamShape) {
        for (std::size_t i = 0; i < voices.size(); ++i) voices[i].lane = i;
        hold_inputs.voices = nullptr;
        still.forget();
        settled.valid = false;
        settled_standing.valid = false;
    }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    // Every level a block writes is a point, a disabled value, a step between two levels or a
    // level times a fade within [0, 1]: within [-0, 1] when all of those lie there. Checked as
    // each block runs: the bank's levels, and those the moving lanes' voices carry into it.
    bool output_within_unit(std::size_t) const { return block_within_unit; }
    // The same of magnitudes: all of them at most 2^50 keep every level the block writes below
    // `buffer::kBoundedMagnitude`.
    bool output_bounded(std::size_t) const { return block_bounded; }

    void read_block(const ReadingSpan& span, ViewBufferPool<float>&, std::span<const RetroMsegVoice> voices);
    void service_view(std::uint64_t, std::uint32_t, ViewSink& sink);
    void size_view(const CallbackSize& size);
    module::RetiredReadings reconfigure_view(const CallbackSize& size) {
        return module::RetiredReadings{readings.reconfigure(size)};
    }
    void set_watch(bool hidden) { readings.set_watch(hidden); }

    voice_hold::VoiceHoldWriter* voice_hold_writer() { return &hold; }
    void set_sample_rate(float r) { rate = r; }
    CarriedEnvelope envelope() const { return {state.envelope, state.role}; }
};

}  // namespace vantel_dsp::modules::retro_mseg

extern template class VANTEL_PACK_OF(vantel_dsp::modules::retro_mseg::RetroMseg);
