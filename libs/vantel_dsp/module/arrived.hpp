#pragma once
// The settings a module is saved with once it has left for the engine: a copy of its record taken
// when it arrived at the UI, brought up to date at save time with what the parameter store holds.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vantel_core/param.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/module/state_text.hpp"

namespace vantel_dsp::song_data {
struct SequencerPatternData;
}

namespace vantel_dsp::module::arrived {

using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

// What the parameter store holds for one module; each id at most once per list.
struct StoredSettings {
    std::vector<std::pair<LayoutParamId, ParamValue>> layout_params;
    std::vector<std::pair<ParamId, ParamValue>> params;
    std::vector<std::pair<ToggleId, bool>> toggles;
};

// Layout values first, then parameters, then toggles, through the record's own writes (so the
// same clamps and refusals as a live write) and without any processor hook.
template <class S>
void apply_stored(const StoredSettings& stored, S& state,
                  std::span<const vantel_core::param::LayoutParamSpec<S>> layout) {
    for (const auto& [id, value] : stored.layout_params)
        if (id.value < layout.size()) layout[id.value].apply(state, value);
    for (const auto& [id, value] : stored.params) state.set_param(id, value);
    for (const auto& [id, value] : stored.toggles) state.set_toggle(id, value);
}

class ArrivedState {
public:
    virtual ~ArrivedState() = default;
    // The module's state text; the record itself never changes.
    virtual std::string write(const StoredSettings& stored, const song_data::SequencerPatternData* song) const = 0;
};

template <class S>
class Arrived final : public ArrivedState {
public:
    using Apply = void (*)(const StoredSettings&, S&);
    using WriteSong = void (*)(S&, const song_data::SequencerPatternData&);

    Arrived(Apply apply, WriteSong write_song, S state)
        : apply_(apply), write_song_(write_song), state_(std::move(state)) {}

    std::string write(const StoredSettings& stored, const song_data::SequencerPatternData* song) const override {
        S copy = state_;
        apply_(stored, copy);
        if (song != nullptr) write_song_(copy, *song);
        return state_text::write_or_die(copy, "a module's state serialises");
    }

    const S& state() const { return state_; }

private:
    Apply apply_;
    WriteSong write_song_;
    S state_;
};

// The song writer of every kind but the tracker sequencer.
template <class S>
void no_song(S&, const song_data::SequencerPatternData&) {}

}  // namespace vantel_dsp::module::arrived
