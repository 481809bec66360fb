#pragma once
// The TrackerSequencer kind: a tracker pattern replay clocked from outside. Line and tick edges
// walk each lane through its own song position; the notes go out on voice slots with new-note
// actions, and eight outputs per voice drive a row of sample players.
//
// Threads: the song installers (`load_track`, `set_lane_meaning`, `on_state_loaded`,
// `set_instrument_voices`, `prepare_song_swap`) run where the module is owned by the UI or on the
// headless main thread; `set_song_data` with a prepared swap, the block path and the view hooks
// run on the engine thread that owns the module and allocate nothing.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "vantel_dsp/buffer.hpp"
#include "vantel_dsp/formats/effect.hpp"
#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/formats/types.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/data/tracker_effects.hpp"
#include "vantel_dsp/modules/data/tracker_song_swap.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel_dsp {
class ViewSink;
template <class T>
class ViewBufferPool;
struct ReadingSpan;
}  // namespace vantel_dsp

namespace vantel_dsp::modules {
class Module;
}

namespace vantel_dsp::buffer {
class BufferPool;
}

namespace vantel_dsp::modules::tracker_sequencer {

using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

using formats::effect::EffectCode;
using formats::effect::VolCmd;
using formats::explode::NoteEvent;
using formats::explode::OrderSlot;
using formats::explode::Pattern;
using formats::types::AutoVibrato;
using formats::types::AutoVibratoState;
using formats::types::BareInstrument;
using formats::types::DuplicateRule;
using formats::types::NewNoteAction;
using formats::types::RowDelay;
using formats::types::SlideTable;
using formats::types::SongRules;
using formats::types::TrackerFormat;
using formats::types::VolumeRamp;
using song_data::LaneInfo;
using song_data::LaneMeaning;
using song_data::SequencerPatternData;
using song_data::SharedSong;

// A per-instrument value: one for every note, or one per note number.
struct PerNotes {
    struct Flat {
        static constexpr std::string_view variant_name = "Flat";
        float value = 0.0f;
        template <class V>
        void items(V& v) {
            v(value);
        }
        bool operator==(const Flat&) const = default;
    };
    struct Keymapped {
        static constexpr std::string_view variant_name = "Keymapped";
        std::vector<float> values;
        template <class V>
        void items(V& v) {
            v(values);
        }
        bool operator==(const Keymapped&) const = default;
    };
};
using PerNote = std::variant<PerNotes::Flat, PerNotes::Keymapped>;

// The one-pattern song of a new module: 16 empty rows of one lane, played once.
std::vector<Pattern> default_patterns();
std::vector<OrderSlot> default_sequence();
std::vector<LaneInfo> default_lanes();

struct State final : module::settings::Settings<State> {
    std::vector<float> instrument_volumes;
    std::vector<AutoVibrato> instrument_vibrato;
    std::vector<std::vector<float>> instrument_note_volumes;
    std::vector<std::optional<float>> instrument_panning;  // 0 left .. 1 right
    std::vector<std::vector<std::optional<float>>> instrument_note_panning;
    std::vector<NewNoteAction> instrument_nna;
    std::vector<std::optional<DuplicateRule>> instrument_duplicates;
    // None (also what an older text without the field reads as) plays the format's rule; a new
    // module names `Period` (see `fresh`).
    std::optional<SlideTable> slide_table;
    VolumeRamp volume_ramp = VolumeRamp::Mixer;
    std::optional<RowDelay> row_delay;
    std::optional<BareInstrument> bare_instrument;
    std::vector<PerNote> slide_references;
    // Where each instrument's sample stops playing, in frames: a note started at or past it is
    // silent until the lane's next note. Empty (also an older text) starts every offset.
    std::vector<PerNote> sample_ends;
    std::uint8_t follow_mode = 1;
    TrackerFormat format = TrackerFormat::XM;
    std::uint16_t viewed_pattern = 0;
    std::optional<std::uint16_t> visible_rows;
    std::uint16_t lane_count = 1;
    LaneMeaning lane_meaning = song_data::LaneMeanings::Voice{};
    song_data::LaneMask compact_lanes_mask = 0;
    song_data::LaneMask solo_lanes_mask = 0;
    std::vector<Pattern> patterns = default_patterns();
    std::vector<OrderSlot> sequence = default_sequence();
    std::vector<LaneInfo> lanes = default_lanes();
    std::string name;

