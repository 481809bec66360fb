#pragma once
// The Arranger kind: its settings record and its processor.
// Its signal processing is still to come; until then the processor keeps the settings,
// answers the module interface and outputs nothing.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/data/arranger_sections.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/song_data.hpp"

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

struct Arranger : song_data::SongDataConsumer {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Arranger;
    static constexpr module::Hooks HOOKS{module::Hook::ShapeRule, module::Hook::SongDataConsumer};
    using State = ::vantel_dsp::modules::arranger::State;

    State state;
    std::vector<std::optional<song_data::SharedSong>> tracks;

    // Outputs nothing until the kind's processing is built.
    module::processor::Outputs<5> tick(const module::processor::Inputs<3>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        return module::fixed_shape(1, 1, 1);
    }
    song_data::SongDataConsumer* song_data_consumer() { return this; }
    std::vector<std::optional<song_data::SharedSong>> set_tracks(
        std::vector<std::optional<song_data::SharedSong>> next) override {
        tracks.swap(next);
        return next;
    }
};

}  // namespace vantel_dsp::modules::arranger

extern template class VANTEL_PACK_OF(vantel_dsp::modules::arranger::Arranger);
