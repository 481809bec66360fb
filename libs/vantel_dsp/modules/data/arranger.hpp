#pragma once
// The Arranger kind: plays a song's order list on the tracker transport, following a Clock's
// line, tick and reset clocks; drives the tracker sequencers through its jump outputs, carries
// the song's global volume, loops a range, launches cued positions, and publishes the transport
// cue the Clocks of its group follow.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/data/arranger_sections.hpp"
#include "vantel_dsp/modules/data/step_row.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/song_data.hpp"
#include "vantel_dsp/transport_state.hpp"

namespace vantel_dsp::modules::arranger {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

// When a cued position takes effect: at once, or on the next row of the division grid.
enum class LaunchMode : std::uint8_t { Instant, Sync };

// The grid of a synchronised launch: the next pattern start, or the next row whose number is a
// multiple of 16, 12, 8, 6, 4 or 1.
enum class Division : std::uint8_t { Pattern, Lines16, Lines12, Lines8, Lines6, Lines4, Line1 };

struct State final : module::settings::Settings<State> {
    std::optional<std::uint16_t> visible_positions;
    std::optional<std::uint16_t> visible_tracks;
    std::uint16_t loop_start = 0;
    std::uint16_t loop_end = 0;
    bool looping = false;
    LaunchMode launch_mode = LaunchMode::Instant;
    Division division = Division::Lines16;
    Sections sections;
    // The last position cued through parameter 0; a command, never saved.
    std::uint16_t cue_position = 0;

    template <class V>
    void fields(V& v) {
        v("visible_positions", visible_positions);
        v("visible_tracks", visible_tracks);
        v.required("loop_start", loop_start);
        v.required("loop_end", loop_end);
        v.required("looping", looping);
        v.required("launch_mode", launch_mode);
        v.required("division", division);
        v.required("sections", sections);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, write_only(plain(cue_position)));
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, looping);
    }
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();
    // The loop range while looping, else none.
    std::optional<LoopRange> play_mode() const;
    bool operator==(const State&) const = default;
};

void apply_visible_positions(State& s, const ParamValue& v);
ParamValue read_visible_positions(const State& s);
void apply_visible_tracks(State& s, const ParamValue& v);
ParamValue read_visible_tracks(const State& s);
void apply_loop_start(State& s, const ParamValue& v);
ParamValue read_loop_start(const State& s);
void apply_loop_end(State& s, const ParamValue& v);
ParamValue read_loop_end(const State& s);
void apply_launch_mode(State& s, const ParamValue& v);
ParamValue read_launch_mode(const State& s);
void apply_division(State& s, const ParamValue& v);
ParamValue read_division(const State& s);
void apply_sections(State& s, const ParamValue& v);
ParamValue read_sections(const State& s);

// Where the Arranger stands in a song without song data: the row counts of a loaded song's order.
struct LoadedOrder {
    std::vector<std::optional<std::uint16_t>> rows;  // per position; none for an empty slot
    std::uint16_t length = 0;
    std::uint16_t restart = 0;
};

struct Arranger : song_data::SongDataConsumer {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Arranger;
    static constexpr module::Hooks HOOKS{module::Hook::PreBlock, module::Hook::OnParamChanged,
                                         module::Hook::ServiceView, module::Hook::ShapeRule,
                                         module::Hook::SongDataConsumer};
    using State = ::vantel_dsp::modules::arranger::State;
    // An output that holds over a block is left where its memory already holds it.
    static constexpr bool READS_KEPT_ROWS = true;
    // Between the clocks' rises most blocks hold every output where the block before left it:
    // such a block is found and published from the sockets alone (`publish_kept_block`).
    static constexpr bool PUBLISHES_KEPT_BLOCKS = true;
    // Outputs by number.
    static constexpr std::size_t kPos = 0, kJumpPosition = 1, kJumpRow = 2, kJumpTrigger = 3, kVolume = 4;
    // A role of 0 drives the transport group; 1 follows it.
    static constexpr std::uint8_t kDrives = 0, kFollows = 1;

