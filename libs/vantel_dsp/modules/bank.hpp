#pragma once
// The Bank kind: up to 32 constants put out as one stream whose lanes lie along one chosen axis.
// Its block processing is still to come; the settings, their writes and the lane entries are here.
#include <array>
#include <cstdint>
#include <span>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/edge.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/stream.hpp"

namespace vantel_dsp::modules::bank {

using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

inline constexpr std::size_t kLanes = 32;

enum class Polarity : std::uint8_t { Unipolar, Bipolar };
enum class SliderWidth : std::uint8_t { Slim, Wide };

struct LaneCounts {
    std::uint16_t unison = 4;
    std::uint16_t voices = 4;
    std::uint16_t spatial = 2;
    template <class V>
    void fields(V& v) {
        v("unison", unison);
        v("voices", voices);
        v("spatial", spatial);
    }
    bool operator==(const LaneCounts&) const = default;
};

struct PanelSize {
    std::uint16_t width = 4;
    std::uint16_t height = 2;
    template <class V>
    void fields(V& v) {
        v("width", width);
        v("height", height);
    }
    bool operator==(const PanelSize&) const = default;
};

// The 32 lane values, each 0 to 1. Saved as the list of its first values up to the last one that
// is not zero, so a bank of zeros is written [].
struct ValueBank {
    std::array<float, kLanes> v{};

    float& operator[](std::size_t i) { return v[i]; }
    float operator[](std::size_t i) const { return v[i]; }
    // One more than the index of the last value that is not zero (a NaN counts as not zero).
    std::size_t written() const;
    bool operator==(const ValueBank&) const = default;
};

// The largest count of each axis: 32 lanes, 2 spatial channels.
std::uint16_t count_cap(std::uint64_t param);
// A lane count from any number variant: a float clamped to 0..65535 and cut toward zero, other
// numbers by their low 16 bits, text as 0; then 0 becomes 1 and the axis cap applies.
std::uint16_t count_from(const ParamValue& value, std::uint64_t param);

struct State final : module::settings::Settings<State> {
    stream::StreamAxis dimension = stream::StreamAxis::Voices;
    LaneCounts lanes;
    Polarity polarity = Polarity::Unipolar;
    SliderWidth sliders = SliderWidth::Slim;
    ValueBank values{};
    PanelSize size;

    template <class V>
    void fields(V& v) {
        v("dimension", dimension);
        v("lanes", lanes);
        v("polarity", polarity);
        v("sliders", sliders);
        v("values", values);
        v("size", size);
    }

    // The write rules guard the panel's own ids and variants: anything else breaks its contract.
    std::vector<std::pair<ParamId, ParamValue>> params() const override;
    std::optional<ParamValue> get_param(ParamId id) const override;
    void set_param(ParamId id, const ParamValue& value) override;
    bool get_toggle(ToggleId id) const override;
    void set_toggle(ToggleId id, bool on) override;
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();

    // What a saved text cannot be trusted with: counts outside their axis range and values
    // outside 0..1 are brought back into range after reading.
    void settle();

    std::uint16_t count(std::uint64_t param) const;
    bool operator==(const State&) const = default;
};

void apply_width(State& s, const ParamValue& v);
ParamValue read_width(const State& s);
void apply_height(State& s, const ParamValue& v);
ParamValue read_height(const State& s);

// One lane's draw state: its slot, the edge detector's threshold and last value, its generator.
struct BankLane {
    std::uint32_t slot = 0;
    float threshold = 0.5f;
    float last = 0.0f;
    std::uint32_t seed = 0x5EEDBA4Cu;
    bool operator==(const BankLane&) const = default;
};

struct Bank {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Bank;
    using State = ::vantel_dsp::modules::bank::State;
    using LaneState = BankLane;

    State state;
    // The values actually put out; drawn values change them between saves.
    ValueBank live{};
    bool refresh = false;

    // A rising edge on the input draws a new value for the lane's slot.
    module::processor::Outputs<1> tick_mut(BankLane& lane, const module::processor::Inputs<1>& in, float);
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    void on_param_changed(ParamId id, const ParamValue& value);
    void on_state_loaded();
    void lanes_resized(std::span<BankLane> lanes, stream::StreamShape now, stream::StreamShape before);
    void populate_state(State& s) const { s.values = live; }
    // The lanes lie along the one axis the settings select; the other two are 1.
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const;
};

}  // namespace vantel_dsp::modules::bank

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::bank::Bank, 1, 1>;
