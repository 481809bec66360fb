#pragma once
// The Clock kind: its settings record and its processor.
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
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel_dsp::modules::clock {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 bpm = ClampedF32::make(120.0f, 0.0f, 255.0f);
    ClampedU8 speed = ClampedU8::make(6, 1, 31);
    ClampedF32 swing = ClampedF32::make(0.0f, 0.0f, 0.5f);
    bool running = false;
    bool play_on_space = false;
    bool reset_on_run = false;
    bool reset_on_stop = false;

    template <class V>
    void fields(V& v) {
        v("bpm", bpm);
        v("speed", speed);
        v("swing", swing);
        v("running", running);
        v("play_on_space", play_on_space);
        v("reset_on_run", reset_on_run);
        v("reset_on_stop", reset_on_stop);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, bpm);
        v(1, speed);
        v(2, swing);
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, running);
        v(1, play_on_space);
        v(2, reset_on_run);
        v(3, reset_on_stop);
    }
    bool operator==(const State&) const = default;
};

struct Clock : song_data::SongDataConsumer {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Clock;
    static constexpr module::Hooks HOOKS{module::Hook::OnStateLoaded, module::Hook::OnParamChanged, module::Hook::ShapeRule, module::Hook::SongDataConsumer};
    using State = ::vantel_dsp::modules::clock::State;

    State state;
    std::vector<std::optional<song_data::SharedSong>> tracks;
    // The running transport; a new clock starts at tempo 120 and speed 6.
    float tempo = 120.0f;
    std::uint8_t speed = 6;
    // The running copies follow the record after every tempo or speed write.
    void on_param_changed(ParamId id, const ParamValue&) {
        if (id.value == 0) tempo = state.bpm.value;
        if (id.value == 1) speed = state.speed.value;
    }
    void on_state_loaded() {
        tempo = state.bpm.value;
        speed = state.speed.value;
    }

    // Outputs nothing until the kind's processing is built.
    module::processor::Outputs<4> tick(const module::processor::Inputs<0>&, float) const { return {}; }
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

}  // namespace vantel_dsp::modules::clock

extern template class VANTEL_PACK_OF(vantel_dsp::modules::clock::Clock);
