#pragma once
// The Bank kind: up to 32 constants put out as one stream whose lanes lie along one chosen axis;
// a rising edge on R draws a new random value for the lane it arrives on.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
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
        v.required("unison", unison);
        v.required("voices", voices);
        v.required("spatial", spatial);
    }
    bool operator==(const LaneCounts&) const = default;
};

struct PanelSize {
    std::uint16_t width = 4;
    std::uint16_t height = 2;
    template <class V>
    void fields(V& v) {
        v.required("width", width);
        v.required("height", height);
    }
    bool operator==(const PanelSize&) const = default;
};

// The 32 lane values, each 0..1. Saved as the list up to the last value that is not zero.
struct ValueBank {
    std::array<float, kLanes> v{};

    // The index is below 32; the value is clamped to 0..1.
    void set(std::size_t index, float value);
    // The first n values, n at most 32.
    std::span<const float> lanes(std::size_t n) const;
    // One past the last value that is not zero (a NaN counts as not zero, -0 as zero).
    std::size_t written() const;
    float operator[](std::size_t i) const { return v[i]; }
    bool operator==(const ValueBank&) const = default;
};

// The largest count of each axis: 32 lanes, 2 spatial channels.
std::uint16_t count_cap(std::uint64_t param);
// An unsigned 16-bit number from any value: a float clamped to 0..65535 and cut toward zero (NaN
// as 0), a U8 as it is, other integers by their low 16 bits, text as 0.
std::uint16_t u16_of(const ParamValue& value);
// A lane count from any number variant: u16_of, then 0 becomes 1 and the axis cap applies.
std::uint16_t count_from(const ParamValue& value, std::uint64_t param);

struct State final : module::settings::Settings<State> {
    stream::StreamAxis dimension = stream::StreamAxis::Voices;
    LaneCounts lanes;
    Polarity polarity = Polarity::Unipolar;
    SliderWidth sliders = SliderWidth::Slim;
    ValueBank values;
    PanelSize size;

    template <class V>
    void fields(V& v) {
        v.required("dimension", dimension);
        v.required("lanes", lanes);
        v.required("polarity", polarity);
        v("sliders", sliders);
        v.required("values", values);
        v.required("size", size);
    }

    // The write rules guard the panel's own ids and variants: anything else breaks its contract.
    std::vector<std::pair<ParamId, ParamValue>> params() const override;
    std::optional<ParamValue> get_param(ParamId id) const override;
    void set_param(ParamId id, const ParamValue& value) override;
    bool get_toggle(ToggleId id) const override;
    void set_toggle(ToggleId id, bool on) override;
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();

    // A saved text's counts are brought into their axis range as a parameter write would bring
    // them; the processing relies on 1 to 32 lanes (spatial 1 to 2).
    void settle();

    std::uint16_t count(std::uint64_t param) const;
    // The count of the selected dimension.
    std::uint16_t selected_count() const;
    bool operator==(const State&) const = default;
};

void apply_width(State& s, const ParamValue& v);
ParamValue read_width(const State& s);
void apply_height(State& s, const ParamValue& v);
ParamValue read_height(const State& s);

// One lane's draw state: its slot among the 32 values, R's edge threshold and last value, and
// its generator state.
struct BankLane {
    std::uint32_t slot = 0;
    float threshold = 0.5f;
    float last = 0.0f;
    std::uint32_t seed = 0x5EEDBA4Cu;
    bool operator==(const BankLane&) const = default;
};

// Lane i's generator start.
std::uint32_t lane_seed(std::size_t lane);

struct Bank {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Bank;
    static constexpr module::Hooks HOOKS{module::Hook::OnStateLoaded,  module::Hook::PopulateState,
                                         module::Hook::OnParamChanged, module::Hook::LanesResized,
                                         module::Hook::ShapeRule,      module::Hook::ServiceView};
    using State = ::vantel_dsp::modules::bank::State;
    using LaneState = BankLane;

    State state;
    // The values actually put out; drawn values change them between saves.
    std::array<float, kLanes> live{};
    // `live` changed and the window has not been told.
    bool refresh = false;

    module::processor::Outputs<1> tick_mut(BankLane& lane, const module::processor::Inputs<1>& in, float);
    // Whole blocks: a steady or absent R costs one row and copies; a changing R goes row by row.
    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 1>& ctx, std::span<BankLane> lanes);
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    void on_param_changed(ParamId id, const ParamValue& value);
    void on_state_loaded();
    void lanes_resized(std::span<BankLane> lanes, stream::StreamShape now, stream::StreamShape before);
    void populate_state(State& s) const { s.values.v = live; }
    // The lanes lie along the one axis the settings select; the other two are 1.
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const;
    // Sends the drawn values as the current values of parameters 4 onward.
    void service_view(std::uint64_t at_seconds, std::uint32_t at_nanos, ViewSink& sink);

private:
    float out_value(std::size_t slot) const;
    void step(BankLane& lane, float r);
};

}  // namespace vantel_dsp::modules::bank

extern template class VANTEL_PACK_OF(vantel_dsp::modules::bank::Bank);