    State state;
    std::optional<std::uint16_t> pending_jump;
    LoadedOrder order;
    song_data::TransportState transport;
    std::vector<std::optional<song_data::SharedSong>> tracks;
    std::uint16_t position = 0;
    std::uint16_t row = 0;
    utils::RiseDetector line;
    utils::RiseDetector tick;
    utils::RiseDetector reset;
    std::uint16_t shown_position = 0;
    std::shared_ptr<song_data::TransportCue> cue;
    std::uint8_t transport_role = kDrives;
    // The slide of the line now playing (per tick or fine, none) and the one a "repeat" resumes.
    std::optional<song_data::GlobalSlide> volume_slide;
    std::optional<song_data::GlobalSlide> slide_memory;
    float jump_position = 0.0f;
    float jump_row = 0.0f;
    float global_volume = 1.0f;
    bool jump_fired = false;
    bool hold_next_line = true;
    std::optional<song_data::TrackerFormat> format;

    // What the panel was last told; retried at the next service when the ring was full.
    static constexpr std::uint8_t kNeverSent = 2;
    bool cursor_sent = false;
    std::uint16_t sent_position = 0;
    std::uint8_t pending_sent = kNeverSent;
    std::uint16_t pending_target_sent = 0;
    std::uint8_t role_sent = kNeverSent;

    module::processor::Outputs<5> tick_mut(module::processor::NoLaneState&, const module::processor::Inputs<3>& in,
                                           float);
    // The same samples as tick_mut, a block at a time: between the clocks' rises the outputs hold.
    std::optional<std::uint64_t> process_wide(module::io::WideContext<3, 5>& ctx);
    // A whole block of `rows` rows in which no clock rises and no cue waits, every wired output's
    // memory holding from row 1 on the value the block holds: passes the block as `process_wide`
    // does and publishes each wired output as the loops would publish what it answered. False:
    // the block is not such a one, and nothing was published or changed but what the loops store
    // the same (an output's row 0).
    bool publish_kept_block(const module::cordman::Cordman<3, 5>& cords, buffer::BufferPool& pool, std::size_t rows,
                            float dt, const stream::StreamShape& shape, std::size_t capacity);
    void pre_block(std::span<module::processor::NoLaneState>) { shown_position = position; }
    void on_param_changed(ParamId id, const ParamValue& value);
    void service_view(std::uint64_t, std::uint32_t, ViewSink& sink);

    // Reads an imported song's order list, tempo, speed and restart position.
    void load_song(const formats::explode::ParsedSong& song);
    // Where a requested position lands: the first playable position at or after it.
    std::uint16_t landing_at(std::uint16_t requested) const;
    // Moves the transport to row 0 of `target` (clamped to the order), firing a jump; with `land`
    // the cued line is the next one played.
    void seek(std::uint16_t target, bool land);
    // The first track's order length; 0 without song data.
    std::uint16_t arrangement_positions() const;
    // "0A / 1F": the position shown and the last order index; empty without an order.
    std::string_view readout(std::array<char, 24>& room) const;

    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const { return module::fixed_shape(1, 1, 1); }
    song_data::SongDataConsumer* song_data_consumer() { return this; }
    song_data::TrackList set_tracks(song_data::TrackList next) override;
    std::shared_ptr<song_data::TransportCue> set_transport_cue(std::shared_ptr<song_data::TransportCue> next,
                                                               std::uint8_t role) override;
    bool has_song() const;

private:
    module::processor::Outputs<5> outputs() const;
    // One sample once its clocks' rises are known.
    void step(bool ln, bool tk, bool rst);
    void rewind();
    void step_song_line();
    void step_loaded_line();
    void launch_on_division();
    void take_line_volume();
    std::uint16_t move_on(std::uint16_t from) const;
};

}  // namespace vantel_dsp::modules::arranger

extern template class VANTEL_PACK_OF(vantel_dsp::modules::arranger::Arranger);