    // The record of a new module.
    static State fresh();

    template <class V>
    void fields(V& v) {
        v.required("instrument_volumes", instrument_volumes);
        v("instrument_vibrato", instrument_vibrato);
        v("instrument_note_volumes", instrument_note_volumes);
        v("instrument_panning", instrument_panning);
        v("instrument_note_panning", instrument_note_panning);
        v("instrument_nna", instrument_nna);
        v("instrument_duplicates", instrument_duplicates);
        v("slide_table", slide_table);
        v("volume_ramp", volume_ramp);
        v("row_delay", row_delay);
        v("bare_instrument", bare_instrument);
        v("slide_references", slide_references);
        v("sample_ends", sample_ends);
        v.required("follow_mode", follow_mode);
        v.required("format", format);
        v.required("viewed_pattern", viewed_pattern);
        v("visible_rows", visible_rows);
        v.required("lane_count", lane_count);
        v("lane_meaning", lane_meaning);
        v.required("compact_lanes_mask", compact_lanes_mask);
        v.required("solo_lanes_mask", solo_lanes_mask);
        v.required("patterns", patterns);
        v.required("sequence", sequence);
        v.required("lanes", lanes);
        v("name", name);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, plain(follow_mode));
        v(1, choice<4>(format));
        v(2, plain(viewed_pattern));
        v(3, plain(lane_count));
    }
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();
    bool operator==(const State&) const = default;
};

void apply_visible_rows(State& s, const ParamValue& v);
ParamValue read_visible_rows(const State& s);
void apply_compact_lanes_mask(State& s, const ParamValue& v);
ParamValue read_compact_lanes_mask(const State& s);
void apply_solo_lanes_mask(State& s, const ParamValue& v);
ParamValue read_solo_lanes_mask(const State& s);
void apply_track_name(State& s, const ParamValue& v);
ParamValue read_track_name(const State& s);

using PoolRule = module::PoolRule;

// The pool voices a song gets: room up to 64 voices (at most 32) when some instrument keeps its
// notes and the lanes are voices; else none.
std::uint64_t pool_count(PoolRule rule, const SequencerPatternData& song) noexcept;
// Output voices of a song: two per voice lane plus the pool, or one per pad.
std::uint64_t voice_count(const SequencerPatternData& song) noexcept;

// The processor's copies of the State's per-instrument tables.
struct InstrumentVoices {
    std::vector<PerNote> slide_references;
    std::vector<float> instrument_volumes;
    std::vector<std::vector<float>> instrument_note_volumes;
    std::vector<AutoVibrato> instrument_vibrato;
    std::vector<std::optional<float>> instrument_panning;
    std::vector<std::vector<std::optional<float>>> instrument_note_panning;
    std::vector<NewNoteAction> instrument_nna;
    std::vector<std::optional<DuplicateRule>> instrument_duplicates;
    std::vector<PerNote> sample_ends;

    static InstrumentVoices of(const State& s);
    void write_into(State& s) const;
    InstrumentVoices clone() const { return *this; }
    // Some instrument's notes ring on past a new note.
    bool keeps_notes() const noexcept;
    PoolRule pool_rule() const noexcept { return PoolRule{keeps_notes()}; }
    NewNoteAction nna(std::uint8_t instrument) const noexcept;
    const DuplicateRule* duplicate(std::uint8_t instrument) const noexcept;
    float volume(std::uint8_t instrument, std::uint8_t note) const noexcept;
    std::optional<float> pan(std::uint8_t instrument, std::uint8_t note) const noexcept;
    float slide_reference(std::uint8_t instrument, std::uint8_t note) const noexcept;
    // An IT song without instruments, whose tables have no new-note actions: its sample players
    // play on past a key-off.
    bool plays_past_key_off(TrackerFormat format) const noexcept {
        return format == TrackerFormat::IT && instrument_nna.empty();
    }
    // Infinite where the table has no entry: every offset starts.
    float sample_end(std::uint8_t instrument, std::uint8_t note) const noexcept;
    const AutoVibrato* vibrato(std::uint8_t instrument) const noexcept;
    bool operator==(const InstrumentVoices&) const = default;
};

// What a lane's playback remembers between rows.
struct LaneCursor {
    std::uint64_t position = 0;
    std::uint64_t row = 0;
    std::uint64_t stamp = 0;
    std::int32_t sample = -1;  // -1: the lane has not played a row
    bool operator==(const LaneCursor&) const = default;
};

// One lane's replay: its song position and note, with the pitch, levels, modulations and effect
// memories of its `EffectLane` base, which the effect and volume-column commands work on.
struct LaneState : EffectLane {
    // Song position.
    std::uint64_t position = 0;
    std::uint64_t row = 0;
    std::uint64_t last_position = 0;
    std::uint64_t last_row = 0;
    bool played = false;
    std::uint32_t played_sample = 0;  // sample of the block at which the last row played
    LaneCursor cursor;
    bool sent = false;  // a cursor went to the panel
    std::uint64_t sent_position = 0;
    std::uint64_t sent_row = 0;
    bool jump_pending = false;
    std::uint64_t jump_position = 0;
    bool break_pending = false;
    std::uint64_t break_row = 0;
    std::uint64_t loop_start_row = 0;
    std::uint8_t loop_counter = 0;
    bool loop_jumped = false;
    // Note.
    bool gate = false;
    bool retrigger = false;
    std::uint8_t note = 60;
    std::uint8_t instrument = 0;
    bool has_voice = false;
    // The note started past its sample's end: the lane sounds nothing until its next note.
    bool silent_until_note = false;
    std::uint64_t voice = 0;
    NewNoteAction voice_nna = NewNoteAction::Cut;
    // Effect column of the last row.
    EffectCode effect = EffectCode::None;
    std::uint8_t effect_value = 0;
    VolCmd vol_cmd = VolCmd::None;
    std::uint8_t vol_value = 0;
    // A cell kept by a note delay.
    NoteEvent delayed{};
    std::uint8_t delay_tick = 0;

    EffectLane& fx() noexcept { return *this; }
    const EffectLane& fx() const noexcept { return *this; }
    static LaneState from(const LaneInfo& lane) noexcept;
    bool operator==(const LaneState&) const = default;
};

enum class SlotState : std::uint32_t { Free = 0, Playing = 1, Released = 2, Returned = 3 };
enum class ReleaseKind : std::uint8_t { Held = 0, NoteOff = 1, Fade = 2, Cut = 3 };

struct VoiceSlot {
    std::uint64_t owner = 0;
    SlotState state = SlotState::Free;
    float frozen_pitch = 0.0f;
    float frozen_volume = 0.0f;
    float frozen_pan = 0.0f;
    ReleaseKind release = ReleaseKind::Held;
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    bool operator==(const VoiceSlot&) const = default;
};

// A linear ramp of one output value.
struct Glide {
    float value = 0.0f;
    float step = 0.0f;
    std::uint32_t left = 0;
    float target = 0.0f;  // where the last step lands, free of the steps' rounding
    bool operator==(const Glide&) const = default;
};

// The outputs in port order.
enum class Output : std::uint8_t { CV, G, V, INS, RT, SO, EP, PN };
inline constexpr std::array<Output, 8> OutputIter{Output::CV, Output::G,  Output::V,  Output::INS,
                                                  Output::RT, Output::SO, Output::EP, Output::PN};
using Values = std::array<float, 8>;

// The voice slots with their queue and per-voice held outputs and glides, sized together.
struct VoicePool {
    std::vector<VoiceSlot> slots;
    std::vector<std::uint32_t> queue;  // every slot once, least recently assigned first
    std::vector<Values> held;
    std::vector<std::array<Glide, 2>> glides;  // V, PN
    // Of the block written last, per output, the row from which every row repeated the one
    // before, for the `settled_rows` rows at `settled_at`: a block whose memory still holds it
    // need not store those rows again where they stay.
    std::array<std::uint16_t, 8> settled{};
    std::array<const float*, 8> settled_at{};
    std::size_t settled_rows = 0;
    // Of the same block, for V and PN, a bit per voice below `standing_live` whose lane held one
    // value down its rows from row 1 (none known where `standing_live` is 0): between ticks a few voices
    // glide while the rest stand, and a standing lane the memory holds that way needs no row
    // stored again.
    std::array<std::vector<std::uint64_t>, 2> standing_lanes;
    std::array<std::size_t, 2> standing_live{};
    // Of the same block, for each held output (all but V and PN), a bit per voice below
    // `varied_live` whose lane may not hold one value from row 1 to the block's end (none known
    // where `varied_live` is 0): a tick late in a block moves a few voices' lanes, and where the
    // next block repeats its first row over the rows before that tick, only those lanes and the
    // ones its first row moved are stored again.
    std::array<std::array<std::uint64_t, 8>, 8> varied_lanes{};
    std::size_t varied_live = 0;
    // For V and PN, a bit per live voice whose glide still moved as a run of quiet rows began:
    // the runs' stores find the gliding lanes there once, without walking the glides again.
    std::array<std::vector<std::uint64_t>, 2> gliding_lanes;
    // Where not 0, every voice below it whose glide may still move is named in `gliding_lanes`
    // (of V or of PN), as the last quiet block with a glide left them: the next such block moves
    // those voices alone, where each had tested every live voice's glides again. Anything else
    // that moves or restarts a glide, or hands the pool other glides, sets it to 0.
    std::size_t moving_live = 0;

    // `count` free slots in queue order; held outputs and glides keep their entries.
    void resize(std::size_t count);
    // Moves a slot to the back of the queue; a slot missing from it is a broken invariant.
    void to_back(std::uint32_t slot);
    bool operator==(const VoicePool&) const = default;
};

// Lane states and voice pool built for a song off the engine thread, so that a song with new
// lanes is installed there by moving vectors only.
struct LaneLayout {
    std::vector<LaneState> lanes;
    VoicePool pool;
};

// Whether two songs' lanes play alike: same meaning (and pads) and equal lane entries.
bool same_lane_layout(const SequencerPatternData& a, const SequencerPatternData& b) noexcept;

struct TrackerSequencer {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::TrackerSequencer;
    static constexpr module::Hooks HOOKS{
        module::Hook::PreBlock,        module::Hook::OnStateLoaded,     module::Hook::PopulateState,
        module::Hook::WriteSong,       module::Hook::ShapeRule,         module::Hook::ReadBlock,
        module::Hook::ServiceView,     module::Hook::PoolRule,          module::Hook::SongDataProvider,
        module::Hook::VoiceHoldReader, module::Hook::VoiceHoldReaderMut};
    using State = ::vantel_dsp::modules::tracker_sequencer::State;
    static constexpr bool READS_KEPT_ROWS = true;
    // Most blocks fall between ticks and leave every output as the block before left it: such a
    // block is found and published from the sockets alone (`publish_kept_block`).
    static constexpr bool PUBLISHES_KEPT_BLOCKS = true;

    struct Edge {
        float previous = 0.0f;
        // Strictly from below the threshold to above it; an absent input keeps its value.
        bool rises(const std::optional<float>& x) noexcept;
    };

    State state = State::fresh();
    SharedSong song;
    InstrumentVoices instruments;
    std::vector<LaneState> lanes;
    VoicePool pool;
    voice_hold::VoiceHoldReader hold_reader;
    std::uint64_t returned_mask = 0;
    Edge ln, tk, reset_in, jt;
    std::uint32_t spacing = 0;
    std::uint32_t tick_length = 0;
    SlideTable slide_table = SlideTable::Period;
    VolumeRamp volume_ramp = VolumeRamp::Mixer;
    BareInstrument bare_instrument = BareInstrument::SwapsProTracker;
    bool snapshot_due = true;
    bool song_mode = false;
    std::uint8_t tick_counter = 0;
    std::uint32_t block_sample = 0;  // the sample of the running block, for the lane cursors
    // The volume ramps' lengths in samples, for the step and ramp rule they were counted at: each
    // block asks for them, and the step rarely changes.
    struct Ramps {
        float dt = std::numeric_limits<float>::quiet_NaN();
        bool ft2 = false;
        std::uint32_t rise = 1;
        std::uint32_t fall = 1;
    };
    Ramps ramps;
    // What the held outputs of the voices below `live` were last computed from. A block whose
    // first row brings no edge would compute them again from lanes and slots that nothing moved
    // since, so it keeps them while `current` holds: the block loop sets it, and every other
    // writer of the lanes, the slots or the pool clears it (`lanes_moved`).
    struct HeldBasis {
        bool current = false;
        bool glides_hold = false;     // restarting each glide to its held target leaves it as it is
        std::uint32_t transpose = 0;  // the transpose's bits
        song_data::LaneMask solo = 0;
        std::uint64_t live = 0;
        // The most rows any glide of the voices below `live` had left when the block ended
        // (0: every one had landed), so that the next block need not walk them to find out.
        std::uint32_t glides_left = 0;
    };
    HeldBasis held_basis;
    // One past the highest slot playing or released (0: none) as `live_voices` last found it,
    // walking the slots down from the top, while no writer of the slots has moved them since
    // (`lanes_moved` clears it): a large pool's top slots are mostly free, and most blocks
    // move no slot.
    struct SoundingTop {
        bool current = false;
        std::uint64_t top = 0;
    };
    mutable SoundingTop sounding_top;
    // Of the last kept block whose every wired output was published standing, its records and
    // memory as its first row's publication leaves them: the sub-block it was published in (0:
    // none), the `live` word and stride it published, the outputs it wired, the pool's layout its
    // sites were found under, and each wired output's socket, site and block. A kept block of the
    // next sub-block that would publish the same again need only ask each site whether its socket
    // still holds that publication, where each socket's records were tested whole again.
    struct StandingKept {
        std::uint32_t at = 0;
        std::uint32_t word = 0;
        std::uint32_t wired = 0;
        std::uint64_t layout = 0;
        std::size_t capacity = 0;
        std::array<std::uint64_t, 8> sockets{};
        std::array<buffer::BufferPool::ClearSite, 8> sites{};
        std::array<float*, 8> samples{};
    };
    StandingKept standing_kept;
    // The sockets a kept block last found its inputs' first cords at (`buffer::SocketSite`): a
    // socket without a flag record (not active) is looked up in full every block.
    buffer::SocketSites<8> input_sites;

    TrackerSequencer();
    TrackerSequencer(TrackerSequencer&&) noexcept = default;
    TrackerSequencer& operator=(TrackerSequencer&&) noexcept = default;

    // ---- song data and lifecycle ----
    void load_track(std::vector<LaneInfo> lane_list, std::vector<Pattern> patterns, std::vector<OrderSlot> sequence,
                    SongRules rules);
    void set_lane_meaning(LaneMeaning meaning);
    void on_state_loaded();
    void populate_state(State& s) const;
    static void write_song(State& s, const SequencerPatternData& data);
    // Installs imported tables; the pool follows their rule.
    void set_instrument_voices(InstrumentVoices tables);
    // Installs a song while playing and hands back the one it replaces. A swap carrying a layout
    // installs it by moving when the lanes changed; without one a changed layout is built here.
    SongSwap set_song_data(SongSwap swap);
    SharedSong set_song_data(SharedSong next);
    // What a UI holding `current` sends with `next`: a layout only when the lanes change.
    static SongSwap prepare_song_swap(const SequencerPatternData* current, SharedSong next);
    static std::vector<LaneState> stand_lanes(const std::vector<LaneInfo>& lane_list);
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const;
    std::optional<PoolRule> pool_rule() const { return instruments.pool_rule(); }
    std::shared_ptr<const SequencerPatternData> song_data_provider() const { return song; }
    const voice_hold::VoiceHoldReader* voice_hold_reader() const { return &hold_reader; }
    voice_hold::VoiceHoldReader* voice_hold_reader_mut() { return &hold_reader; }
    void read_block(const ReadingSpan& span, ViewBufferPool<float>& pool);
    void service_view(std::uint64_t at_seconds, std::uint32_t at_nanos, ViewSink& sink);

    // What a writer of the lanes, the slots or the pool outside the block loop calls after: the
    // next block computes its first row again.
    void lanes_moved() noexcept {
        held_basis.current = false;
        sounding_top.current = false;
    }

    // ---- voice pool ----
    void resize_voices();
    void trigger_voice(std::size_t lane, std::uint8_t note, std::uint8_t instrument);
    void retire_voice(std::size_t lane, bool cut);
    void pre_block(std::span<module::processor::NoLaneState> lanes);
    std::uint64_t live_voices(const stream::StreamShape& shape) const;
    std::uint64_t voices() const noexcept { return song ? voice_count(*song) : 0; }
    bool voice_lanes() const noexcept;

    // ---- playback ----
    bool advance_one_sample(const module::processor::Inputs<8>& in);
    void process_note_event(std::size_t lane, const NoteEvent& cell);
    float pitch_of(std::uint8_t note) const noexcept;

    // ---- outputs and block loop ----
    Values column_outputs(std::size_t lane, float instrument, float transpose, song_data::LaneMask solo) const;
    Values compute_lane_outputs(std::size_t voice, float transpose, song_data::LaneMask solo) const;
    // The columns of the lane computed last within one row's voices.
    struct ColumnMemo {
        std::size_t lane = static_cast<std::size_t>(-1);
        Values values{};
    };
    // Defined and used only where the block loop is: inline there into the loop over the voices.
    inline Values voice_outputs(const VoiceSlot* slot, std::size_t voice, bool by_voice, float transpose,
                                song_data::LaneMask solo, ColumnMemo& memo) const;
    std::optional<std::uint64_t> process_wide(module::io::WideContext<8, 8>& ctx);
    // A whole block of `rows` rows in which `process_wide` would start no row, its first row
    // keeping the held outputs: moves the clock's memory on as that block would, and publishes
    // each wired output as the block's loops would publish what it answered. Where a glide still
    // moves, or a wired output's memory is not kept and settled from row 0, the rows are stored
    // as `process_wide` stores them. False: the block is not such a one, and nothing was moved,
    // stored or published.
    bool publish_kept_block(const module::cordman::Cordman<8, 8>& cords, buffer::BufferPool& buffers, std::size_t rows,
                            float dt, const stream::StreamShape& shape, std::size_t capacity);
    // PN is a pan within [-1, 1] (a glide moves between two such, and a free voice's is 0), so
    // a summed position it feeds need not read it to know it finite.
    bool output_bounded(std::size_t o) const { return o == 7; }
    std::uint64_t expand_live_prefix(module::io::WideContext<8, 8>& ctx, std::uint64_t live, std::size_t done);
    module::processor::Outputs<8> tick_mut(module::processor::NoLaneState&, const module::processor::Inputs<8>& in,
                                           float dt);

private:
    // Whether the held outputs of the first `live` voices are what recomputing them for a row
    // without an edge at transpose `tr` would give, the glides' restarts included.
    bool held_still_current(float tr, song_data::LaneMask solo, std::uint64_t live) const noexcept;
    // Whether a block's row 0, at transpose `tr` and with an edge rising on it or not (`rises`),
    // keeps the held outputs of the first `live` voices and finds each of their glides landed:
    // the row the block before ended on, again.
    bool quiet_first_row(float tr, bool rises, std::uint64_t live, song_data::LaneMask solo) const noexcept;
    void apply_pool_rule();
    void reset();
    void jump(const std::optional<float>& target_position, const std::optional<float>& target_row);
    void play_line(std::size_t lane);
    void play_tick(std::size_t lane);
    void play_delayed(std::size_t lane);
    void advance_row(std::size_t lane, const NoteEvent& cell);
    void start_note(std::size_t lane, std::uint8_t note);
    // The cell's volume and volume column: a kept cell of a note delay plays them too.
    void cell_levels(std::size_t lane, const NoteEvent& cell);
    // The instrument's volume and pan for the note `key`.
    void apply_instrument(std::size_t lane, std::uint8_t instrument, std::uint8_t key);
    // An instrument without a note: the sounding voice may take it; a cut or an off follows.
    void bare_instrument_swap(std::size_t lane, std::uint8_t instrument);
    void cut_or_release(std::size_t lane, std::uint8_t note);
    std::uint8_t retrigger_rule(std::size_t lane, std::uint8_t note, std::uint8_t instrument) const noexcept;
    bool owns_voice(std::size_t lane) const noexcept;
    void take_slot(std::size_t lane, std::uint32_t slot, std::uint8_t note, std::uint8_t instrument);
    bool lane_muted(std::size_t lane, song_data::LaneMask solo) const noexcept;
    bool tremor_mutes(const LaneState& lane) const noexcept;
    // The level a lane's voice sounds at.
    float lane_volume(const LaneState& lane) const noexcept;
    EffectContext effect_context() const noexcept;
    void act_on(std::size_t lane, LaneRequests requests);
    std::optional<std::size_t> next_playable(std::size_t from) const noexcept;
    void step_auto_vibrato(std::size_t lane);
    void row_effects(std::size_t lane, const NoteEvent& cell);
    void row_volume_column(std::size_t lane);
    inline void tick_effects(std::size_t lane);
    inline void tick_volume_column(std::size_t lane);
};

// A Tracker takes a song swap; any other kind hands it back untouched.
SongSwap apply_song_swap(Module& module, SongSwap swap);

}  // namespace vantel_dsp::modules::tracker_sequencer

extern template class VANTEL_PACK_OF(vantel_dsp::modules::tracker_sequencer::TrackerSequencer);
